// The integrators' page (packaging/INTEGRATORS.txt) against the program: each reason its
// troubleshooting list shows is made of the program's own texts, and every file a run creates in
// its folder is in its list of files.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "CorvaneVersion.h"
#include "FolderWatch.h"
#include "LoopbackServer.h"
#include "ProgramRun.h"
#include "RunSettings.h"
#include "TempFolder.h"
#include "query/SocketConnection.h"
#include "run/CorvaneRun.h"
#include "run/RunFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> pageLines() {
    std::istringstream page(fileText(CORVANE_SOURCE_DIR "/packaging/INTEGRATORS.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(page, line);) lines.push_back(line);
    return lines;
}

// The lines of the page's section under the title, up to the next title (a line underlined with
// dashes).
std::vector<std::string> section(const std::string& title) {
    const std::vector<std::string> lines = pageLines();
    std::vector<std::string> body;
    bool inside = false;
    for (size_t at = 0; at + 1 < lines.size(); ++at) {
        const bool heading = lines[at + 1].starts_with("---");
        if (heading) inside = lines[at] == title;
        if (inside && !heading && !lines[at].starts_with("---")) body.push_back(lines[at]);
    }
    if (inside) body.push_back(lines.back());
    return body;
}

// The entries of a list in the page: lines that start with two blanks, up to two blanks more.
std::vector<std::string> entries(const std::string& title) {
    std::vector<std::string> found;
    for (const std::string& line : section(title)) {
        if (!line.starts_with("  ") || line.size() < 3 || line[2] == ' ' || line[2] == '(') {
            continue;
        }
        found.push_back(line.substr(2, line.find("  ", 2) - 2));
    }
    return found;
}

// The contents of the string literals in the program's source.
std::vector<std::string> sourceLiterals() {
    std::vector<std::string> literals;
    for (const auto& entry : fs::recursive_directory_iterator(CORVANE_SOURCE_DIR "/src")) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        const std::string text = fileText(entry.path());
        for (size_t at = 0; at < text.size(); ++at) {
            if (text.compare(at, 2, "//") == 0) {
                at = text.find('\n', at);
            } else if (text.compare(at, 2, "/*") == 0) {
                at = text.find("*/", at) + 1;
            } else if (text[at] == '\'' &&
                       (at == 0 || !std::isalnum(static_cast<unsigned char>(text[at - 1])))) {
                // A character literal; a quote after a digit separates digits.
                at = text.find('\'', at + (text[at + 1] == '\\' ? 3 : 2));
            } else if (text[at] == '"') {
                std::string literal;
                for (++at; at < text.size() && text[at] != '"'; ++at) {
                    if (text[at] == '\\') ++at;
                    literal += text[at];
                }
                literals.push_back(literal);
            }
            if (at == std::string::npos) break;
        }
    }
    return literals;
}

// Whether the text is the program's: made of pieces of its string literals, in the order they
// are joined with values between them (a literal's end, then the next literal's start).
bool madeOfLiterals(const std::string& text, const std::vector<std::string>& literals) {
    // reached[i]: text[0, i) is made of literals, the last one ending there.
    std::vector<bool> reached(text.size() + 1, false);
    reached[0] = true;
    for (size_t from = 0; from < text.size(); ++from) {
        if (!reached[from]) continue;
        for (const std::string& literal : literals) {
            // The first piece may start inside a literal; every later one starts a literal.
            for (size_t start = 0; start < (from == 0 ? literal.size() : 1); ++start) {
                const size_t length = std::min(literal.size() - start, text.size() - from);
                if (length == 0 || text.compare(from, length, literal, start, length) != 0) {
                    continue;
                }
                // A piece that ends the text may stop inside its literal; others end theirs.
                if (from + length == text.size() || start + length == literal.size()) {
                    reached[from + length] = true;
                }
            }
        }
    }
    return reached[text.size()];
}

// Words the page's examples show that are not the program's: Windows' English texts and the XML
// parser's.
const char* const kOthersTexts[] = {
    "No connection could be made because the target machine actively refused it.",
    "File not found",
    "Start tag expected, '<' not found",
};

