/*
 * Tests splitting a text into lines, saving lists of lines, and the file helpers around them. Most
 * cases write into a temporary folder and read the raw bytes back, so line ends count too.
 * Failures are checked by their full message, which joins the path to a reason. The hard link test
 * runs three ways of writing through one loop and tells a refusal from a replacement by whether a
 * Failure is thrown.
 */
#include "files/TextList.h"
#include "text/AsciiText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "SystemTexts.h"
#include "TempFolder.h"
#include "files/Files.h"
#include "files/IniFile.h"
#include "platform/FileIo.h"
#include "text/Failure.h"

namespace {

using Lines = std::vector<std::string_view>;

// CR LF is one line end, but LF CR is two, so "a\n\rb" has an empty line in the middle. An end
// after the last line adds no empty line. A NUL ends the whole text and not just its line: in
// "ab\0c\nd" the d is lost too. The UTF-8 mark stays as part of the first line.
TEST(TextList, SplitsByTheLineRules) {
    const struct {
        std::string text;
        Lines lines;
    } cases[] = {
        {"", {}},
        {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"a\r\n", {"a"}},
        {"a\r", {"a"}},
        {"a\rb\r\r\nc", {"a", "b", "", "c"}},
        {"\r\n\r\n", {"", ""}},
        {"a\n\rb", {"a", "", "b"}},
        {std::string("ab\0c\nd", 6), {"ab"}},
        {"\xEF\xBB\xBFx\n", {"\xEF\xBB\xBFx"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        Lines lines;
        // The views point into c.text, which outlives lines.
        TextList::ForEachLine(c.text, [&](std::string_view line) { lines.push_back(line); });
        EXPECT_EQ(lines, c.lines) << c.text;
    }
}

TEST(TextList, SavesEveryLineWithCrLf) {
    TempFolder folder;
    TextList::SaveToFile(folder.file("url.txt"), {"one", "", "three"});
    EXPECT_EQ(folder.read("url.txt"), "one\r\n\r\nthree\r\n");
    // A shorter list over a longer file: bytes of the old text must not remain behind the new.
    TextList::SaveToFile(folder.file("url.txt"), {"two"});
    EXPECT_EQ(folder.read("url.txt"), "two\r\n");
    // An empty list still leaves a file, with no bytes in it.
    TextList::SaveToFile(folder.file("url.txt"), {});
    EXPECT_EQ(folder.read("url.txt"), "");
}

TEST(TextList, FailuresNameTheFileAndTheReason) {
    TempFolder folder;
    const std::string missing = folder.file("MCH_NO.TXT");
    // The inner handler checks the message and throws again, so that EXPECT_THROW sees the Failure
    // too. If nothing were thrown, the message check would be skipped, but the macro would fail
    // the test.
    EXPECT_THROW(
        try { TextList::LoadFirstLine(missing, 100); } catch (const Failure& f) {
            EXPECT_EQ(std::string(f.what()),
                      "Cannot open file \"" + missing + "\". " + noSuchFileText());
            throw;
        },
        Failure);
    // A folder that already has the name makes creating the file fail.
    std::filesystem::create_directory(folder.file("END.TXT"));
    EXPECT_THROW(
        try { TextList::SaveToFile(folder.file("END.TXT"), {}); } catch (const Failure& f) {
            EXPECT_EQ(std::string(f.what()), "Cannot create file \"" + folder.file("END.TXT") +
                                                 "\". " + folderInTheWayText());
            throw;
        },
        Failure);
}

TEST(Files, FileExistsIsFalseForAFolder) {
    TempFolder folder;
    // A file without any bytes still counts as existing.
    folder.write("a.txt", "");
    std::filesystem::create_directory(folder.file("dir"));
    EXPECT_TRUE(fileExists(folder.file("a.txt")));
    EXPECT_FALSE(fileExists(folder.file("dir")));
    EXPECT_FALSE(fileExists(folder.file("none")));
}

// A file that another name links to (a hard link, to a file that may lie outside the folder) is
// never written through: written where it stands or appended to, it is refused; replaced, it
// loses the link, and the other name keeps its bytes.
TEST(Files, NothingIsWrittenThroughAHardLink) {
    const std::string linkedText = "Not a regular file of its own: another name links to it";
    const struct {
        const char* name;
        std::function<void(const std::string& path)> write;
        const char* refusal;  // how the failure starts; nullptr: the write is made
    } cases[] = {
        {"written", [](const std::string& path) { TextList::SaveToFile(path, {"x"}); },
         "Cannot create file \""},
        {"appended",
         [](const std::string& path) {
             platform::Error error;
             const platform::FileHandle file =
                 platform::openRegularFile(path, platform::Access::Append, error);
             // The open call reports through a return value and an error, so the refusal is turned
             // into a Failure here, the one type that the loop below catches.
             if (file == platform::kNoFile) {
                 throw Failure("Cannot append to \"" + path + "\". " + platform::errorText(error));
             }
             platform::writeAll(file, "x", error);
             platform::closeFile(file, error);
         },
         "Cannot append to \""},
        {"replaced",
         [](const std::string& path) {
             IniFile(path).WriteStrings("result", {{"con", "ok"}});
         },
         nullptr},
    };
    // Each case gets new folders, because the replacing one breaks its link.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        TempFolder outside;
        outside.write("target", "outside bytes\r\n");
        // From here both names lead to the same bytes, so a write in place under one would show
        // under the other.
        std::filesystem::create_hard_link(outside.file("target"), folder.file("file"));
        try {
            c.write(folder.file("file"));
            // Reached only if the write came back without a Failure, which is right just for the
            // case that has no refusal text.
            EXPECT_EQ(c.refusal, nullptr) << "written through the link";
            EXPECT_EQ(folder.read("file"), "outside bytes\r\n[result]\r\ncon=ok\r\n");
            // The count was 2 after linking; 1 means that the name now belongs to a new file.
            EXPECT_EQ(std::filesystem::hard_link_count(folder.file("file")), 1u);
        } catch (const Failure& failure) {
            EXPECT_NE(c.refusal, nullptr) << failure.what();
            // Guards the joining below, since adding a null pointer to a string is undefined.
            if (c.refusal != nullptr) {
                EXPECT_EQ(std::string(failure.what()),
                          c.refusal + folder.file("file") + "\". " + linkedText);
            }
        }
        // Holds for refusals and for the replacement alike.
        EXPECT_EQ(outside.read("target"), "outside bytes\r\n");
    }
}

TEST(Files, FileWriterKeepsThePiecesInOrder) {
    TempFolder folder;
    // Pieces of 1 to 100,000 bytes, each long one made of a single letter, so that a lost, doubled
    // or swapped piece changes the result.
    const std::string large(100'000, 'L');
    std::string expected;
    FileWriter file(folder.file("reply.xml"));
    for (const std::string& piece : {std::string("a"), large, std::string(40'000, 'm'),
                                     std::string(40'000, 'n'), std::string("\r\n"), large}) {
        file.write(piece);
        expected += piece;
    }
    // Closed before reading back, so that the check sees everything that was written.
    file.close();
    EXPECT_EQ(folder.read("reply.xml"), expected);
}

// Codes from 0 up to and including the blank (0x20) go at both ends, here tab, 0x01, CR and 0x1F.
// A text of nothing else becomes empty.
TEST(Files, TrimDropsCodesUpToBlank) {
    EXPECT_EQ(trim("\t \x01 4711 \r\x1F"), "4711");
    EXPECT_EQ(trim(" \t "), "");
}

}  // namespace
