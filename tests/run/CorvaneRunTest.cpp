// The run's handlers driven through a recording view: the outcomes in the result files, END.TXT
// only after them, the exit code, and who hears of a failure.
#include "run/CorvaneRun.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>

#include "CorvaneVersion.h"
#include "RecordingView.h"
#include "RunLogLines.h"
#include "ScriptedServer.h"
#include "SystemTexts.h"
#include "TempFolder.h"
#include "platform/FileIo.h"
#include "query/ReplyFile.h"
#include "run/RunLog.h"
#include "run/StartupInputs.h"
#include "text/Failure.h"

namespace {

namespace fs = std::filesystem;

std::string okReply(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

const std::string kRecords = okReply(
    "<root><list><item><MASTERBILLID>1</MASTERBILLID><ADD_CASH>200</ADD_CASH></item>"
    "<item><MASTERBILLID>2</MASTERBILLID><ADD_CASH>300</ADD_CASH></item></list></root>");
const std::string kNoRecords = "HTTP/1.1 200 OK\r\n\r\n<root><list/></root>";
const std::string kNotXml = "HTTP/1.1 200 OK\r\n\r\n<html><p>item<br></html>";
const std::string kOk = "[result]\r\ncard_no=8800123\r\namt=    500\r\ncon=ok\r\nnote=\r\n";

// The port the settings name; the scripted server answers on any.
constexpr unsigned short kPort = 8080;

// How a run is set up: the server's reply (or the failure its connection ends with), whether a
// person is present, further settings, the PIN, whether a newer run has started in the folder,
// and MCH_NO.TXT.
struct QuerySetUp {
    std::string reply;
    bool person = false;
    std::string transferFailure = "";
    std::string moreSettings = "";
    std::string pin = "4321";
    std::function<bool()> newerRunStarted = [] { return false; };
    std::string merchantFile = "\r\n";
};

// A run against a scripted server, its state as the start-up left it.
struct QueryRun {
    explicit QueryRun(const QuerySetUp& setUp)
        : server({.reply = setUp.reply, .failure = setUp.transferFailure}),
          run(folder.path(), "Corvane", view.maker(), {server.connector(), kReadingTimeLimit},
              setUp.newerRunStarted) {
        view.person = setUp.person;
        folder.write("MCH_NO.TXT", setUp.merchantFile);
        folder.write("FormSaveCard.ini",
                     "[SET]\r\nRPCPORT=" + std::to_string(kPort) + "\r\n" + setUp.moreSettings);
        run.FormCreate({"8800123", "1000", setUp.pin});
    }

    void readOnly(const std::string& name, const std::string& content) {
        folder.write(name, content);
        makeReadOnly(folder.file(name));
    }

    TempFolder folder;
    ScriptedServer server;
    RecordingView view;
    CorvaneRun run;
};

// The log's lines with the parts that change from run to run (time, process id, duration) taken
// out; their forms are checked on the way.
std::vector<std::string> logLines(const TempFolder& folder, const char* name = kRunLogName) {
    std::vector<std::string> lines;
    for (const RunLogLine& line : runLogLines(folder, name)) lines.push_back(line.fields);
    return lines;
}

TEST(Run, RecordsFound) {
    QueryRun query({.reply = kRecords});
    query.run.FormShow();
    EXPECT_EQ(query.folder.read("corvane.ini"), kOk);
    EXPECT_EQ(query.folder.read("usecard.ini"), kOk);
    EXPECT_EQ(query.folder.read("url.txt"),
              "http://127.0.0.1:" + std::to_string(kPort) +
                  "/crm/addcash.jsp?card_id=8800123&&last_id=1000&&pin_code=&&mch_no=NONE\r\n");
    ASSERT_EQ(query.server.targets.size(), 1u);
    EXPECT_EQ(query.server.targets[0].host, "127.0.0.1");
    EXPECT_EQ(query.server.targets[0].port, kPort);
    EXPECT_FALSE(query.server.targets[0].tls);
    EXPECT_EQ(query.run.labelamt(), "500");
    EXPECT_EQ(query.run.state()[Field::Ed_Sum], "    500");
    EXPECT_EQ(query.run.reportList().rows.size(), 2u);
    EXPECT_EQ(query.view.cursor, ScreenCursor::Default);
    EXPECT_GE(query.view.shows, 1);
    EXPECT_FALSE(query.folder.exists(kReplyFileName));
    EXPECT_EQ(query.folder.read("END.TXT"), "");
    EXPECT_EQ(query.view.ends, std::vector<int>{0});
    EXPECT_EQ(query.run.exitCode(), 0);
}

TEST(Run, OutcomesHandledInsideTheQueryEndWithEndTxt) {
    const struct {
        const char* name;
        std::string reply;
        std::string usecardBefore;
        std::string corvane, usecard, labelamt;
        std::string transferFailure = "";
    } cases[] = {
        {"no records", kNoRecords, "",
         "[result]\r\namt=0\r\ncon=ok\r\nnote=\r\ncard_no=8800123\r\n",
         // The PIN is kept out of the file; the key keeps its place.
         "[result]\r\ncard_no=8800123\r\npin_code=\r\namt=0\r\ncon=ok\r\nnote=\r\n", "0"},
        {"reading failure", kNotXml, "[result]\r\npin_code=1111\r\nnote=old\r\n",
         "[result]\r\ncard_no=8800123\r\namt=0\r\ncon=no\r\nnote=\r\n",
         "[result]\r\npin_code=1111\r\nnote=\r\ncard_no=8800123\r\namt=0\r\ncon=no\r\n", "0"},
        {"transfer failure", "HTTP/1.1 404 Not Found\r\n\r\n", "",
         "[result]\r\namt=0\r\ncon=no\r\nnote=\r\n", "[result]\r\namt=0\r\ncon=no\r\nnote=\r\n",
         "Labelamt"},
        // A server that never answers, or too slowly: a limit of the transfer ends it.
        {"transfer timed out", "", "", "[result]\r\namt=0\r\ncon=no\r\nnote=\r\n",
         "[result]\r\namt=0\r\ncon=no\r\nnote=\r\n", "Labelamt", "Read timed out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QueryRun query({.reply = c.reply, .transferFailure = c.transferFailure});
        if (!c.usecardBefore.empty()) query.folder.write("usecard.ini", c.usecardBefore);
        query.folder.write("END.TXT", "left from an earlier run");
        testing::internal::CaptureStderr();
        query.run.FormShow();
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(query.folder.read("corvane.ini"), c.corvane) << c.name;
        EXPECT_EQ(query.folder.read("usecard.ini"), c.usecard) << c.name;
        EXPECT_EQ(query.run.labelamt(), c.labelamt) << c.name;
        EXPECT_EQ(query.view.cursor, ScreenCursor::Default) << c.name;
        EXPECT_FALSE(query.folder.exists(kReplyFileName)) << c.name;
        EXPECT_EQ(query.folder.read("END.TXT"), "") << c.name;
        EXPECT_EQ(query.view.ends, std::vector<int>{0}) << c.name;
        EXPECT_TRUE(query.view.boxes.empty()) << c.name;
        // Only a failure leaves a reason, one line of it, on standard error.
        const bool failed = std::string(c.name) != "no records";
        EXPECT_EQ(errors.empty(), !failed) << c.name << ": " << errors;
        if (failed) {
            EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
        }
    }
}

TEST(Run, TheReasonOfAFailureGoesToStandardError) {
    QueryRun query({.reply = "HTTP/1.1 404 Not Found\r\n\r\n"});
    testing::internal::CaptureStderr();
    query.run.FormShow();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Corvane: query failed: HTTP/1.1 404\n");
}

// A reply whose tags do not match, with names so long that the parser's message would pass
// 64,000 bytes: the parser gives only its first 149 bytes, here up to the third byte of the PIN.
std::string tagsCutAfterThePinsStart(const std::string& pin) {
    const std::string open = std::string(113, 'a') + pin + std::string(40'000, 'a');
    return "HTTP/1.1 200 OK\r\n\r\n<" + open + "><item/></" + std::string(40'000, 'b') + ">";
}

// Whatever a server echoes of the PIN, no report shows it, nor its first two bytes where it has
// four or more, also where a quote of the reply is cut: not standard error, not the log, not the
// box.
TEST(Run, NoReportShowsThePin) {
    const struct {
        const char* name;
        std::string pin;
        std::string reply;
        std::string shown;  // what the reports show of the echo
    } cases[] = {
        // The parser's quote of the line is cut at 40 bytes, here inside the PIN.
        {"PIN across the quote's end", "4321",
         "HTTP/1.1 200 OK\r\n\r\nError 178: card_id=8800123 pin_code=x4321 refused",
         "Line: 1  Error 178: card_id=8800123 pin_code=x***\n"},
        {"PIN across the quote's end, a byte on", "4321",
         "HTTP/1.1 200 OK\r\n\r\nError 1789: card_id=8800123 pin_code=x4321 refused",
         "Line: 1  Error 1789: card_id=8800123 pin_code=x**\n"},
        {"PIN across the parser's own cut", "4321", tagsCutAfterThePinsStart("4321"),
         std::string(113, 'a') + "***  Line: 1  <aaaa"},
        {"status line", "P1N9753", "HTTP/1.1 500 Wrong pin P1N9753\r\n\r\n",
         "query failed: HTTP/1.1 500"},
        // An HTML page is no XML: the parser's message quotes its line.
        {"error page", "P1N9753",
         "HTTP/1.1 200 OK\r\n\r\n<html><body>item &nbsp; pin_code=P1N9753 for this "
         "card</body></html>",
         "pin_code=***"},
        {"parser's quote", "P1N9753", "HTTP/1.1 200 OK\r\n\r\n<r><item>xP1N9753x</itm></r>",
         "x***x"},
        {"one digit", "7", "HTTP/1.1 200 OK\r\n\r\n<r><item>pin 7 refused 17 times</itm></r>",
         "pin *** refused 17 times"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QueryRun query({.reply = c.reply, .person = true, .pin = c.pin});
        testing::internal::CaptureStderr();
        query.run.FormShow();
        const std::string errors = testing::internal::GetCapturedStderr();
        const std::vector<std::string> lines = logLines(query.folder);
        EXPECT_EQ(lines.size(), 1u) << c.name;
        if (lines.size() != 1u) continue;
        const std::string hidden = c.pin.size() == 1 ? " " + c.pin + " " : c.pin.substr(0, 2);
        for (const std::string& report : {errors, lines[0]}) {
            EXPECT_EQ(report.find(hidden), std::string::npos) << c.name << ": " << report;
        }
        for (const std::string& box : query.view.boxes) {
            EXPECT_EQ(box.find(hidden), std::string::npos) << c.name << ": " << box;
        }
        EXPECT_NE(errors.find(c.shown), std::string::npos) << c.name << ": " << errors;
    }
}

// A newer run that started before this one's end, or while it wrote END.TXT, and a folder that
// cannot tell whether one has: the result files are written, END.TXT is not (the run cannot know
// it is its own), the run ends with exit code 1 and says why, with the folder's own reason where
// the check failed (not as a newer run). The log's last line tells the exit code the process ends
// with.
TEST(Run, ANewerRunOrAFolderThatCannotTellGetsNoEndTxt) {
    const struct {
        bool checkFails;
        const char* reason;
    } cases[] = {
        {false, "a newer run took over the folder."},
        {true, "Cannot tell whether a newer run has started. (Input/output error)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        for (const int checksBefore : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "checks before END.TXT: " << checksBefore);
            int checks = 0;
            QueryRun query({.reply = kRecords, .newerRunStarted = [&] {
                                if (checks++ < checksBefore) return false;
                                if (c.checkFails) {
                                    throw Failure("Cannot tell whether a newer run has started",
                                                  "Input/output error");
                                }
                                return true;
                            }});
            testing::internal::CaptureStderr();
            query.run.FormShow();
            EXPECT_EQ(testing::internal::GetCapturedStderr(),
                      "Corvane: " + std::string(c.reason) + "\n");
            EXPECT_NE(query.folder.read("corvane.ini").find("card_no=8800123"), std::string::npos);
            // Found after END.TXT: the line written before it said 0, a second one says 1.
            const std::vector<std::string> lines = logLines(query.folder);
            EXPECT_EQ(lines.size(), 1u + checksBefore);
            if (lines.size() != 1u + checksBefore) continue;
            if (checksBefore == 1) {
                EXPECT_TRUE(lines[0].ends_with(" exit=0")) << lines[0];
            }
            EXPECT_TRUE(lines.back().ends_with("exit=1 reason=\"" + std::string(c.reason) + "\""))
                << lines.back();
            EXPECT_FALSE(query.folder.exists("END.TXT")) << c.reason << checksBefore;
            EXPECT_EQ(query.view.ends, std::vector<int>{1});
            EXPECT_EQ(query.run.exitCode(), 1);
        }
    }
}

// The failures that leave the query: url.txt or the failure step's own writes.
struct LeavingCase {
    const char* name;
    std::function<void(QueryRun&)> prepare;
    std::string message;  // the box's text, with "@" for the folder
    std::string reason;   // what standard error adds to it, in brackets
    std::vector<std::string> absent;
};

const LeavingCase kLeaving[] = {
    {"read-only corvane.ini",
     [](QueryRun& query) { query.readOnly("corvane.ini", "[result]\r\ncon=old\r\n"); },
     "Unable to write to @corvane.ini.",
     readOnlyText(),
     {"usecard.ini"}},
    {"folder named url.txt",
     [](QueryRun& query) { fs::create_directory(query.folder.file("url.txt")); },
     "Cannot create file \"@url.txt\". " + folderInTheWayText() + ".",
     "",
     {"corvane.ini", "usecard.ini"}},
    {"folder named usecard.ini",
     [](QueryRun& query) { fs::create_directory(query.folder.file("usecard.ini")); },
     "Unable to write to @usecard.ini.",
     notRegularText(),
     {}},
};

std::string inFolder(std::string text, const TempFolder& folder) {
    return text.replace(text.find('@'), 1, folder.path());
}

// Nobody to answer: no person at the screen, or one the settings say will not answer.
const QuerySetUp kNobodyToAnswer[] = {
    {.reply = kRecords},
    {.reply = kRecords, .person = true, .moreSettings = "RPCUNATTENDED=1\r\n"},
};

TEST(Run, WithNobodyToAnswerAFailureThatLeavesTheQueryEndsTheRun) {
    for (const auto& c : kLeaving)
        for (const QuerySetUp& setUp : kNobodyToAnswer) {
            SCOPED_TRACE(testing::Message() << c.name << ", person=" << setUp.person);
            QueryRun query(setUp);
            c.prepare(query);
            testing::internal::CaptureStderr();
            query.run.FormShow();
            const std::string errors = testing::internal::GetCapturedStderr();
            const std::string reason = c.reason.empty() ? "" : " (" + c.reason + ")";
            const std::string report =
                "Corvane: " + inFolder(c.message, query.folder) + reason + "\n";
            EXPECT_TRUE(errors.ends_with(report)) << c.name << ": " << errors;
            EXPECT_TRUE(query.view.boxes.empty()) << c.name;
            EXPECT_EQ(query.view.ends, std::vector<int>{1}) << c.name;
            EXPECT_FALSE(query.folder.exists("END.TXT")) << c.name;
            for (const auto& name : c.absent) EXPECT_FALSE(query.folder.exists(name)) << c.name;
        }
}

TEST(Run, WithAPersonTheBoxReportsItAndTheWindowStaysOpen) {
    for (const auto& c : kLeaving) {
        SCOPED_TRACE(c.name);
        QueryRun query({.reply = kRecords, .person = true});
        c.prepare(query);
        testing::internal::CaptureStderr();
        query.run.FormShow();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(query.view.boxes,
                  std::vector<std::string>{"Corvane: " + inFolder(c.message, query.folder)})
            << c.name;
        EXPECT_TRUE(query.view.ends.empty()) << c.name;
        // The person closes the window: this run's result files were not written.
        query.run.FormClose();
        EXPECT_EQ(query.view.ends, std::vector<int>{1}) << c.name;
        EXPECT_FALSE(query.folder.exists("END.TXT")) << c.name;
    }
}

// A box waits for a person, and whoever waits for the run may end it first: the log has the
// reason before the box comes, in a line that tells the end the run has meanwhile. Where no window
// can show the box after all, the run ends as that line says.
TEST(Run, TheReasonIsLoggedBeforeTheBoxWaits) {
    const struct {
        const char* name;
        const char* folderInTheWay;
        std::vector<std::string> endsOfLines;  // the log's lines while the box waits
    } cases[] = {
        {"a failed query", "url.txt", {R"(" exit=1 reason="Cannot create file )"}},
        {"END.TXT not written", "END.TXT", {" exit=0", R"( exit=1 reason="Cannot create file )"}},
    };
    for (const auto& c : cases) {
        for (const bool boxShown : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (boxShown ? "" : ", no window for the box"));
            QueryRun query({.reply = kRecords, .person = true});
            query.view.boxShown = boxShown;
            fs::create_directory(query.folder.file(c.folderInTheWay));
            std::vector<std::string> lines;
            query.view.onBox = [&] { lines = logLines(query.folder); };
            testing::internal::CaptureStderr();
            query.run.FormShow();
            testing::internal::GetCapturedStderr();
            EXPECT_EQ(query.view.boxes.size(), 1u);
            EXPECT_EQ(lines.size(), c.endsOfLines.size());
            for (size_t at = 0; at < std::min(lines.size(), c.endsOfLines.size()); ++at) {
                EXPECT_NE(lines[at].find(c.endsOfLines[at]), std::string::npos) << lines[at];
            }
            EXPECT_EQ(logLines(query.folder), lines) << "a line after the box";
            EXPECT_EQ(query.view.ends, boxShown ? std::vector<int>{} : std::vector<int>{1});
            EXPECT_FALSE(fs::is_regular_file(query.folder.file("END.TXT")));
        }
    }
}

TEST(Run, APersonsEditGoesIntoTheNextQuery) {
    QueryRun query({.reply = kRecords, .person = true});
    fs::create_directory(query.folder.file("url.txt"));
    testing::internal::CaptureStderr();
    query.run.FormShow();
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(query.view.ends.empty());
    fs::remove(query.folder.file("url.txt"));
    query.run.edit(Field::ED_CARD, "7700999");
    query.run.SpeedButton1Click();
    EXPECT_EQ(query.folder.read("corvane.ini"),
              "[result]\r\ncard_no=7700999\r\namt=    500\r\ncon=ok\r\nnote=\r\n");
    EXPECT_NE(query.server.requests.at(0).find("card_id=7700999&&"), std::string::npos);
    EXPECT_EQ(query.folder.read("END.TXT"), "");
    EXPECT_EQ(query.view.ends, std::vector<int>{0});
}

TEST(Run, FailureInTheNoRecordsStepLeavesTheQuery) {
    QueryRun query({.reply = kNoRecords});
    query.readOnly("usecard.ini", "[result]\r\n");
    testing::internal::CaptureStderr();
    query.run.FormShow();
    testing::internal::GetCapturedStderr();
    // corvane.ini: the no-records step, then the closing step, then the failure step.
    EXPECT_EQ(query.folder.read("corvane.ini"),
              "[result]\r\namt=0\r\ncon=no\r\nnote=\r\ncard_no=8800123\r\n");
    EXPECT_EQ(query.view.ends, std::vector<int>{1});
    EXPECT_FALSE(query.folder.exists("END.TXT"));
}

TEST(Run, AHeldCloseIsCarriedOutWhenAFailureLeaves) {
    QueryRun query({.reply = kNoRecords, .person = true});
    // The result files turn read-only as the closing step restores the cursor.
    query.view.onCursor = [&](ScreenCursor cursor) {
        if (cursor != ScreenCursor::Default) return;
        for (const char* name : {"corvane.ini", "usecard.ini"})
            makeReadOnly(query.folder.file(name));
    };
    testing::internal::CaptureStderr();
    query.run.FormShow();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(query.folder.read("usecard.ini"),
              "[result]\r\ncard_no=8800123\r\npin_code=\r\namt=0\r\ncon=no\r\nnote=\r\n");
    // The close came first, without END.TXT, then the report.
    EXPECT_EQ(query.view.ends, std::vector<int>{1});
    EXPECT_EQ(query.view.boxes.size(), 1u);
    EXPECT_FALSE(query.folder.exists("END.TXT"));
}

// A held result file's update that failed where it stands, the failure step then written: the
// reason is told once, on standard error and in the log, and the box shows it.
TEST(Run, AHeldFileFailureIsReportedOnce) {
    QueryRun query({.reply = kRecords, .person = true});
    const std::string failed = "Unable to write to " + query.folder.file("corvane.ini");
    bool thrown = false;
    query.view.onCursor = [&](ScreenCursor cursor) {
        if (cursor != ScreenCursor::Default || thrown) return;
        thrown = true;
        throw HeldFileFailure(failed, "held by another program");
    };
    testing::internal::CaptureStderr();
    query.run.FormShow();
    const std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(thrown);
    const size_t at = errors.find(failed + " (held by another program)");
    EXPECT_NE(at, std::string::npos) << errors;
    EXPECT_EQ(errors.find(failed, at + failed.size()), std::string::npos) << errors;
    EXPECT_EQ(query.view.boxes, std::vector<std::string>{"Corvane: " + failed + "."});
    const std::vector<std::string> lines = logLines(query.folder);
    ASSERT_FALSE(lines.empty());
    const size_t logged = lines.back().find(failed);
    EXPECT_NE(logged, std::string::npos) << lines.back();
    EXPECT_EQ(lines.back().find(failed, logged + failed.size()), std::string::npos) << lines.back();
    EXPECT_FALSE(query.folder.exists("END.TXT"));
}

// A reply file that could not be removed is named in its query's line only: a query again from
// the window kept open logs its own removals.
TEST(Run, AQueryAgainNamesOnlyItsOwnRemovalFailures) {
    QueryRun query({.reply = kRecords, .person = true});
    const std::string reply = query.folder.file(kReplyFileName);
    // Where the reply file was, a folder that cannot be removed as a file; a folder in the way of
    // corvane.ini keeps the window open.
    query.view.onCursor = [&](ScreenCursor cursor) {
        if (cursor != ScreenCursor::HourGlass) return;
        fs::remove(reply);
        fs::create_directory(reply);
        fs::create_directory(query.folder.file("corvane.ini"));
    };
    testing::internal::CaptureStderr();
    query.run.FormShow();
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(query.view.ends.empty()) << "the window is kept for the person";
    const std::vector<std::string> first = logLines(query.folder);
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first.back().find("Cannot delete file"), std::string::npos) << first.back();
    query.view.onCursor = nullptr;
    fs::remove(reply);
    fs::remove(query.folder.file("corvane.ini"));
    query.run.SpeedButton1Click();
    EXPECT_EQ(query.view.ends, std::vector<int>{0});
    const std::vector<std::string> lines = logLines(query.folder);
    ASSERT_GT(lines.size(), first.size());
    EXPECT_EQ(lines.back().find("Cannot delete file"), std::string::npos) << lines.back();
}

TEST(Run, AMissingReplyFileRestoresTheCursorFirst) {
    QueryRun query({.reply = kRecords});
    std::vector<ScreenCursor> cursors;
    query.view.onCursor = [&](ScreenCursor cursor) {
        cursors.push_back(cursor);
        if (cursor == ScreenCursor::HourGlass) fs::remove(query.folder.file(kReplyFileName));
    };
    testing::internal::CaptureStderr();
    query.run.FormShow();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Can't locate the *headlines* file?!"),
              std::string::npos);
    EXPECT_EQ(cursors, (std::vector<ScreenCursor>{ScreenCursor::HourGlass, ScreenCursor::Default,
                                                  ScreenCursor::Default}));
    EXPECT_EQ(query.folder.read("corvane.ini"),
              "[result]\r\ncard_no=8800123\r\namt=0\r\ncon=no\r\nnote=\r\n");
}

TEST(Run, EndTxtThatCannotBeWritten) {
    std::vector<QuerySetUp> setUps(std::begin(kNobodyToAnswer), std::end(kNobodyToAnswer));
    setUps.push_back({.reply = kRecords, .person = true});
    for (const QuerySetUp& setUp : setUps) {
        SCOPED_TRACE(testing::Message() << "person=" << setUp.person << " settings "
                                        << testing::PrintToString(setUp.moreSettings));
        QueryRun query(setUp);
        fs::create_directory(query.folder.file("END.TXT"));
        testing::internal::CaptureStderr();
        query.run.FormShow();
        EXPECT_NE(testing::internal::GetCapturedStderr().find("END.TXT"), std::string::npos);
        EXPECT_EQ(query.folder.read("corvane.ini"), kOk);
        if (!setUp.person || !setUp.moreSettings.empty()) {
            EXPECT_TRUE(query.view.boxes.empty());
            EXPECT_EQ(query.view.ends, std::vector<int>{1});
            // The line written before END.TXT, then the exit code the process returns.
            const std::vector<std::string> lines = logLines(query.folder);
            EXPECT_EQ(lines.size(), 2u);
            if (lines.size() != 2u) continue;
            EXPECT_TRUE(lines[0].ends_with(" exit=0")) << lines[0];
            EXPECT_NE(lines[1].find(" exit=1 reason=\"Cannot create file "), std::string::npos)
                << lines[1];
            continue;
        }
        // The window stays open; the next close tries END.TXT again.
        EXPECT_EQ(query.view.boxes.size(), 1u);
        EXPECT_TRUE(query.view.ends.empty());
        fs::remove(query.folder.file("END.TXT"));
        query.run.FormClose();
        EXPECT_EQ(query.folder.read("END.TXT"), "");
        EXPECT_EQ(query.view.ends, std::vector<int>{0});
    }
}

TEST(Run, CreationFillsTheStateAndReportsAnUnreadableMerchantFile) {
    for (const bool person : {false, true}) {
        SCOPED_TRACE(testing::Message() << "person=" << person);
        TempFolder folder;
        folder.write("MCH_NO.TXT", std::string(kMaxMerchantLine + 1, '7'));
        RecordingView view;
        view.person = person;
        ScriptedServer server;
        CorvaneRun run(folder.path(), "Corvane", view.maker(),
                       {server.connector(), kReadingTimeLimit});
        testing::internal::CaptureStderr();
        run.FormCreate({"8800123", "", "4321"});
        const std::string report = "Cannot open file \"" + folder.file("MCH_NO.TXT") +
                                   "\". First line longer than " +
                                   std::to_string(kMaxMerchantLine) + " bytes.";
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Corvane: " + report + "\n");
        EXPECT_EQ(view.boxes, person ? std::vector<std::string>{"Corvane: " + report}
                                     : std::vector<std::string>{});
        EXPECT_TRUE(view.ends.empty()) << "an unreadable merchant file does not end the run";
        EXPECT_EQ(run.state()[Field::ED_CARD], "8800123");
        EXPECT_EQ(run.state()[Field::Ed_pin], "4321");
        EXPECT_EQ(run.state()[Field::Ed_Sum], "0");
        EXPECT_EQ(run.state().MerchantNo, "");
        EXPECT_EQ(view.shows, 1);
    }
}

// The box of an unreadable merchant file waits before the query: the log has its reason first,
// and the query's own line follows.
TEST(Run, AMerchantFilesBoxComesAfterItsLine) {
    TempFolder folder;
    folder.write("MCH_NO.TXT", std::string(kMaxMerchantLine + 1, '7'));
    RecordingView view;
    view.person = true;
    std::vector<std::string> linesAtTheBox;
    view.onBox = [&] { linesAtTheBox = logLines(folder); };
    ScriptedServer server{.failure = "Connection refused"};
    CorvaneRun run(folder.path(), "Corvane", view.maker(), {server.connector(), kReadingTimeLimit});
    testing::internal::CaptureStderr();
    run.FormCreate({"8800123", "", "4321"});
    run.FormShow();
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(linesAtTheBox.size(), 1u);
    EXPECT_NE(linesAtTheBox[0].find(R"(exit=1 reason="Cannot open file %22)"), std::string::npos)
        << linesAtTheBox[0];
    const std::vector<std::string> lines = logLines(folder);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find(R"(exit=0 reason="query failed: )"), std::string::npos) << lines[1];
}

// Settings that are there but cannot be read may have held RPCUNATTENDED=1 or RPCTLS=1: the run
// sends nothing, hands "no" over without a box even to a person, and where it cannot hand that
// over either it ends without END.TXT, still without a box. Standard error and the log say why.
TEST(Run, AnUnreadableSettingsFileRefusesTheQueryAndWaitsForNobody) {
    for (const bool resultsWritable : {true, false}) {
        SCOPED_TRACE(resultsWritable ? "result files writable" : "corvane.ini read-only");
        TempFolder folder;
        fs::create_directory(folder.file(kSettingsFileName));
        if (!resultsWritable) {
            folder.write("corvane.ini", "[result]\r\ncon=old\r\n");
            makeReadOnly(folder.file("corvane.ini"));
        }
        RecordingView view;
        view.person = true;
        ScriptedServer server{.reply = kRecords};
        CorvaneRun run(folder.path(), "Corvane", view.maker(),
                       {server.connector(), kReadingTimeLimit});
        testing::internal::CaptureStderr();
        run.FormCreate({"8800123", "1000", "4321"});
        run.FormShow();
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(server.requests.empty());
        EXPECT_TRUE(view.boxes.empty());
        const std::string refusal =
            "Cannot open file \"" + folder.file(kSettingsFileName) + "\". " + folderInTheWayText();
        EXPECT_EQ(errors.find("Corvane: query failed: " + refusal + "\n"), 0u) << errors;
        const std::vector<std::string> lines = logLines(folder);
        EXPECT_EQ(lines.size(), 1u);
        if (lines.size() != 1) continue;
        EXPECT_NE(lines[0].find(R"(reason="query failed: Cannot open file %22)" +
                                folder.file(kSettingsFileName) + "%22. "),
                  std::string::npos)
            << lines[0];
        if (resultsWritable) {
            EXPECT_EQ(view.ends, std::vector<int>{0});
            EXPECT_EQ(folder.read("corvane.ini"), "[result]\r\namt=0\r\ncon=no\r\nnote=\r\n");
            EXPECT_EQ(folder.read("END.TXT"), "");
        } else {
            EXPECT_EQ(view.ends, std::vector<int>{1});
            EXPECT_FALSE(folder.exists("END.TXT"));
        }
    }
}

TEST(RunLog, EachRunLeavesOneLineWithItsOutcome) {
    const std::string card = R"(card="8800123" last_id="1000" )";
    const struct {
        const char* name;
        std::string reply;
        bool refused;
        std::string line;
    } cases[] = {
        {"records", kRecords, false,
         card + R"(outcome="records" count=2 total="500" con="ok" amt="    500" exit=0)"},
        {"no records", kNoRecords, false, card + R"(outcome="no records" con="ok" amt="0" exit=0)"},
        {"refused", "", true,
         // The system's words for it follow, as on standard error.
         card + R"(outcome="failure" con="no" amt="0" exit=0 reason="query failed: )"},
        {"not XML", kNotXml, false,
         card + R"(outcome="failure" con="no" amt="0" exit=0 reason="query failed: )"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QueryRun query(
            {.reply = c.reply, .transferFailure = c.refused ? "Connection refused" : ""});
        testing::internal::CaptureStderr();
        query.run.FormShow();
        const std::string errors = testing::internal::GetCapturedStderr();
        const std::vector<std::string> lines = logLines(query.folder);
        EXPECT_EQ(lines.size(), 1u) << c.name;
        if (lines.size() != 1u) continue;
        EXPECT_TRUE(lines[0].starts_with(c.line)) << c.name << ": " << lines[0];
        // A failure's reason is the one standard error gives, where line breaks become spaces.
        if (!errors.empty()) {
            std::string logged = lines[0];
            for (const std::string code : {"%0D", "%0A"}) {
                for (size_t at; (at = logged.find(code)) != std::string::npos;)
                    logged.replace(at, code.size(), " ");
            }
            const std::string reported = errors.substr(errors.find(": ") + 2);
            EXPECT_NE(logged.find(reported.substr(0, reported.size() - 1)), std::string::npos)
                << c.name << ": " << lines[0];
        }
        // The PIN, in no form (the process id and the duration could hold its digits).
        EXPECT_EQ(lines[0].find("4321"), std::string::npos) << c.name;
        EXPECT_EQ(query.folder.read("END.TXT"), "") << c.name;
    }
}

// What a person looking after the shop may want to know of the settings: that nobody was asked
// to answer a box, and that the merchant number went out with the byte-order mark of its file
// (sent as the file has it).
TEST(RunLog, TheLineSaysUnattendedAndAMarkedMerchantFile) {
    const std::string card = R"(card="8800123" last_id="1000" )";
    const struct {
        std::string merchantFile;
        std::string settings;
        std::string fields;  // the start of the line's fields
        std::string mchNo;   // as the request sends it
    } cases[] = {
        {"M77\r\n", "", card + "outcome=", "M77"},
        {"\xEF\xBB\xBFM77\r\n", "", card + "mch_no_bom=1 outcome=", "\xEF\xBB\xBFM77"},
        {"M77\r\n", "RPCUNATTENDED=1\r\n", "unattended=1 " + card + "outcome=", "M77"},
        {"\xEF\xBB\xBF M77\r\n", "RPCUNATTENDED=yes\r\n",
         "unattended=1 " + card + "mch_no_bom=1 outcome=", "\xEF\xBB\xBF M77"},
        {" \xEF\xBB\xBF\r\n", "RPCUNATTENDED=0\r\n",
         card + "mch_no_bom=1 outcome=", "\xEF\xBB\xBF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << testing::PrintToString(c.merchantFile) << " "
                                        << testing::PrintToString(c.settings));
        QueryRun query(
            {.reply = kRecords, .moreSettings = c.settings, .merchantFile = c.merchantFile});
        testing::internal::CaptureStderr();
        query.run.FormShow();
        testing::internal::GetCapturedStderr();
        const std::vector<std::string> lines = logLines(query.folder);
        EXPECT_EQ(lines.size(), 1u) << c.fields;
        if (lines.size() != 1u) continue;
        EXPECT_TRUE(lines[0].starts_with(c.fields)) << lines[0];
        EXPECT_EQ(query.server.requests.size(), 1u);
        if (query.server.requests.size() != 1u) continue;
        EXPECT_NE(query.server.requests[0].find("&&mch_no=" + c.mchNo + " HTTP/1.1\r\n"),
                  std::string::npos)
            << query.server.requests[0];
    }
}

TEST(RunLog, AFailureThatLeavesTheQueryIsLoggedWithTheExitCode) {
    QueryRun query({.reply = kRecords});
    fs::create_directory(query.folder.file("url.txt"));
    testing::internal::CaptureStderr();
    query.run.FormShow();
    testing::internal::GetCapturedStderr();
    const std::vector<std::string> lines = logLines(query.folder);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with(
        R"(card="8800123" last_id="1000" outcome="failure" con="" amt="" exit=1 reason="Cannot create file )"))
        << lines[0];
}

TEST(RunLog, ValuesCannotAddALineOrAField) {
    const std::string line = runLogLine({.card = "88\r\n\"x\" 1%",
                                         .lastId = "",
                                         .host = "shop\" tls=1",
                                         .port = "80 80",
                                         .tls = false,
                                         .outcome = Outcome::Records,
                                         .records = 1,
                                         .total = "5",
                                         .con = "ok",
                                         .amt = "5",
                                         .exitCode = 0,
                                         .reason = ""},
                                        {2026, 1, 2, 3, 4, 5, 6, -90}, 77, 12);
    EXPECT_EQ(line, R"(2026-01-02T03:04:05.006-01:30 pid=77 version=")" CORVANE_VERSION
                    R"(" host="shop%22 tls=1" port="80 80" )"
                    R"(tls=0 card="88%0D%0A%22x%22 1%25" )"
                    R"(last_id="" outcome="records" count=1 total="5" con="ok" amt="5" exit=0 )"
                    R"(ms=12)");
}

// A line cut short (a full disk, a run killed while it wrote) is not continued by the next one.
TEST(RunLog, ALineCutShortIsNotContinued) {
    TempFolder folder;
    folder.write(kRunLogName, "first\r\nsecond cut sh");
    appendRunLog(folder.path(), "next", true);
    EXPECT_EQ(folder.read(kRunLogName), "first\r\nsecond cut sh\r\nnext\r\n");
}

// corvane.log.1 that cannot be replaced: the failure names it, the line is kept in corvane.log
// up to the hard bound, and past that the line is dropped with the reason.
TEST(RunLog, ARotationThatFailsKeepsTheLineWithinTheHardBound) {
    TempFolder folder;
    fs::create_directory(folder.file(kOldRunLogName));
    const std::string before = std::string(kRunLogLimit - 4, 'x') + "\r\n";
    folder.write(kRunLogName, before);
    try {
        appendRunLog(folder.path(), "next", true);
        ADD_FAILURE() << "a rotation that failed went unreported";
    } catch (const Failure& failure) {
        EXPECT_TRUE(std::string(failure.what())
                        .starts_with("Cannot rename the log \"" + folder.file(kRunLogName) +
                                     "\" to \"" + folder.file(kOldRunLogName) +
                                     "\" (the line stays in it). "))
            << failure.what();
    }
    EXPECT_EQ(folder.read(kRunLogName), before + "next\r\n");
    const std::string full = std::string(kRunLogHardLimit - 4, 'x') + "\r\n";
    folder.write(kRunLogName, full);
    EXPECT_THROW(appendRunLog(folder.path(), "dropped", true), Failure);
    EXPECT_EQ(folder.read(kRunLogName), full);
}

TEST(RunLog, RotatesAtTheBoundOnlyWhileTheFolderIsHeld) {
    for (const bool held : {true, false}) {
        SCOPED_TRACE(testing::Message() << "held=" << held);
        TempFolder folder;
        // Two bytes under the bound: the next line would pass it.
        const std::string before = std::string(kRunLogLimit - 4, 'x') + "\r\n";
        folder.write(kRunLogName, before);
        appendRunLog(folder.path(), "next", held);
        if (held) {
            EXPECT_EQ(folder.read(kOldRunLogName), before);
            EXPECT_EQ(folder.read(kRunLogName), "next\r\n");
        } else {
            EXPECT_FALSE(folder.exists(kOldRunLogName));
            EXPECT_EQ(folder.read(kRunLogName), before + "next\r\n");
        }
    }
    // Under the bound nothing is rotated.
    TempFolder folder;
    folder.write(kRunLogName, "first\r\n");
    appendRunLog(folder.path(), "second", true);
    EXPECT_EQ(folder.read(kRunLogName), "first\r\nsecond\r\n");
    EXPECT_FALSE(folder.exists(kOldRunLogName));
}

// A run that does not hold the folder appends its line whenever it ends: also while another run
// has the log open, and the one that holds the folder may rename it at the bound meanwhile.
TEST(RunLog, AnotherRunsOpenLogIsNoObstacle) {
    for (const bool held : {false, true}) {
        SCOPED_TRACE(testing::Message() << "held=" << held);
        TempFolder folder;
        const std::string before = held ? std::string(kRunLogLimit - 4, 'x') + "\r\n" : "";
        folder.write(kRunLogName, before);
        platform::Error error;
        const platform::FileHandle other =
            platform::openRegularFile(folder.file(kRunLogName), platform::Access::Append, error);
        EXPECT_NE(other, platform::kNoFile);
        if (other == platform::kNoFile) continue;
        EXPECT_NO_THROW(appendRunLog(folder.path(), "next", held)) << held;
        EXPECT_TRUE(platform::writeAll(other, "other\r\n", error));
        EXPECT_TRUE(platform::closeFile(other, error));
        if (held) {
            EXPECT_EQ(folder.read(kOldRunLogName), before + "other\r\n");
            EXPECT_EQ(folder.read(kRunLogName), "next\r\n");
        } else {
            EXPECT_EQ(folder.read(kRunLogName), "next\r\nother\r\n");
        }
    }
}

TEST(RunLog, AFullLogIsRotatedByTheRun) {
    QueryRun query({.reply = kRecords});
    const std::string before = std::string(kRunLogLimit - 100, 'x') + "\r\n";
    query.folder.write(kRunLogName, before);
    query.run.FormShow();
    EXPECT_EQ(query.folder.read(kOldRunLogName), before);
    EXPECT_EQ(logLines(query.folder).size(), 1u);
    EXPECT_EQ(query.folder.read("corvane.ini"), kOk);
}

TEST(RunLog, ALogThatCannotBeWrittenChangesNothingElse) {
    QueryRun query({.reply = kRecords});
    fs::create_directory(query.folder.file(kRunLogName));
    testing::internal::CaptureStderr();
    query.run.FormShow();
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("Cannot write the log \"" + query.folder.file(kRunLogName) + "\". "),
              std::string::npos)
        << errors;
    EXPECT_EQ(query.folder.read("corvane.ini"), kOk);
    EXPECT_EQ(query.folder.read("usecard.ini"), kOk);
    EXPECT_EQ(query.folder.read("END.TXT"), "");
    EXPECT_EQ(query.view.ends, std::vector<int>{0});
    EXPECT_TRUE(query.view.boxes.empty());
}

TEST(RunLog, TheSettingsCanTurnItOff) {
    QueryRun query({.reply = kRecords, .moreSettings = "RPCLOG=0\r\n"});
    query.run.FormShow();
    EXPECT_FALSE(query.folder.exists(kRunLogName));
    EXPECT_EQ(query.folder.read("END.TXT"), "");
}

}  // namespace
