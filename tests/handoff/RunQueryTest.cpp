/*
 * Runs the whole query against a loopback server that gives one scripted reply, then checks what
 * is left behind: the result files, url.txt, the window's fields and the number of closes. The
 * order of the keys in a result file is part of the check, since a key already there is replaced
 * in place and a new one is added at the end, which shows which step wrote first. Failures are
 * provoked through the reply, through read-only files or through a folder in a file's place.
 */
#include "handoff/RunQuery.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "FakeWindow.h"
#include "LoopbackServer.h"
#include "TempFolder.h"
#include "shell/Failure.h"

namespace {

std::string okReply(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Two records whose ADD_CASH values add up to 200 + 300 = 500, the amount the tests expect.
const std::string kRecords = okReply(
    "<root><list><item><MASTERBILLID>1</MASTERBILLID><ADD_CASH>200</ADD_CASH></item>"
    "<item><MASTERBILLID>2</MASTERBILLID><ADD_CASH>300</ADD_CASH></item></list></root>");
// Without a Content-Length the body runs until the server closes the connection.
const std::string kNoRecords = "HTTP/1.1 200 OK\r\n\r\n<root><list/></root>";
// Not well-formed, since p and br are never closed: the transfer succeeds and the reading fails.
const std::string kNotXml = "HTTP/1.1 200 OK\r\n\r\n<html><p>item<br></html>";

// Can make the result files read-only as the closing step begins, after the reading went well.
class LockingWindow : public FakeWindow {
  public:
    using FakeWindow::FakeWindow;
    // The caption is set before the closing step writes its files, which makes this call the
    // moment to lock them. Locking earlier would already stop the no-records step.
    void setLabelamt(const std::string& caption) override {
        FakeWindow::setLabelamt(caption);
        if (!lockAtClosingStep) return;
        for (const char* name : {"corvane.ini", "usecard.ini"})
            ::chmod(filePath(name).c_str(), 0444);
    }
    bool lockAtClosingStep = false;
};

// A run of the query button against a loopback server with a scripted reply.
struct QueryRun {
    explicit QueryRun(const std::string& reply) : server({reply}), window(folder.path()) {
        window.setText(Field::EdPort, std::to_string(server.port()));
        window.setText(Field::ED_CARD, "8800123");
        window.setText(Field::Ed_pin, "4321");
        window.setText(Field::Ed_Lastid, "1000");
        window.MerchantNo = "NONE";
    }

    // The content has to be written before the mode changes, or this write would fail itself.
    void readOnly(const std::string& name, const std::string& content) {
        folder.write(name, content);
        ::chmod(folder.file(name).c_str(), 0444);
    }

    // The order of these members matters: the window is built from the folder's path, so the
    // folder has to be constructed first. It is also destroyed last.
    TempFolder folder;
    LoopbackServer server;
    LockingWindow window;
};

TEST(RunQuery, RecordsFound) {
    QueryRun run(kRecords);
    runQueryThenClose(run.window);
    // The sum is padded with blanks to seven characters in the files and in Ed_Sum, while labelamt
    // shows the bare "500".
    const std::string ok = "[result]\r\ncard_no=8800123\r\namt=    500\r\ncon=ok\r\nnote=\r\n";
    EXPECT_EQ(run.folder.read("corvane.ini"), ok);
    EXPECT_EQ(run.folder.read("usecard.ini"), ok);
    // pin_code stays empty in the address although Ed_pin holds 4321.
    EXPECT_EQ(run.folder.read("url.txt"),
              "http://127.0.0.1:" + std::to_string(run.server.port()) +
                  "/crm/addcash.jsp?card_id=8800123&&last_id=1000&&pin_code=&&mch_no=NONE\r\n");
    EXPECT_EQ(run.window.labelamt, "500");
    EXPECT_EQ(run.window.text(Field::Ed_Sum), "    500");
    EXPECT_EQ(run.window.cursor, ScreenCursor::Default);
    EXPECT_FALSE(run.folder.exists("temp.adpheadlines.xml"));
    EXPECT_EQ(run.window.closes, 1);
}

TEST(RunQuery, NoRecordsKeepsThePinOutOfTheFile) {
    QueryRun run(kNoRecords);
    runQueryThenClose(run.window);
    // card_no stands last because the closing step adds it after the no-records step has written
    // the other keys. In usecard.ini the no-records step writes card_no and an empty pin_code
    // first.
    EXPECT_EQ(run.folder.read("corvane.ini"),
              "[result]\r\namt=0\r\ncon=ok\r\nnote=\r\ncard_no=8800123\r\n");
    EXPECT_EQ(run.folder.read("usecard.ini"),
              "[result]\r\ncard_no=8800123\r\npin_code=\r\namt=0\r\ncon=ok\r\nnote=\r\n");
    EXPECT_EQ(run.window.labelamt, "0");
    EXPECT_EQ(run.window.text(Field::Ed_Sum), "0");
    EXPECT_EQ(run.window.closes, 1);
}

TEST(RunQuery, ReadingFailureRunsTheClosingStepThenTheFailureStep) {
    QueryRun run(kNotXml);
    run.folder.write("usecard.ini", "[result]\r\npin_code=1111\r\nnote=old\r\n");
    runQueryThenClose(run.window);
    // card_no comes from the closing step, and con=no is what the failure step leaves. In
    // usecard.ini the old pin_code survives, because neither step writes that key.
    EXPECT_EQ(run.folder.read("corvane.ini"),
              "[result]\r\ncard_no=8800123\r\namt=0\r\ncon=no\r\nnote=\r\n");
    EXPECT_EQ(run.folder.read("usecard.ini"),
              "[result]\r\npin_code=1111\r\nnote=\r\ncard_no=8800123\r\namt=0\r\ncon=no\r\n");
    EXPECT_EQ(run.window.labelamt, "0");
    EXPECT_FALSE(run.folder.exists("temp.adpheadlines.xml"));
    EXPECT_EQ(run.window.closes, 1);
}

TEST(RunQuery, TransferFailureWritesOnlyTheFailureKeys) {
    QueryRun run("HTTP/1.1 404 Not Found\r\n\r\n");
    run.folder.write("corvane.ini",
                     "[result]\r\ncard_no=111\r\namt=    700\r\ncon=ok\r\nnote=x\r\n");
    runQueryThenClose(run.window);
    // The old card_no of 111 stays and the caption is still "Labelamt", so the closing step did
    // not run.
    EXPECT_EQ(run.folder.read("corvane.ini"),
              "[result]\r\ncard_no=111\r\namt=0\r\ncon=no\r\nnote=\r\n");
    EXPECT_EQ(run.folder.read("usecard.ini"), "[result]\r\namt=0\r\ncon=no\r\nnote=\r\n");
    EXPECT_EQ(run.window.labelamt, "Labelamt");
    EXPECT_EQ(run.window.cursor, ScreenCursor::Default);
    EXPECT_EQ(run.window.closes, 1);
}

TEST(RunQuery, ReadOnlyResultFilesLeaveTheQueryOpen) {
    QueryRun run(kRecords);
    run.readOnly("corvane.ini", "[result]\r\ncon=old\r\n");
    try {
        runQueryThenClose(run.window);
        FAIL() << "the failure step's write failure was swallowed";
    } catch (const Failure& failure) {
        EXPECT_EQ(std::string(failure.what()),
                  "Unable to write to " + run.folder.file("corvane.ini"));
    }
    // corvane.ini is written before usecard.ini, so a failure at the first leaves the second
    // uncreated, and the window stays open.
    EXPECT_EQ(run.folder.read("corvane.ini"), "[result]\r\ncon=old\r\n");
    EXPECT_FALSE(run.folder.exists("usecard.ini"));
    EXPECT_EQ(run.window.closes, 0);
}

TEST(RunQuery, UnwritableUrlFileWritesNoResultFile) {
    QueryRun run(kRecords);
    std::filesystem::create_directory(run.folder.file("url.txt"));
    EXPECT_THROW(runQueryThenClose(run.window), Failure);
    EXPECT_FALSE(run.folder.exists("corvane.ini"));
    EXPECT_FALSE(run.folder.exists("usecard.ini"));
    // url.txt is written before the request goes out, so its failure means the server is never
    // asked.
    EXPECT_TRUE(run.server.requests().empty());
    EXPECT_EQ(run.window.closes, 0);
}

TEST(RunQuery, FailureInTheNoRecordsStep) {
    QueryRun run(kNoRecords);
    run.readOnly("usecard.ini", "[result]\r\n");
    EXPECT_THROW(runQueryThenClose(run.window), Failure);
    // corvane.ini: the no-records step, then the closing step, then the failure step.
    EXPECT_EQ(run.folder.read("corvane.ini"),
              "[result]\r\namt=0\r\ncon=no\r\nnote=\r\ncard_no=8800123\r\n");
    EXPECT_EQ(run.window.closes, 0) << "the no-records step failed before it asked for the close";
}

TEST(RunQuery, AHeldCloseIsCarriedOutWhenAFailureLeaves) {
    QueryRun run(kNoRecords);
    run.window.lockAtClosingStep = true;
    EXPECT_THROW(runQueryThenClose(run.window), Failure);
    // This is the no-records step's content: the lock kept the later steps from changing it. That
    // step had already asked for the close, which is why the window closes once even though a
    // Failure leaves the call.
    EXPECT_EQ(run.folder.read("usecard.ini"),
              "[result]\r\ncard_no=8800123\r\npin_code=\r\namt=0\r\ncon=no\r\nnote=\r\n");
    EXPECT_EQ(run.window.closes, 1);
}

}  // namespace