// Each reason the page shows, with its variable parts (FOLDER, NAME, REASON, numbers, quoted
// values) taken out, is made of the program's texts: a reason reworded in the program, or in the
// page, fails here.
TEST(IntegratorsPage, EveryReasonIsTheProgramsText) {
    const std::vector<std::string> literals = sourceLiterals();
    ASSERT_GT(literals.size(), 100u);
    const std::vector<std::string> reasons = entries("Troubleshooting");
    ASSERT_GT(reasons.size(), 20u);
    const std::regex variable(R"([A-Z][A-Z0-9_]{2,}|\d+|'[^']*'|"[^"]*")");
    for (std::string reason : reasons) {
        for (const char* others : kOthersTexts) {
            if (const size_t at = reason.find(others); at != std::string::npos) {
                reason.replace(at, std::string_view(others).size(), "REASON");
            }
        }
        std::sregex_token_iterator piece(reason.begin(), reason.end(), variable, -1);
        for (; piece != std::sregex_token_iterator(); ++piece) {
            std::string text = *piece;
            // The page writes a Windows path with a backslash where the program joins a folder.
            if (text.starts_with("\\")) text.erase(0, 1);
            if (text.find_first_not_of(" .") == std::string::npos) continue;
            EXPECT_TRUE(madeOfLiterals(text, literals))
                << '"' << text << "\" of \"" << reason << "\" is not the program's text";
        }
    }
    // The check can fail: a text the program never writes is not taken for its own.
    EXPECT_FALSE(madeOfLiterals("Cannot hold the lane", literals));
}

// The reading's limit cannot be waited out in a test; the page states the program's own value,
// in the reason a run past it reports and where the longest run is added up.
TEST(IntegratorsPage, StatesTheProgramsReadingLimit) {
    const std::string page = fileText(CORVANE_SOURCE_DIR "/packaging/INTEGRATORS.txt");
    const std::string limit = std::to_string(kReadingTimeLimit.count()) + " s";
    EXPECT_NE(page.find("query failed: reading took longer than " + limit), std::string::npos);
    EXPECT_NE(page.find("reading " + limit), std::string::npos);
}

// The transfer's limits cannot be waited out in a test either (the client's tests prove each one
// set small): the pages state the program's own values, the name lookup and TLS's handshake
// counted within the time to connect.
TEST(IntegratorsPage, StatesTheProgramsTransferLimits) {
    const auto seconds = [](std::chrono::milliseconds limit) {
        return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) +
               " s";
    };
    const auto folded = [](const std::string& text) {
        return std::regex_replace(text, std::regex("\\s+"), " ");
    };
    const TransferLimits& limits = kTransferLimits;
    EXPECT_EQ(limits.lookup, limits.connect);
    EXPECT_EQ(limits.handshake, limits.connect);
    const std::string page = folded(fileText(CORVANE_SOURCE_DIR "/packaging/INTEGRATORS.txt"));
    EXPECT_NE(page.find("at most " + seconds(limits.whole) +
                        " for the transfer, the name lookup and the connection (at most " +
                        seconds(limits.connect) + ") included, and at most " +
                        seconds(limits.idle) + " without a byte"),
              std::string::npos);
    const std::string readme = folded(fileText(CORVANE_SOURCE_DIR "/README.md"));
    EXPECT_NE(readme.find(seconds(limits.connect) +
                          " to connect (the name lookup and a TLS handshake included), " +
                          seconds(limits.idle) + " without a byte, " + seconds(limits.whole) +
                          " a transfer"),
              std::string::npos);
}

// Nor can the wait for an earlier run (the run's folder test proves it set small): the pages
// state the program's own value, in the report of a run that waited in vain too.
TEST(IntegratorsPage, StatesTheProgramsFolderWait) {
    const std::string wait = std::to_string(kRunWait.count()) + " s";
    const std::string page = fileText(CORVANE_SOURCE_DIR "/packaging/INTEGRATORS.txt");
    EXPECT_NE(page.find("Cannot hold the folder FOLDER for this run within " + wait),
              std::string::npos);
    EXPECT_NE(page.find(wait + " waiting for an earlier run in the same folder"),
              std::string::npos);
    const std::string readme = fileText(CORVANE_SOURCE_DIR "/README.md");
    EXPECT_NE(readme.find(wait + " for an earlier run in the same folder"), std::string::npos);
}

