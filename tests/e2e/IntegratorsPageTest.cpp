// The integrators' page (packaging/INTEGRATORS.txt) against the program: each reason its
// troubleshooting list shows is made of the program's own texts, and every file a run creates in
// its folder is in its list of files.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "FolderWatch.h"
#include "LoopbackServer.h"
#include "ProgramRun.h"
#include "RunSettings.h"
#include "TempFolder.h"
#include "run/CorvaneRun.h"

namespace {

namespace fs = std::filesystem;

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

}  // namespace
