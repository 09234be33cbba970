/*
 * Shows one run in a Qt window and drives it by the window's own events. The constructor builds
 * the widgets and then reads the start-up inputs into the window; showing it clicks the button,
 * whose handler runs the query and refreshes the list. A close, whether a person's or
 * closeWindow's, leads to FormClose, which writes the end marker and posts the application's exit.
 * The edit fields hold the run's values, converted between the system code page and Qt's text on
 * the way in and out. The handlers catch standard exceptions themselves and report them, so these
 * do not pass into Qt's event code.
 */
#include "FrmCorvane.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <iostream>
#include <optional>

#include "ReportListModel.h"
#include "handoff/RunQuery.h"
#include "shell/CodePage.h"
#include "shell/RunEnd.h"
#include "shell/StartupInputs.h"

namespace {

QString toQString(const std::string& bytes) {
    return QString::fromStdString(CodePage::system().toUtf8(bytes));
}

std::string fromQString(const QString& text) {
    return CodePage::system().fromUtf8(text.toStdString());
}

// The parent owns the new widget and deletes it, so callers keep plain pointers. The geometry is
// relative to that parent.
template <typename Widget>
Widget* placed(QWidget* parent, const char* name, QRect geometry) {
    auto* widget = new Widget(parent);
    widget->setObjectName(name);
    widget->setGeometry(geometry);
    return widget;
}

QLineEdit* editField(QWidget* parent, const char* name, QRect geometry) {
    auto* edit = placed<QLineEdit>(parent, name, geometry);
    // A field shows its own name until something sets it, so a field that no input fills does not
    // read as empty.
    edit->setText(name);
    return edit;
}

QFrame* panel(QWidget* parent, const char* name, int height) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFixedHeight(height);
    return frame;
}

// Column widths and least widths of the report list; the last column has no least width.
constexpr int kColumnWidths[] = {100, 85, 80, 80, 80};
// Both arrays are indexed by column and need an entry for each of ReportListModel::kColumns. The 0
// lets the last column shrink freely, as no width is below it.
constexpr int kLeastWidths[] = {100, 85, 80, 80, 0};

}  // namespace

TFormCorvane::TFormCorvane(const std::string& folder, const Arguments& arguments)
    : RunWindow(folder) {
    buildLayout();
    // This must follow buildLayout: text and setText reach the fields through pointers that are
    // set only there.
    FormCreate(arguments);
}

// The list's content goes before the widgets do; the view must not ask for it while they go.
TFormCorvane::~TFormCorvane() {
    // RunWindow is the later base and so is destroyed before QWidget, whose destructor deletes the
    // view.
    lvView->setModel(nullptr);
}

void TFormCorvane::buildLayout() {
    setObjectName("FormCorvane");
    setWindowTitle("FormCorvane");
    QFont font("MS Sans Serif");
    // Pixels, not points, keep the text in scale with the fixed pixel coordinates below.
    font.setPixelSize(11);
    setFont(font);
    move(355, 198);
    resize(429, 290);

    Panel5 = panel(this, "Panel5", 67);
    Labelamt = placed<QLabel>(Panel5, "Labelamt", {16, 12, 43, 13});
    Labelamt->setText("Labelamt");
    Label7 = placed<QLabel>(Panel5, "Label7", {90, 12, 52, 13});
    Label7->setText("RPCHOST");
    Label8 = placed<QLabel>(Panel5, "Label8", {90, 36, 52, 13});
    Label8->setText("RPCPORT");
    Edhost = editField(Panel5, "Edhost", {144, 9, 113, 21});
    Edhost->setText("127.0.0.1");
    EdPort = editField(Panel5, "EdPort", {144, 32, 41, 21});
    EdPort->setText("8080");
    Ed_pin = editField(Panel5, "Ed_pin", {280, 32, 121, 21});
    // Only the display is masked; text() still returns what was entered.
    Ed_pin->setEchoMode(QLineEdit::Password);
    Ed_Lastid = editField(Panel5, "Ed_Lastid", {280, 8, 121, 21});

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setFocusPolicy(Qt::NoFocus);
    Memo1->setFixedHeight(79);

    lvView = new QTreeView(this);
    lvView->setObjectName("lv");
    lvModel = new ReportListModel(lv, this);
    lvView->setModel(lvModel);
    lvView->setRootIsDecorated(false);
    // Spares the view from measuring each row, which holds only while all rows have the same
    // height.
    lvView->setUniformRowHeights(true);
    lvView->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvView->header()->setSectionsClickable(false);
    lvView->header()->setStretchLastSection(false);
    // The header has sections to size only once the model is set. The widths add up to 425, which
    // fits the window's 429.
    for (int column = 0; column < ReportListModel::kColumns; ++column) {
        lvView->setColumnWidth(column, kColumnWidths[column]);
    }
    // Setting the width here emits sectionResized again, and that second call ends it: column 1
    // dragged to 60 is set to 85, and 85 is not below 85.
    connect(lvView->header(), &QHeaderView::sectionResized, this,
            [this](int column, int, int width) {
                if (width < kLeastWidths[column])
                    lvView->setColumnWidth(column, kLeastWidths[column]);
            });

    Panel1 = panel(this, "Panel1", 41);
    SpeedButton1 = placed<QToolButton>(Panel1, "SpeedButton1", {128, 8, 23, 22});
    SpeedButton1->setAutoRaise(true);
    connect(SpeedButton1, &QToolButton::clicked, this, &TFormCorvane::SpeedButton1Click);
    Ed_Sum = editField(Panel1, "Ed_Sum", {304, 8, 121, 21});
    ED_CARD = editField(Panel1, "ED_CARD", {168, 8, 121, 21});

    // The order here, not that of creation, stacks the parts from top to bottom. Only the list
    // stretches: of the 290 pixels in height, 41, 79 and 67 are fixed, which leaves it 103.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel1);
    layout->addWidget(lvView, 1);
    layout->addWidget(Memo1);
    layout->addWidget(Panel5);

    // Each pair starts with the widget that ended the one before, so the calls link into one
    // chain; changing their order would break it.
    for (auto [from, to] : {std::pair<QWidget*, QWidget*>{Edhost, EdPort},
                            {EdPort, Ed_pin},
                            {Ed_pin, Ed_Lastid},
                            {Ed_Lastid, lvView},
                            {lvView, Ed_Sum},
                            {Ed_Sum, ED_CARD}}) {
        setTabOrder(from, to);
    }
}

