#include "window/FrmCorvane.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "platform/CodePage.h"
#include "window/ReportListModel.h"

namespace {

QString toQString(const std::string& bytes) {
    return QString::fromStdString(CodePage::system().toUtf8(bytes));
}

std::string fromQString(const QString& text) {
    return CodePage::system().fromUtf8(text.toStdString());
}

template <typename Widget>
Widget* placed(QWidget* parent, const char* name, QRect geometry) {
    auto* widget = new Widget(parent);
    widget->setObjectName(name);
    widget->setGeometry(geometry);
    return widget;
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
constexpr int kLeastWidths[] = {100, 85, 80, 80, 0};

}  // namespace

// The window's resources sit in a static library, which registers them only when asked.
static void initResources() {
    Q_INIT_RESOURCE(corvane);
}

TFormCorvane::TFormCorvane(CorvaneRun& run) : run_(run) {
    initResources();
    buildLayout();
}

// The list's content goes before the widgets do; the view must not ask for it while they go.
TFormCorvane::~TFormCorvane() {
    lvView->setModel(nullptr);
}

QLineEdit* TFormCorvane::editField(QWidget* parent, Field field, const char* name, QRect geometry) {
    auto* edit = placed<QLineEdit>(parent, name, geometry);
    edit->setText(toQString(run_.state()[field]));
    // Only a person's edit replaces the run's bytes; showing them never does.
    connect(edit, &QLineEdit::textEdited, this,
            [this, field](const QString& text) { run_.edit(field, fromQString(text)); });
    return edit;
}

void TFormCorvane::buildLayout() {
    setObjectName("FormCorvane");
    setWindowTitle("FormCorvane");
    setWindowIcon(QIcon(":/corvane.png"));
    QFont font("MS Sans Serif");
    font.setPixelSize(11);
    setFont(font);
    move(355, 198);
    resize(429, 290);

    Panel5 = panel(this, "Panel5", 67);
    Labelamt = placed<QLabel>(Panel5, "Labelamt", {16, 12, 43, 13});
    Labelamt->setText(toQString(run_.labelamt()));
    Labelamt->adjustSize();
    Label7 = placed<QLabel>(Panel5, "Label7", {90, 12, 52, 13});
    Label7->setText("RPCHOST");
    Label8 = placed<QLabel>(Panel5, "Label8", {90, 36, 52, 13});
    Label8->setText("RPCPORT");
    Edhost = editField(Panel5, Field::Edhost, "Edhost", {144, 9, 113, 21});
    EdPort = editField(Panel5, Field::EdPort, "EdPort", {144, 32, 41, 21});
    Ed_pin = editField(Panel5, Field::Ed_pin, "Ed_pin", {280, 32, 121, 21});
    Ed_pin->setEchoMode(QLineEdit::Password);
    Ed_Lastid = editField(Panel5, Field::Ed_Lastid, "Ed_Lastid", {280, 8, 121, 21});

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setFocusPolicy(Qt::NoFocus);
    Memo1->setFixedHeight(79);

    lvView = new QTreeView(this);
    lvView->setObjectName("lv");
    lvModel = new ReportListModel(run_.reportList(), this);
    lvView->setModel(lvModel);
    lvView->setRootIsDecorated(false);
    lvView->setUniformRowHeights(true);
    lvView->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvView->header()->setSectionsClickable(false);
    lvView->header()->setSectionsMovable(false);
    lvView->header()->setStretchLastSection(false);
    for (int column = 0; column < ReportListModel::kColumns; ++column) {
        lvView->setColumnWidth(column, kColumnWidths[column]);
    }
    connect(lvView->header(), &QHeaderView::sectionResized, this,
            [this](int column, int, int width) {
                if (width < kLeastWidths[column])
                    lvView->setColumnWidth(column, kLeastWidths[column]);
            });

    Panel1 = panel(this, "Panel1", 41);
    // After a failure the button is the one way to query again, so it is drawn at all times;
    // like a speed button it takes no focus and has no place in the tab order.
    SpeedButton1 = placed<QToolButton>(Panel1, "SpeedButton1", {128, 8, 23, 22});
    SpeedButton1->setAutoRaise(false);
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    SpeedButton1->setToolTip("Query the membership server again");
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { run_.SpeedButton1Click(); });
    Ed_Sum = editField(Panel1, Field::Ed_Sum, "Ed_Sum", {304, 8, 121, 21});
    ED_CARD = editField(Panel1, Field::ED_CARD, "ED_CARD", {168, 8, 121, 21});

    auto* layout = new QVBoxLayout(this);
    // The layout places the controls but sets no least size of the window.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel1);
    layout->addWidget(lvView, 1);
    layout->addWidget(Memo1);
    layout->addWidget(Panel5);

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
    return Ed_Sum;
}

void TFormCorvane::showState() {
    for (const Field field : kFields) edit(field)->setText(toQString(run_.state()[field]));
    Labelamt->setText(toQString(run_.labelamt()));
    Labelamt->adjustSize();
    lvModel->reload();
}

void TFormCorvane::setScreenCursor(ScreenCursor cursor) {
    while (QApplication::overrideCursor() != nullptr) QApplication::restoreOverrideCursor();
    if (cursor == ScreenCursor::HourGlass) QApplication::setOverrideCursor(Qt::WaitCursor);
}

bool TFormCorvane::personPresent() {
    const QString platform = QGuiApplication::platformName();
    return platform != "offscreen" && platform != "minimal";
}

void TFormCorvane::showErrorBox(const std::string& title, const std::string& text) {
    QMessageBox box(QMessageBox::Critical, toQString(title), toQString(text), QMessageBox::Ok,
                    this);
    box.exec();
}

void TFormCorvane::endMessageLoop(int exitCode) {
    // Posted, because the end may come before the loop runs; as an exit, which asks no window
    // whether it may close and so cannot come back into the close handler.
    QMetaObject::invokeMethod(
        this,
        [this, exitCode] {
            hide();
            QCoreApplication::exit(exitCode);
        },
        Qt::QueuedConnection);
}

void TFormCorvane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) run_.FormShow();
}

// The close event itself changes nothing: the end that the run posts hides the window, and where
// the run cannot end yet the window stays open for another close.
void TFormCorvane::closeEvent(QCloseEvent* event) {
    run_.FormClose();
    event->ignore();
}
