// The run's log as the real program leaves it beside itself, the Linux build and, through Wine,
// Corvane.exe: one line for every run with its outcome, CR LF at its end, its local time with the
// UTC offset, never the PIN; a new log once the old one is at its bound; and a log that cannot be
// written changes nothing else of the hand-off.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "LoopbackServer.h"
#include "ProgramRun.h"
#include "RunLogLines.h"
#include "RunSettings.h"
#include "SmallDisk.h"
#include "TempFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Letters too: no time, process id or duration can hold it.
const std::string kPin = "P1N9753";
const std::vector<std::string> kArguments{"8800123", "1000", kPin};
const std::string kOk = "[result]\r\ncard_no=8800123\r\namt=    500\r\ncon=ok\r\nnote=\r\n";
// A zone west of UTC by a part of an hour, without summer time: sign and minutes both show.
const ProgramOptions kOptions{{"QT_QPA_PLATFORM=offscreen", "TZ=Pacific/Marquesas"}, {}};
const std::string kOffset = "-09:30";
// The log's bound.
constexpr size_t kLimit = 1 << 20;

// The instant a line's time stands for: its local time less its UTC offset.
std::chrono::system_clock::time_point instantOf(const std::string& time) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, milli = 0;
    int offsetHours = 0, offsetMinutes = 0;
    char sign = '+';
    std::sscanf(time.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3d%c%2d:%2d", &year, &month, &day, &hour,
                &minute, &second, &milli, &sign, &offsetHours, &offsetMinutes);
    const auto offset = std::chrono::hours(offsetHours) + std::chrono::minutes(offsetMinutes);
    const std::chrono::sys_days date = std::chrono::year(year) / month / day;
    return date + std::chrono::hours(hour) + std::chrono::minutes(minute) +
           std::chrono::seconds(second) + std::chrono::milliseconds(milli) -
           (sign == '-' ? -offset : offset);
}

// The report on standard error, without the title and the line end; empty where there is none.
std::string reportIn(const std::string& errors) {
    const std::string title = "Corvane: ";
    const size_t at = errors.find(title);
    if (at == std::string::npos) return "";
    const size_t end = errors.find_first_of("\r\n", at);
    return errors.substr(at + title.size(), end - at - title.size());
}

// A line's reason as standard error gives it: line breaks as spaces, '%' and '"' as themselves.
std::string loggedReason(const std::string& fields) {
    const std::string key = " reason=\"";
    const size_t at = fields.find(key);
    if (at == std::string::npos) return "";
    std::string reason = fields.substr(at + key.size(), fields.size() - at - key.size() - 1);
    const std::pair<std::string, std::string> codes[] = {
        {"%0D", " "}, {"%0A", " "}, {"%22", "\""}, {"%25", "%"}};
    std::string text;
    for (size_t i = 0; i < reason.size();) {
        bool decoded = false;
        for (const auto& [code, byte] : codes) {
            if (reason.compare(i, code.size(), code) == 0) {
                text += byte;
                i += code.size();
                decoded = true;
                break;
            }
        }
        if (!decoded) text += reason[i++];
    }
    return text;
}