QLineEdit* TFormCorvane::edit(Field field) const {
    switch (field) {
        case Field::Edhost:
            return Edhost;
        case Field::EdPort:
            return EdPort;
        case Field::ED_CARD:
            return ED_CARD;
        case Field::Ed_Lastid:
            return Ed_Lastid;
        case Field::Ed_pin:
            return Ed_pin;
        case Field::Ed_Sum:
            return Ed_Sum;
    }
    // Reached only by a value outside the cases above.
    return Ed_Sum;
}

std::string TFormCorvane::text(Field field) const {
    return fromQString(edit(field)->text());
}

void TFormCorvane::setText(Field field, const std::string& text) {
    edit(field)->setText(toQString(text));
}

void TFormCorvane::setLabelamt(const std::string& caption) {
    Labelamt->setText(toQString(caption));
    // The label was placed 43 pixels wide, so it is resized to fit each new caption.
    Labelamt->adjustSize();
}

// Qt keeps override cursors on a stack. Emptying it first means that repeated HourGlass calls
// never pile up and one call with another value brings the normal cursor back.
void TFormCorvane::setScreenCursor(ScreenCursor cursor) {
    while (QApplication::overrideCursor() != nullptr) QApplication::restoreOverrideCursor();
    if (cursor == ScreenCursor::HourGlass) QApplication::setOverrideCursor(Qt::WaitCursor);
}

void TFormCorvane::closeWindow() {
    close();
}

void TFormCorvane::FormCreate(const Arguments& arguments) {
    try {
        readStartupInputs(*this, arguments);
    } catch (const std::exception& failure) {
        reportFailure(failure.what());
    }
}

void TFormCorvane::FormShow() {
    // Goes through the clicked signal, so the first query takes the same path as a press by a
    // person.
    SpeedButton1->click();
}

void TFormCorvane::SpeedButton1Click() {
    // The failure is kept until the list has been reloaded, because the report's modal box would
    // otherwise hold up the refresh until it is dismissed.
    std::optional<std::string> failure;
    try {
        runQueryThenClose(*this);
    } catch (const std::exception& caught) {
        failure = caught.what();
    }
    lvModel->reload();
    if (failure) reportFailure(*failure);
}

void TFormCorvane::FormClose() {
    try {
        // The marker comes first: if writing it throws, the exit is not posted and the application
        // runs on.
        writeEndMarker(folder());
        // As the close asks, the window goes and the application ends, both at the message loop's
        // first turn: posted, because the close may run before the loop does, and as an exit,
        // which asks no window whether it may close and so cannot come back here.
        QMetaObject::invokeMethod(
            this,
            [this] {
                hide();
                QCoreApplication::exit(0);
            },
            Qt::QueuedConnection);
    } catch (const std::exception& failure) {
        reportFailure(failure.what());
    }
}

void TFormCorvane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, such as on restoring a minimized
    // window, and must not start another query.
    if (!event->spontaneous()) FormShow();
}

// The close event itself changes nothing: the end that FormClose posts hides the window, and
// where END.TXT could not be written the window stays open for another close.
void TFormCorvane::closeEvent(QCloseEvent* event) {
    FormClose();
    event->ignore();
}

void TFormCorvane::reportFailure(const std::string& message) {
    const std::string text = errorReportText(message);
    const std::string title = applicationTitle(QApplication::applicationFilePath().toStdString());
    // Written and flushed before the box opens, since exec blocks until somebody dismisses it.
    std::cerr << title << ": " << text << std::endl;
    QMessageBox box(QMessageBox::Critical, toQString(title), toQString(text), QMessageBox::Ok);
    box.exec();
}