// The names a file list entry stands for, as patterns: "<pid>" and "<n>" are numbers.
std::vector<std::regex> listedFiles() {
    std::vector<std::regex> patterns;
    for (const std::string& entry : entries("Files in the program's folder")) {
        std::istringstream names(entry);
        for (std::string name; std::getline(names, name, ',');) {
            name.erase(0, name.find_first_not_of(' '));
            const std::string escaped = std::regex_replace(name, std::regex(R"([.])"), R"(\.)");
            patterns.emplace_back(std::regex_replace(escaped, std::regex("<[a-z]+>"), "[0-9]+"));
        }
    }
    return patterns;
}

// Runs with records, without, with a failed transfer, and one that takes the log past its size:
// whatever they create, for a moment or for good, the page lists.
TEST(IntegratorsPage, EveryFileARunMakesIsListed) {
    const std::vector<std::regex> listed = listedFiles();
    ASSERT_GT(listed.size(), 8u);
    LoopbackServer server({.reply = kRecordsReply});
    LoopbackServer empty({.reply = "HTTP/1.1 200 OK\r\n\r\n<r><l/></r>"});
    TempFolder folder;
    const std::string program = installProgram(folder.path());
    // A log at its size: the next line renames it.
    folder.write("corvane.log", std::string(1024 * 1024 - 10, 'x') + "\r\n");
    FolderWatch watch(folder.path());
    ASSERT_TRUE(watch.watching());
    for (const unsigned short port :
         {server.port(), empty.port(), static_cast<unsigned short>(1)}) {
        SCOPED_TRACE(testing::Message() << "port " << port);
        folder.write("FormSaveCard.ini", settingsFor(port));
        const ProgramResult run =
            runProgram(program, {"8800123", "0", "1"}, std::chrono::seconds(60), kOffscreen);
        EXPECT_EQ(run.exitCode, 0) << run.errors;
    }
    std::set<std::string> made = watch.namesMade();
    made.erase("FormSaveCard.ini");  // the test's own
    for (const char* name : {"corvane.log.1", "temp.adpheadlines.xml", "END.TXT"}) {
        EXPECT_TRUE(made.contains(name)) << name << " was never made";
    }
    for (const std::string& name : made) {
        const bool found =
            std::any_of(listed.begin(), listed.end(),
                        [&](const std::regex& pattern) { return std::regex_match(name, pattern); });
        EXPECT_TRUE(found) << name << " is not in the page's list of files";
    }
}

// Every key the program reads from [SET] of its settings file is in the page's table of
// settings, and the table holds no other.
TEST(IntegratorsPage, TheSettingsTableHoldsEverySetting) {
    std::set<std::string> read;
    const std::regex key(R"re(ReadString\("SET", "([A-Z]+)")re");
    for (const auto& entry : fs::recursive_directory_iterator(CORVANE_SOURCE_DIR "/src")) {
        if (!entry.is_regular_file()) continue;
        const std::string text = fileText(entry.path());
        for (std::sregex_iterator found(text.begin(), text.end(), key);
             found != std::sregex_iterator(); ++found) {
            read.insert((*found)[1].str());
        }
    }
    ASSERT_GE(read.size(), 6u);
    std::set<std::string> listed;
    for (const std::string& entry : entries("Settings in FormSaveCard.ini")) {
        listed.insert(entry.substr(0, entry.find(' ')));
    }
    EXPECT_EQ(listed, read);
}