TEST(RunLogLine, EachRunLeavesOneLineWithItsOutcome) {
    const std::string run = R"(card="8800123" last_id="1000" )";
    const struct {
        const char* name;
        std::string reply;
        bool refused;
        std::string moreSettings;
        std::string line;  // the line's fields up to the reason; empty: no log
    } cases[] = {
        {"records", kRecordsReply, false, "",
         run + R"(outcome="records" count=2 total="500" con="ok" amt="    500" exit=0)"},
        {"no records", "HTTP/1.1 200 OK\r\n\r\n<r><l/></r>", false, "",
         run + R"(outcome="no records" con="ok" amt="0" exit=0)"},
        {"refused", "", true, "", run + R"(outcome="failure" con="no" amt="0" exit=0)"},
        {"not XML", "HTTP/1.1 200 OK\r\n\r\n<html><p>item<br></html>", false, "",
         run + R"(outcome="failure" con="no" amt="0" exit=0)"},
        {"turned off", kRecordsReply, false, "RPCLOG=0\r\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server({.reply = c.reply});
        const unsigned short port =
            c.refused ? LoopbackServer({.reply = ""}).port() : server.port();
        TempFolder folder;
        folder.write("FormSaveCard.ini", settingsFor(port, c.moreSettings));
        const std::string program = installProgram(folder.path());
        const auto before =
            std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
        const RunningProgram running = startProgram(program, kArguments, kOptions);
        const ProgramResult result = waitProgram(running, 400s);
        const auto after = std::chrono::system_clock::now();
        EXPECT_TRUE(result.finished) << c.name;
        if (!result.finished) continue;
        EXPECT_EQ(result.exitCode, 0) << c.name << result.errors;
        EXPECT_EQ(folder.read("END.TXT"), "") << c.name;
        if (c.line.empty()) {
            EXPECT_FALSE(folder.exists("corvane.log")) << c.name;
            continue;
        }
        const std::vector<RunLogLine> lines = runLogLines(folder);
        EXPECT_EQ(lines.size(), 1u) << c.name;
        if (lines.size() != 1u) continue;
        const RunLogLine& line = lines[0];
        EXPECT_TRUE(line.fields.starts_with(c.line)) << c.name << ": " << line.fields;
        // The server the run asked, as the settings name it.
        EXPECT_EQ(line.server, R"(host="127.0.0.1" port=)" + std::to_string(port) + " tls=0")
            << c.name;
        // Where the run failed, the reason is the one standard error gives.
        EXPECT_EQ(loggedReason(line.fields), reportIn(result.errors)) << c.name << result.errors;
        EXPECT_EQ(line.fields.find(" reason=") != std::string::npos,
                  c.line.find("failure") != std::string::npos)
            << c.name;
        EXPECT_TRUE(line.time.ends_with(kOffset)) << c.name << ": " << line.time;
        const auto instant = instantOf(line.time);
        EXPECT_TRUE(instant >= before && instant <= after) << c.name << ": " << line.time;
        // Wine's process ids are its own.
        if (!underWine()) {
            EXPECT_EQ(line.processId, static_cast<unsigned long>(running.pid)) << c.name;
        }
        // The PIN, in no form.
        EXPECT_EQ(folder.read("corvane.log").find(kPin), std::string::npos) << c.name;
    }
}

TEST(RunLogLine, ALogThatWouldPassItsBoundIsStartedAnew) {
    const struct {
        const char* name;
        size_t size;  // of the log before the run
        bool renamed;
        bool oldLogAFolder = false;
    } cases[] = {
        {"would pass the bound", kLimit - 100, true},
        {"stays within the bound", kLimit - 1000, false},
        // The rename fails: the line stays in corvane.log, and standard error names the rename.
        {"corvane.log.1 a folder", kLimit - 100, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server({.reply = kRecordsReply});
        TempFolder folder;
        folder.write("FormSaveCard.ini", settingsFor(server.port()));
        const std::string earlier = std::string(c.size - 2, 'x') + "\r\n";
        folder.write("corvane.log", earlier);
        if (c.oldLogAFolder) {
            fs::create_directory(folder.file("corvane.log.1"));
        } else {
            folder.write("corvane.log.1", "an older log\r\n");
        }
        const ProgramResult result =
            runProgram(installProgram(folder.path()), kArguments, 400s, kOptions);
        EXPECT_TRUE(result.finished) << c.name;
        if (!result.finished) continue;
        EXPECT_EQ(result.exitCode, 0) << c.name << result.errors;
        EXPECT_EQ(folder.read("corvane.ini"), kOk) << c.name;
        EXPECT_EQ(folder.read("END.TXT"), "") << c.name;
        const std::string log = folder.read("corvane.log");
        if (c.renamed) {
            EXPECT_EQ(folder.read("corvane.log.1"), earlier) << c.name;
            EXPECT_EQ(runLogLines(folder).size(), 1u) << c.name;
        } else {
            if (!c.oldLogAFolder) {
                EXPECT_EQ(folder.read("corvane.log.1"), "an older log\r\n") << c.name;
            }
            EXPECT_TRUE(log.starts_with(earlier)) << c.name;
            EXPECT_EQ(log.find("\r\n", earlier.size()), log.size() - 2) << c.name;
        }
        // Corvane.exe names the folder as Windows spells it.
        EXPECT_EQ(
            result.errors.find("corvane.log.1\" (the line stays in it). ") != std::string::npos,
            c.oldLogAFolder)
            << c.name << result.errors;
        EXPECT_EQ(result.errors.find("Corvane: Cannot rename the log \"") != std::string::npos,
                  c.oldLogAFolder)
            << c.name << result.errors;
        EXPECT_LE(log.size(), c.oldLogAFolder ? 2 * kLimit : kLimit) << c.name;
    }
}

// A full disk cuts a run's line short; the next run's line, once there is room, starts on a line
// of its own. The folder is a small file system of its own, the program a link in it.
TEST(RunLogLine, ALineCutByAFullDiskIsNotContinued) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a file system takes the superuser";
    // The full disk fails the run's result files too: with a display, Corvane.exe shows that in
    // a box that waits for a person. The Windows tests run this case without one.
    if (underWine() && std::getenv("DISPLAY") != nullptr)
        GTEST_SKIP() << "Corvane.exe with a display waits for a person to answer the failure";
    constexpr size_t kPage = 4096;
    // The bytes of the line that fit in the log's last page of the full file system.
    for (const size_t room : {1, 60, 150}) {
        SCOPED_TRACE(testing::Message() << "room for " << room << " bytes");
        TempFolder installed;
        const std::string program = installProgram(installed.path());
        TempFolder folder;
        // Taken away however the case ends, a failed assertion's early return included.
        const SmallDisk disk(folder.path());
        if (!disk.failure().empty()) GTEST_SKIP() << "no tmpfs here: " << disk.failure();
        LoopbackServer server({.reply = kRecordsReply});
        folder.write("FormSaveCard.ini", settingsFor(server.port()));
        fs::create_symlink(program, folder.file("Corvane"));
        const std::string earlier = std::string(kPage - room - 2, 'x') + "\r\n";
        folder.write("corvane.log", earlier);
        // Every other page taken.
        {
            std::ofstream filler(folder.file("filler"), std::ios::binary);
            const std::string page(kPage, 'f');
            while (filler.write(page.data(), page.size())) {
            }
        }
        const ProgramResult cut = runProgram(folder.file("Corvane"), kArguments, 400s, kOptions);
        EXPECT_TRUE(cut.finished) << room;
        if (!cut.finished) continue;
        const std::string cutLog = folder.read("corvane.log");
        fs::remove(folder.file("filler"));
        const ProgramResult next = runProgram(folder.file("Corvane"), kArguments, 400s, kOptions);
        EXPECT_TRUE(next.finished) << room;
        if (!next.finished) continue;
        EXPECT_EQ(next.exitCode, 0) << room << next.errors;
        const std::string log = folder.read("corvane.log");
        // The cut line stays as it was, on a line of its own; the next run's line is whole.
        EXPECT_EQ(cutLog.size(), kPage) << room;
        if (cutLog.size() != kPage) continue;
        EXPECT_TRUE(log.starts_with(cutLog + "\r\n")) << room;
        if (!log.starts_with(cutLog + "\r\n")) continue;
        TempFolder rest;
        rest.write("corvane.log", log.substr(cutLog.size() + 2));
        const std::vector<RunLogLine> lines = runLogLines(rest);
        EXPECT_EQ(lines.size(), 1u) << room;
        if (lines.size() != 1u) continue;
        EXPECT_TRUE(
            lines[0].fields.starts_with(R"(card="8800123" last_id="1000" outcome="records")"))
            << lines[0].fields;
    }
}

TEST(RunLogLine, ALogThatCannotBeWrittenChangesNothingElse) {
    TempFolder outside;
    outside.write("target", "another program's file\r\n");
    const struct {
        const char* name;
        std::function<void(const TempFolder&)> prepare;
        // Wine, run by the superuser as the tests run it, writes a read-only file all the same (the
        // Linux build refuses it even to the superuser, as Windows does), and follows links as
        // the system does: those cases are for the Linux build alone.
        bool posixOnly;
    } cases[] = {
        {"a folder named corvane.log",
         [](const TempFolder& folder) { fs::create_directory(folder.file("corvane.log")); }, false},
        {"a read-only log",
         [](const TempFolder& folder) {
             folder.write("corvane.log", "an earlier line\r\n");
             makeReadOnly(folder.file("corvane.log"));
         },
         true},
        {"a link to a file outside",
         [&](const TempFolder& folder) {
             fs::create_symlink(outside.file("target"), folder.file("corvane.log"));
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.posixOnly && underWine()) continue;
        LoopbackServer server({.reply = kRecordsReply});
        TempFolder folder;
        folder.write("FormSaveCard.ini", settingsFor(server.port()));
        const std::string program = installProgram(folder.path());
        c.prepare(folder);
        std::vector<std::string> names = folder.names();
        const std::string log =
            fs::is_directory(folder.file("corvane.log")) ? "" : folder.read("corvane.log");
        const ProgramResult result = runProgram(program, kArguments, 400s, kOptions);
        EXPECT_TRUE(result.finished) << c.name;
        if (!result.finished) continue;
        EXPECT_EQ(result.exitCode, 0) << c.name << result.errors;
        EXPECT_NE(result.errors.find("Cannot write the log \""), std::string::npos)
            << c.name << result.errors;
        EXPECT_NE(result.errors.find("corvane.log\". "), std::string::npos)
            << c.name << result.errors;
        EXPECT_EQ(folder.read("corvane.ini"), kOk) << c.name;
        EXPECT_EQ(folder.read("usecard.ini"), kOk) << c.name;
        EXPECT_EQ(folder.read("END.TXT"), "") << c.name;
        for (const char* added : {"END.TXT", "corvane.ini", "url.txt", "usecard.ini"})
            names.push_back(added);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(folder.names(), names) << c.name;
        if (!fs::is_directory(folder.file("corvane.log"))) {
            EXPECT_EQ(folder.read("corvane.log"), log) << c.name;
        }
        EXPECT_EQ(outside.read("target"), "another program's file\r\n") << c.name;
    }
}

}  // namespace
