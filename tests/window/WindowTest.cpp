// The window's binding and layout, on the offscreen platform.
#include <QAbstractItemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <optional>

#include "ScriptedServer.h"
#include "TempFolder.h"
#include "window/FrmCorvane.h"

// A run in a folder and its window, created as the program creates them, its server's reply
// scripted.
struct Window {
    // Members are initialised in the order of their declaration, which this relies on: the server
    // gives the run its connector, the run's constructor has the lambda fill `made`, and only then
    // can `form` refer to what it holds. FormCreate comes last, when all of them exist.
    Window(const TempFolder& folder, const Arguments& arguments, std::string reply = "")
        : server{.reply = std::move(reply)},
          run(folder.path(), "Corvane",
              [this](CorvaneRun& shown) -> RunView& { return made.emplace(shown); },
              {server.connector(), kReadingTimeLimit}),
          form(*made) {
        run.FormCreate(arguments);
    }
    // Destroyed in reverse order, so the run goes before the window and the server it was given.
    ScriptedServer server;
    std::optional<TFormCorvane> made;
    CorvaneRun run;
    TFormCorvane& form;
};

// Qt Test runs each private slot as a test of its own; the helpers stand in the plain private
// section so that they are not taken for tests.
class WindowTest : public QObject {
    Q_OBJECT

  private:
    // Finds a control at any depth by its object name. A missing one ends the whole program
    // through qFatal, so callers use the result without a null check.
    template <typename Widget>
    static Widget* control(const QWidget& window, const char* name) {
        auto* widget = window.findChild<Widget*>(name);
        if (widget == nullptr) qFatal("no control %s", name);
        return widget;
    }

    static QStringList captions(const QWidget& window) {
        const QAbstractItemModel* model = control<QTreeView>(window, "lv")->model();
        QStringList texts;
        for (int column = 0; column < model->columnCount(); ++column) {
            texts << model->headerData(column, Qt::Horizontal).toString();
        }
        return texts;
    }

  private slots:
    void createdWindowHoldsTheRunState() {
        TempFolder folder;
        // Written before the window is created, because FormCreate already runs in Window's
        // constructor. The file names only the host, so the port expected below, 8080, comes from
        // elsewhere.
        folder.write("FormSaveCard.ini", "[SET]\r\nRPCHOST=pos-server\r\n");
        Window created(folder, {"8800123", "", ""});
        TFormCorvane& window = created.form;
        QCOMPARE(window.windowTitle(), QString("FormCorvane"));
        QCOMPARE(window.size(), QSize(429, 290));
        QCOMPARE(control<QLineEdit>(window, "Edhost")->text(), QString("pos-server"));
        QCOMPARE(control<QLineEdit>(window, "EdPort")->text(), QString("8080"));
        QCOMPARE(control<QLineEdit>(window, "ED_CARD")->text(), QString("8800123"));
        QCOMPARE(control<QLineEdit>(window, "Ed_Lastid")->text(), QString(""));
        QCOMPARE(control<QLineEdit>(window, "Ed_pin")->text(), QString(""));
        QCOMPARE(control<QLineEdit>(window, "Ed_Sum")->text(), QString("0"));
        QCOMPARE(control<QLineEdit>(window, "Ed_pin")->echoMode(), QLineEdit::Password);
        // The label shows its own name here; showingRunsTheQueryAndShowsItsRows expects an amount
        // in its place.
        QCOMPARE(control<QLabel>(window, "Labelamt")->text(), QString("Labelamt"));
        QCOMPARE(control<QLabel>(window, "Label7")->text(), QString("RPCHOST"));
        QCOMPARE(control<QLabel>(window, "Label8")->text(), QString("RPCPORT"));
        const auto* memo = control<QPlainTextEdit>(window, "Memo1");
        QVERIFY(memo->isReadOnly());
        QCOMPARE(memo->focusPolicy(), Qt::NoFocus);
        QVERIFY(memo->toPlainText().isEmpty());
        QCOMPARE(captions(window),
                 QStringList({"會員代號", "名稱", "累積點數", "使用點數", "剩餘點數"}));
        const auto* list = control<QTreeView>(window, "lv");
        QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(!list->header()->sectionsClickable());
        QCOMPARE(list->columnWidth(0), 100);
        QCOMPARE(list->columnWidth(1), 85);
        QVERIFY(control<QToolButton>(window, "SpeedButton1")->text().isEmpty());
    }