// Above the first section: the version the page describes, what the tool does, and then the rule
// every caller must know before anything else.
TEST(IntegratorsPage, OneCallerPerFolderComesFirst) {
    std::string top;
    const std::vector<std::string> lines = pageLines();
    // After the title, its underline and a blank line.
    for (size_t at = 3; at + 1 < lines.size() && !lines[at + 1].starts_with("---"); ++at) {
        top += lines[at] + "\n";
    }
    EXPECT_TRUE(top.starts_with("This page describes Corvane.exe " CORVANE_VERSION)) << top;
    const size_t does = top.find("\n\nCorvane.exe asks the membership server");
    const size_t rule = top.find("\n\nOne caller per folder.");
    EXPECT_NE(does, std::string::npos) << top;
    EXPECT_NE(rule, std::string::npos) << top;
    EXPECT_LT(does, rule) << top;
    EXPECT_NE(top.find("compare card_no", rule), std::string::npos) << top;
}

// The sections in the order an integrator works: the contract (the command line, the request,
// the reply, the result files, END.TXT and the exit code), the ways to call it, the settings, the
// log, troubleshooting, installing, signing.
TEST(IntegratorsPage, SectionsComeInTheOrderAnIntegratorWorks) {
    std::vector<std::string> titles;
    const std::vector<std::string> lines = pageLines();
    for (size_t at = 0; at + 1 < lines.size(); ++at) {
        if (lines[at + 1].starts_with("---")) titles.push_back(lines[at]);
    }
    const std::vector<std::string> order = {
        "The command line",
        "The request",
        "The reply",
        "The result files",
        "END.TXT and the exit code",
        "The sample caller",
        "A batch file",
        "Settings in FormSaveCard.ini",
        "The run log",
        "Troubleshooting",
        "Installing and upgrading",
        "The program is not signed",
    };
    size_t from = 0;
    for (const std::string& title : order) {
        const auto found = std::find(titles.begin() + from, titles.end(), title);
        EXPECT_NE(found, titles.end()) << title << " is missing or out of order";
        if (found != titles.end()) from = found - titles.begin();
    }
}

// Every line fits a window of 100 characters.
TEST(IntegratorsPage, LinesAreAtMostOneHundredCharacters) {
    const std::vector<std::string> lines = pageLines();
    ASSERT_GT(lines.size(), 300u);
    for (size_t at = 0; at < lines.size(); ++at) {
        EXPECT_LE(lines[at].size(), 100u) << "line " << at + 1 << ": " << lines[at];
    }
}

// The page's batch file, as an integrator copies it beside Corvane.exe, run by Wine's cmd: it
// hands back con and amt with the exit code it promises, for a run with records and for a failed
// transfer, with an earlier END.TXT or none, and never hangs at an END.TXT it cannot remove (a
// folder of that name, a read-only file): it starts nothing then.
TEST(IntegratorsPage, TheBatchFileHandsBackTheResult) {
    if (!underWine()) GTEST_SKIP() << "a batch file, run by Wine's cmd";
    std::string batch;
    for (const std::string& line : section("A batch file")) {
        if (line.starts_with("    @echo off") || !batch.empty()) {
            if (!line.starts_with("    ")) break;
            batch += line.substr(4) + "\r\n";
        }
    }
    ASSERT_NE(batch.find("start \"\" /wait"), std::string::npos) << batch;
    // The start line without its empty title takes the quoted path for one: nothing runs.
    const std::string titled = "start \"\" /wait";
    std::string untitled = batch;
    untitled.replace(untitled.find(titled), titled.size(), "start /wait");
    enum class EndTxt { Earlier, Missing, Folder, ReadOnly };
    const struct {
        const char* name;
        const std::string& file;
        EndTxt before;
        bool refused;
        int exitCode;
        std::string printed;
    } cases[] = {
        {"records", batch, EndTxt::Earlier, false, 0, "con=ok amt=    500\r\n"},
        {"no END.TXT before", batch, EndTxt::Missing, false, 0, "con=ok amt=    500\r\n"},
        {"a failed transfer", batch, EndTxt::Earlier, true, 1, "con=no amt=0\r\n"},
        {"an END.TXT folder", batch, EndTxt::Folder, false, 3, ""},
        {"a read-only END.TXT", batch, EndTxt::ReadOnly, false, 3, ""},
        {"start without a title", untitled, EndTxt::Earlier, false, 2, ""},  // start's own words
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server({.reply = kRecordsReply});
        TempFolder folder;
        folder.write("FormSaveCard.ini", settingsFor(c.refused ? 1 : server.port()));
        installProgram(folder.path());
        folder.write("lane.bat", c.file);
        if (c.before == EndTxt::Folder) fs::create_directory(folder.file("END.TXT"));
        if (c.before == EndTxt::Earlier || c.before == EndTxt::ReadOnly) {
            folder.write("END.TXT", "");
        }
        if (c.before == EndTxt::ReadOnly) makeReadOnly(folder.file("END.TXT"));
        std::string windowsPath = "Z:" + folder.file("lane.bat");
        std::replace(windowsPath.begin(), windowsPath.end(), '/', '\\');
        const ProgramResult result =
            runProgram("cmd", {"/c", windowsPath, "8800123", "1000", "4321"}, 120s);
        // A prompt that nobody answers would keep it to the end of that wait.
        EXPECT_TRUE(result.finished) << result.output.substr(0, 2000) << result.errors;
        if (!result.finished) continue;
        EXPECT_EQ(result.exitCode, c.exitCode) << result.output << result.errors;
        // Where Corvane.exe did not run, start says why on the batch file's output.
        if (c.exitCode != 2) {
            EXPECT_EQ(result.output, c.printed) << result.errors;
        }
        EXPECT_EQ(folder.exists("url.txt"), c.exitCode < 2);
        // Written by this run; else removed by the batch file before start, or never removable.
        EXPECT_EQ(folder.exists("END.TXT"), c.exitCode != 2);
    }
}

