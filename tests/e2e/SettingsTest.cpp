// FormSaveCard.ini that gives a setting guarding the PIN or the till twice, against the real
// program: values that contradict each other (a second [SET] section in any case, a second line of
// the key) refuse the run before it connects, so a plain server never sees the PIN; values that
// agree change nothing. A settings file that is there but cannot be read refuses the run too.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "HeldFile.h"
#include "LoopbackServer.h"
#include "ProgramRun.h"
#include "RunLogLines.h"
#include "RunSettings.h"
#include "TempFolder.h"
#include "TestCertificates.h"
#include "TlsLoopbackServer.h"

namespace {

using namespace std::chrono_literals;

const std::vector<std::string> kArguments = {"8800123", "1001", "4321"};
// Two records of 200 and 300, framed by their length: a TLS peer's close without its closing
// alert ends no reply under Wine's Schannel.
const std::string kBody =
    "<r><l><item><ADD_CASH>200</ADD_CASH></item><item><ADD_CASH>300</ADD_CASH></item></l></r>";
const std::string kReply =
    "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kBody.size()) + "\r\n\r\n" + kBody;
const std::string kRecords = "[result]\r\ncard_no=8800123\r\namt=    500\r\ncon=ok\r\nnote=\r\n";

// The folder's settings for the port with the lines after them, and the test CA as shop-ca.pem
// and other-ca.pem; then the run, which must end with END.TXT and exit code 0.
ProgramResult runWith(const TempFolder& folder, unsigned short port, const std::string& lines) {
    folder.write("FormSaveCard.ini", settingsFor(port, lines));
    for (const char* name : {"shop-ca.pem", "other-ca.pem"}) {
        std::filesystem::copy_file(testCertificates().caFile, folder.file(name));
    }
    const ProgramResult result = runProgram(installProgram(folder.path()), kArguments, 180s);
    EXPECT_TRUE(result.finished) << "the run did not end";
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(folder.read("END.TXT"), "");
    return result;
}

// The lines an administrator pastes at the end of a file that has its own [SET] section.
const std::string kPastedBlock =
    "\r\n[SET]\r\nRPCHOST=127.0.0.1\r\nRPCTLS=1\r\nRPCCAFILE=shop-ca.pem\r\n";

TEST(DuplicateSettings, ContradictingValuesRefuseTheRunBeforeItConnects) {
    const struct {
        const char* name;
        std::string lines;  // after "[SET]" and "RPCPORT="
        std::string reason;
    } cases[] = {
        {"SecondSection", kPastedBlock,
         "FormSaveCard.ini gives RPCTLS more than once: \"\", then \"1\""},
        {"SecondSectionInLowerCase", "RPCTLS=0\r\n[set]\r\nrpctls=1\r\n",
         "FormSaveCard.ini gives RPCTLS more than once: \"0\", then \"1\""},
        {"SecondKey", "RPCTLS=0\r\nRPCTLS=1\r\n",
         "FormSaveCard.ini gives RPCTLS more than once: \"0\", then \"1\""},
        {"TwoCaFiles", "RPCTLS=1\r\nRPCCAFILE=shop-ca.pem\r\nRPCCAFILE=other-ca.pem\r\n",
         "FormSaveCard.ini gives RPCCAFILE more than once: \"shop-ca.pem\", then \"other-ca.pem\""},
        {"UnattendedAfterZero", "RPCUNATTENDED=0\r\nRPCUNATTENDED=1\r\n",
         "FormSaveCard.ini gives RPCUNATTENDED more than once: \"0\", then \"1\""},
        {"UnattendedInAPastedSection", "\r\n[SET]\r\nRPCUNATTENDED=1\r\n",
         "FormSaveCard.ini gives RPCUNATTENDED more than once: \"\", then \"1\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Plain and with the records: a run that went out would end "ok".
        LoopbackServer plain({.reply = kReply});
        TempFolder folder;
        const ProgramResult result = runWith(folder, plain.port(), c.lines);
        EXPECT_TRUE(plain.requests().empty()) << c.name << ": the PIN went out";
        EXPECT_EQ(folder.read("corvane.ini"), "[result]\r\namt=0\r\ncon=no\r\nnote=\r\n") << c.name;
        EXPECT_NE(result.errors.find("Corvane: query failed: " + c.reason), std::string::npos)
            << c.name << ": " << result.errors;
        const std::vector<RunLogLine> logged = runLogLines(folder);
        EXPECT_EQ(logged.size(), 1u) << c.name;
        if (logged.size() != 1u) continue;
        EXPECT_NE(logged[0].fields.find("outcome=\"failure\" con=\"no\" amt=\"0\" exit=0"),
                  std::string::npos)
            << c.name << ": " << logged[0].fields;
        EXPECT_NE(
            logged[0].fields.find("reason=\"query failed: " + quotedAsLogged(c.reason) + "\""),
            std::string::npos)
            << c.name << ": " << logged[0].fields;
    }
}

// Values that agree as the settings are read: the run goes as with one of them, plain or over
// TLS.
TEST(DuplicateSettings, AgreeingValuesRunAsBefore) {
    const struct {
        const char* name;
        std::string lines;
        bool tls;
    } cases[] = {
        {"OffTwice", "RPCTLS=0\r\n[set]\r\nRPCTLS=\r\n", false},
        {"OnTwice", "RPCTLS=1\r\nRPCCAFILE=shop-ca.pem\r\n" + kPastedBlock, true},
        {"OnAsReadTwice", "RPCTLS = \"1\"\r\nRPCCAFILE=shop-ca.pem\r\nrpctls=1\r\n", true},
        {"UnattendedTwice", "RPCUNATTENDED=1\r\n[SET]\r\nrpcunattended=yes\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer plain({.reply = kReply});
        TlsLoopbackServer secure(kReply, testCertificates().trusted);
        TempFolder folder;
        const ProgramResult result = runWith(folder, c.tls ? secure.port() : plain.port(), c.lines);
        EXPECT_EQ(folder.read("corvane.ini"), kRecords) << c.name << ": " << result.errors;
        EXPECT_EQ((c.tls ? secure.requests() : plain.requests()).size(), 1u) << c.name;
        EXPECT_EQ(folder.read("url.txt").rfind(c.tls ? "https://" : "http://", 0), 0u) << c.name;
    }
}

// A settings file that is there but cannot be read may have held RPCUNATTENDED=1 or RPCTLS=1: the
// run sends nothing and hands "no" over, its reason naming the file and the system's words.
TEST(UnreadableSettings, RefuseTheRunBeforeItConnects) {
    const struct {
        const char* name;
        const char* onlyOn;  // "Linux" or "Windows" (Corvane.exe under Wine); nullptr: both
        // Makes the settings file unreadable; what it gives back is kept until the run has ended.
        std::function<std::shared_ptr<HeldFile>(const TempFolder&, unsigned short port)> prepare;
    } cases[] = {
        {"a folder of its name", nullptr,
         [](const TempFolder& folder, unsigned short) {
             std::filesystem::create_directory(folder.file("FormSaveCard.ini"));
             return nullptr;
         }},
        {"denied to the till's user", "Linux",
         [](const TempFolder& folder, unsigned short port) {
             folder.write("FormSaveCard.ini", settingsFor(port, "RPCUNATTENDED=1\r\n"));
             ::chmod(folder.file("FormSaveCard.ini").c_str(), 0);
             return nullptr;
         }},
        {"held open by a program that shares nothing", "Windows",
         [](const TempFolder& folder, unsigned short port) {
             folder.write("FormSaveCard.ini", settingsFor(port, "RPCUNATTENDED=1\r\n"));
             auto held = std::make_shared<HeldFile>(folder.file("FormSaveCard.ini"),
                                                    HeldFile::Sharing::Nothing);
             EXPECT_TRUE(held->held()) << "hold_file.exe did not hold FormSaveCard.ini";
             return held;
         }},
    };
    for (const auto& c : cases) {
        if (c.onlyOn != nullptr && (std::string(c.onlyOn) == "Windows") != underWine()) continue;
        SCOPED_TRACE(c.name);
        LoopbackServer server({.reply = kReply});
        TempFolder folder;
        const std::string program = installProgram(folder.path());
        const std::shared_ptr<HeldFile> kept = c.prepare(folder, server.port());
        // A superuser reads any file: the run goes as nobody's account then, in a folder it may
        // write its result files to.
        ProgramOptions options = kOffscreen;
        if (::geteuid() == 0 && !underWine()) {
            options.user = 65534;
            ::chmod(folder.path().c_str(), 0777);
        }
        const ProgramResult result = runProgram(program, kArguments, 180s, options);
        EXPECT_TRUE(result.finished) << "the run did not end";
        EXPECT_EQ(result.exitCode, 0) << result.errors;
        EXPECT_TRUE(folder.exists("END.TXT"));
        EXPECT_TRUE(server.requests().empty()) << "the PIN went out";
        EXPECT_EQ(folder.exists("corvane.ini") ? folder.read("corvane.ini") : "(none)",
                  "[result]\r\namt=0\r\ncon=no\r\nnote=\r\n");
        const std::string refusal =
            "Cannot open file \"" + spelledByTheProgram(folder.file("FormSaveCard.ini")) + "\". ";
        const std::string head = "Corvane: query failed: " + refusal;
        const size_t reported = result.errors.find(head);
        EXPECT_NE(reported, std::string::npos) << result.errors;
        // The system's words follow.
        if (reported != std::string::npos) {
            const size_t words = reported + head.size();
            EXPECT_GT(result.errors.find(reportLineEnd(), words), words + 2) << result.errors;
        }
        const std::vector<RunLogLine> logged = runLogLines(folder);
        EXPECT_EQ(logged.size(), 1u);
        if (!logged.empty()) {
            EXPECT_NE(logged[0].fields.find("outcome=\"failure\" con=\"no\" amt=\"0\" exit=0 "
                                            "reason=\"query failed: " +
                                            quotedAsLogged(refusal)),
                      std::string::npos)
                << logged[0].fields;
        }
    }
}

}  // namespace
