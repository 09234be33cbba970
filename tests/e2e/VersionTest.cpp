// One version wherever people look: the one the build gives (the project's VERSION) is the one
// Corvane.exe's version resource carries, the one a run's log line names and the one at the top
// of the integrators' page.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "CorvaneVersion.h"
#include "LoopbackServer.h"
#include "ProgramRun.h"
#include "RunLogLines.h"
#include "RunSettings.h"
#include "TempFolder.h"

namespace {

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::uint32_t word32(const std::string& bytes, size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

std::string utf16(std::string_view ascii) {
    std::string text;
    for (const char c : ascii) text += {c, '\0'};
    return text;
}

// What a program's version resource holds, read as Windows' Properties dialog shows it.
struct VersionResource {
    std::string fileVersion, productVersion;  // the fixed part's numbers, "a.b.c.d"
    std::string fileVersionText, productVersionText;
};

// The fixed part follows its signature 0xFEEF04BD; a string value follows its key and the
// padding to the next 32-bit boundary (the resource's blocks are so aligned in the file).
std::optional<VersionResource> versionResource(const std::string& program) {
    const std::string bytes = fileBytes(program);
    if (!bytes.starts_with("MZ")) return std::nullopt;
    const size_t fixed = bytes.find(utf16("VS_VERSION_INFO") + std::string(2, '\0'));
    if (fixed == std::string::npos) return std::nullopt;
    const size_t signature = bytes.find("\xBD\x04\xEF\xFE", fixed);
    if (signature == std::string::npos || signature + 24 > bytes.size()) return std::nullopt;
    const auto numbers = [&](size_t at) {
        const std::uint32_t high = word32(bytes, at), low = word32(bytes, at + 4);
        return std::to_string(high >> 16) + "." + std::to_string(high & 0xFFFF) + "." +
               std::to_string(low >> 16) + "." + std::to_string(low & 0xFFFF);
    };
    const auto text = [&](std::string_view key) {
        size_t at = bytes.find(utf16(key) + std::string(2, '\0'), signature);
        if (at == std::string::npos) return std::string();
        at = (at + 2 * key.size() + 2 + 3) / 4 * 4;
        std::string value;
        for (; at + 1 < bytes.size() && (bytes[at] != '\0' || bytes[at + 1] != '\0'); at += 2) {
            value += bytes[at];
        }
        return value;
    };
    return VersionResource{numbers(signature + 8), numbers(signature + 16), text("FileVersion"),
                           text("ProductVersion")};
}

// The exe's Properties show the build's version, in its numbers and in its texts.
TEST(Version, TheProgramsVersionResourceIsTheBuilds) {
    const char* program = std::getenv("CORVANE_TEST_PROGRAM");
    if (!underWine() || program == nullptr) GTEST_SKIP() << "Corvane.exe's version resource";
    const std::optional<VersionResource> resource = versionResource(program);
    ASSERT_TRUE(resource) << program << " holds no version resource";
    EXPECT_EQ(resource->fileVersion, CORVANE_VERSION ".0");
    EXPECT_EQ(resource->productVersion, CORVANE_VERSION ".0");
    EXPECT_EQ(resource->fileVersionText, CORVANE_VERSION);
    EXPECT_EQ(resource->productVersionText, CORVANE_VERSION);
}

// A run's log line names the version of the program that wrote it (the lines' reader checks it
// against the build's in every test that reads a log; here it is read back once on purpose).
TEST(Version, ARunsLogLineNamesIt) {
    LoopbackServer server({.reply = kRecordsReply});
    TempFolder folder;
    folder.write("FormSaveCard.ini", settingsFor(server.port()));
    const std::string program = installProgram(folder.path());
    const ProgramResult run = runProgram(program, {"8800123", "1000", "4321"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_NE(folder.read("corvane.log").find(" version=\"" CORVANE_VERSION "\" "),
              std::string::npos)
        << folder.read("corvane.log");
    const std::vector<RunLogLine> lines = runLogLines(folder);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].version, CORVANE_VERSION);
}

// The page says at its top which version it describes.
TEST(Version, TheIntegratorsPageDescribesIt) {
    std::istringstream page(fileBytes(CORVANE_SOURCE_DIR "/packaging/INTEGRATORS.txt"));
    std::string title;
    std::getline(page, title);
    EXPECT_TRUE(title.starts_with("Corvane " CORVANE_VERSION " for Windows")) << title;
    std::string line, top;
    for (int i = 0; i < 5 && std::getline(page, line); ++i) top += line + " ";
    EXPECT_NE(top.find("version=\"" CORVANE_VERSION "\""), std::string::npos) << top;
}

}  // namespace