    void controlsAsAPersonSeesThem() {
        TempFolder folder;
        Window created(folder, {});
        TFormCorvane& window = created.form;
        // The button is the one way to query again: drawn at all times, with a tip, and, as a
        // speed button, outside the tab order.
        const auto* button = control<QToolButton>(window, "SpeedButton1");
        QVERIFY(!button->autoRaise());
        QVERIFY(!button->toolTip().isEmpty());
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
        const auto* label = control<QLabel>(window, "Labelamt");
        QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance("Labelamt"));
        QVERIFY(!control<QTreeView>(window, "lv")->header()->sectionsMovable());
        QVERIFY(!window.windowIcon().isNull());
        // Applies the layout at once, without an event loop. By default a layout sets its window's
        // minimum size when it is activated, so checking before this would prove nothing; zero
        // means that the window can still be made as small as a person likes.
        window.layout()->activate();
        QCOMPARE(window.minimumSize(), QSize(0, 0));
    }

    void showingKeepsTheBytesAndAnEditReplacesThem() {
        TempFolder folder;
        // Bytes that are not valid UTF-8, and 40,004 of them, more than the 32,767 characters a
        // QLineEdit takes by default: a value read back from the control would differ from the one
        // in the state.
        const std::string card = "88\xE9\xFF" + std::string(40'000, '1');
        Window created(folder, {card, "", ""});
        created.form.showState();
        QCOMPARE(created.run.state()[Field::ED_CARD], card);
        auto* edit = control<QLineEdit>(created.form, "Ed_Lastid");
        edit->setFocus();
        QTest::keyClicks(edit, "77");
        QCOMPARE(created.run.state()[Field::Ed_Lastid], std::string("77"));
        // Typing in one field must not write the others back from their controls, which would
        // damage the card's bytes.
        QCOMPARE(created.run.state()[Field::ED_CARD], card);
    }

    void layoutFollowsTheWindowSize() {
        TempFolder folder;
        Window created(folder, {});
        TFormCorvane& window = created.form;
        window.resize(600, 500);
        window.layout()->activate();
        // The panels and the memo keep their heights and the list takes the rest: 500 - 41 - 79 -
        // 67 = 313. From the top the order is Panel1, lv, Memo1, Panel5, each starting where the
        // one before ends (41, 354, 433).
        QCOMPARE(control<QWidget>(window, "Panel1")->geometry(), QRect(0, 0, 600, 41));
        QCOMPARE(control<QWidget>(window, "Panel5")->geometry(), QRect(0, 433, 600, 67));
        QCOMPARE(control<QWidget>(window, "Memo1")->geometry(), QRect(0, 354, 600, 79));
        QCOMPARE(control<QWidget>(window, "lv")->geometry(), QRect(0, 41, 600, 313));
    }

    void showingRunsTheQueryAndShowsItsRows() {
        const std::string body =
            "<r><l><item><MASTERBILLID>1001</MASTERBILLID><BILL_DATE>2026-11-02</BILL_DATE>"
            "<MASTERCARD_ID>8800123</MASTERCARD_ID><ADD_CASH>12.5</ADD_CASH><FLAG>1</FLAG></item></"
            "l></r>";
        TempFolder folder;
        Window created(folder, {"8800123", "1000", "4321"}, "HTTP/1.1 200 OK\r\n\r\n" + body);
        TFormCorvane& window = created.form;
        // Showing the window is what sets off the query. The checks follow with no wait for
        // events, so the query has to be finished, and END.TXT written, by the time show()
        // returns.
        window.show();
        QVERIFY(folder.exists("END.TXT"));
        QCOMPARE(control<QLabel>(window, "Labelamt")->text(), QString("12.5"));
        // The 12.5 of ADD_CASH rounded to a whole number, with the half going up, and padded with
        // blanks on the left to seven characters.
        QCOMPARE(control<QLineEdit>(window, "Ed_Sum")->text(), QString("     13"));
        const QAbstractItemModel* model = control<QTreeView>(window, "lv")->model();
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->index(0, 0).data().toString(), QString("1001"));
        // Columns follow the order of the item's elements: ADD_CASH is the fourth, so index 3.
        QCOMPARE(model->index(0, 3).data().toString(), QString("12.5"));
        // The reply's kind of rows brings its own headings, in place of the five that
        // createdWindowHoldsTheRunState finds before a query.
        QCOMPARE(captions(window),
                 QStringList({"儲值單號", "儲值日期", "主卡號碼", "儲值金額", "儲值別"}));
    }
};

// Makes the application object that widgets need before the first test creates one. The moc output
// is included below because Q_OBJECT stands in a .cpp file, and it must come after the class it
// describes.
QTEST_MAIN(WindowTest)
#include "WindowTest.moc"
