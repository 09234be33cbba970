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
#include <algorithm>
#include <vector>

#include "platform/CodePage.h"
#include "text/Failure.h"
#include "window/ReportListModel.h"

namespace {

// A code page the system cannot convert at all shows and takes its bytes one for one: the run
// has reported that failure, and the window must stay usable to show it.
QString toQString(const std::string& bytes) {
    try {
        return QString::fromStdString(CodePage::system().toUtf8(bytes));
    } catch (const Failure&) {
        return QString::fromLatin1(bytes);
    }
}

std::string fromQString(const QString& text) {
    try {
        return CodePage::system().fromUtf8(text.toStdString());
    } catch (const Failure&) {
        return text.toLatin1().toStdString();
    }
}

QRect qRect(const layout::Bounds& bounds) {
    return {bounds.left, bounds.top, bounds.width, bounds.height};
}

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
    lv->setModel(nullptr);
}

QLineEdit* TFormCorvane::editField(QWidget* parent, Field field) {
    auto* edit = new QLineEdit(parent);
    edit->setText(toQString(run_.state()[field]));
    // Only a person's edit replaces the run's bytes; showing them never does.
    connect(edit, &QLineEdit::textEdited, this,
            [this, field](const QString& text) { run_.edit(field, fromQString(text)); });
    edits_[static_cast<size_t>(field)] = edit;
    return edit;
}

QTreeView* TFormCorvane::reportList(QWidget* parent) {
    lv = new QTreeView(parent);
    lvModel = new ReportListModel(run_.reportList(), this);
    lv->setModel(lvModel);
    lv->setRootIsDecorated(false);
    lv->setUniformRowHeights(true);
    lv->setSelectionBehavior(QAbstractItemView::SelectRows);
    lv->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lv->header()->setSectionsClickable(false);
    lv->header()->setSectionsMovable(false);
    lv->header()->setStretchLastSection(false);
    for (size_t column = 0; column < layout::kColumns.size(); ++column) {
        lv->setColumnWidth(static_cast<int>(column), layout::kColumns[column].width);
    }
    connect(lv->header(), &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        const int least = layout::kColumns[static_cast<size_t>(column)].leastWidth;
        if (width < least) lv->setColumnWidth(column, least);
    });
    return lv;
}

QWidget* TFormCorvane::create(const layout::Control& control, QWidget* parent) {
    switch (control.kind) {
        case layout::Kind::Panel: {
            auto* frame = new QFrame(parent);
            frame->setFrameShape(QFrame::StyledPanel);
            return frame;
        }
        case layout::Kind::Total:
            Labelamt = new QLabel(parent);
            return Labelamt;
        case layout::Kind::Label:
            return new QLabel(control.text, parent);
        case layout::Kind::Edit: {
            QLineEdit* edit = editField(parent, *control.field);
            if (control.password) edit->setEchoMode(QLineEdit::Password);
            return edit;
        }
        case layout::Kind::Memo: {
            auto* memo = new QPlainTextEdit(parent);
            memo->setReadOnly(true);
            memo->setFocusPolicy(Qt::NoFocus);
            return memo;
        }
        case layout::Kind::List:
            return reportList(parent);
        case layout::Kind::Button: {
            // After a failure the button is the one way to query again, so it is drawn at all
            // times; like a speed button it takes no focus and has no place in the tab order.
            auto* button = new QToolButton(parent);
            button->setAutoRaise(false);
            button->setFocusPolicy(Qt::NoFocus);
            button->setToolTip(layout::kButtonTip);
            connect(button, &QToolButton::clicked, this, [this] { run_.SpeedButton1Click(); });
            return button;
        }
    }
    return nullptr;
}

// The docked controls go into a stack from top to bottom, which places them as the window's size
// changes; the others keep their places in their panels.
void TFormCorvane::buildLayout() {
    setObjectName(layout::kTitle);
    setWindowTitle(layout::kTitle);
    setWindowIcon(QIcon(":/corvane.png"));
    QFont font(layout::kFontName);
    font.setPixelSize(layout::kFontPixels);
    setFont(font);
    move(layout::kWindow.left, layout::kWindow.top);
    resize(layout::kClientWidth, layout::kClientHeight);

    std::vector<std::pair<const layout::Control*, QWidget*>> docked;
    std::vector<QWidget*> tabStops;
    for (const layout::Control& control : layout::kControls) {
        QWidget* parent = control.parent ? findChild<QWidget*>(control.parent) : this;
        QWidget* widget = create(control, parent);
        widget->setObjectName(control.name);
        if (control.dock == layout::Dock::None) {
            widget->setGeometry(qRect(control.bounds));
        } else {
            docked.emplace_back(&control, widget);
        }
        if (control.dock == layout::Dock::Top || control.dock == layout::Dock::Bottom) {
            widget->setFixedHeight(control.bounds.height);
        }
        if (control.kind == layout::Kind::Edit || control.kind == layout::Kind::List) {
            tabStops.push_back(widget);
        }
    }
    std::sort(docked.begin(), docked.end(), [](const auto& a, const auto& b) {
        return a.first->bounds.top < b.first->bounds.top;
    });
    auto* stack = new QVBoxLayout(this);
    // The stack places the controls but sets no least size of the window.
    stack->setSizeConstraint(QLayout::SetNoConstraint);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    for (const auto& [control, widget] : docked) {
        stack->addWidget(widget, control->dock == layout::Dock::Fill ? 1 : 0);
    }
    for (size_t next = 1; next < tabStops.size(); ++next) {
        setTabOrder(tabStops[next - 1], tabStops[next]);
    }
    showLabelamt();
}

// The label takes the size of its text, as an autosized label does.
void TFormCorvane::showLabelamt() {
    Labelamt->setText(toQString(run_.labelamt()));
    Labelamt->adjustSize();
}

void TFormCorvane::showState() {
    for (const Field field : kFields) {
        edits_[static_cast<size_t>(field)]->setText(toQString(run_.state()[field]));
    }
    showLabelamt();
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

// A box on a screen nobody sees would wait for ever.
bool TFormCorvane::showErrorBox(const std::string& title, const std::string& text) {
    if (!personPresent()) return false;
    QMessageBox box(QMessageBox::Critical, toQString(title), toQString(text), QMessageBox::Ok,
                    this);
    box.exec();
    return true;
}

void TFormCorvane::endMessageLoop() {
    // Posted, because the end may come before the loop runs; as an exit, which asks no window
    // whether it may close and so cannot come back into the close handler.
    QMetaObject::invokeMethod(
        this,
        [this] {
            hide();
            QCoreApplication::exit();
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