// Whether a shell command ended with 0, its output kept out of the test's.
bool succeeded(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Signed as the page shows it (osslsigncode; without the time stamp, which needs the network)
// with a code-signing certificate of the integrator's own, Corvane.exe carries a signature that
// verifies against that certificate and runs as before.
TEST(IntegratorsPage, ASignedProgramRunsAsBefore) {
    if (!underWine()) GTEST_SKIP() << "Corvane.exe under Wine";
    std::string command;
    // The command as the page shows it, its lines joined where they end in a backslash.
    for (const std::string& line : section("The program is not signed")) {
        if (line.starts_with("    osslsigncode sign ") || command.ends_with("\\")) {
            if (!command.empty()) command.pop_back();
            command += line.substr(line.find_first_not_of(' '));
        }
    }
    ASSERT_FALSE(command.empty()) << "no osslsigncode command in the page";
    command = std::regex_replace(command, std::regex(" -ts [^ ]+"), "");
    command = std::regex_replace(command, std::regex("PASSWORD"), "secret");
    TempFolder keys, folder;
    const std::string at = "cd " + keys.path() + " && ";
    ASSERT_TRUE(succeeded(at + "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -keyout key.pem "
                               "-out cert.pem -subj '/CN=Shop code signing' "
                               "-addext extendedKeyUsage=codeSigning"));
    ASSERT_TRUE(succeeded(at + "openssl pkcs12 -export -in cert.pem -inkey key.pem "
                               "-out company.pfx -passout pass:secret"));
    fs::copy_file(std::getenv("CORVANE_TEST_PROGRAM"), keys.file("Corvane.exe"));
    ASSERT_TRUE(succeeded(at + command)) << command;
    ASSERT_FALSE(succeeded(at + "osslsigncode verify -CAfile cert.pem -in Corvane.exe"));
    ASSERT_TRUE(succeeded(at + "osslsigncode verify -CAfile cert.pem -in Corvane-signed.exe"));

    LoopbackServer server({.reply = kRecordsReply});
    folder.write("FormSaveCard.ini", settingsFor(server.port()));
    const std::string program = installProgram(folder.path());
    fs::copy_file(keys.file("Corvane-signed.exe"), program, fs::copy_options::overwrite_existing);
    const ProgramResult result = runProgram(program, {"8800123", "1000", "4321"});
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(folder.read("END.TXT"), "");
    EXPECT_EQ(folder.read("corvane.ini"),
              "[result]\r\ncard_no=8800123\r\namt=    500\r\ncon=ok\r\nnote=\r\n");
}

}  // namespace
