#include "files/TextList.h"
#include "text/AsciiText.h"

#include <gtest/gtest.h>

#include "SystemTexts.h"
#include "TempFolder.h"
#include "files/Files.h"
#include "text/Failure.h"

namespace {

using Lines = std::vector<std::string_view>;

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
        TextList::ForEachLine(c.text, [&](std::string_view line) { lines.push_back(line); });
        EXPECT_EQ(lines, c.lines) << c.text;
    }
}

TEST(TextList, SavesEveryLineWithCrLf) {
    TempFolder folder;
    TextList::SaveToFile(folder.file("url.txt"), {"one", "", "three"});
    EXPECT_EQ(folder.read("url.txt"), "one\r\n\r\nthree\r\n");
    TextList::SaveToFile(folder.file("url.txt"), {"two"});
    EXPECT_EQ(folder.read("url.txt"), "two\r\n");
    TextList::SaveToFile(folder.file("url.txt"), {});
    EXPECT_EQ(folder.read("url.txt"), "");
}

TEST(TextList, FailuresNameTheFileAndTheReason) {
    TempFolder folder;
    const std::string missing = folder.file("MCH_NO.TXT");
    EXPECT_THROW(
        try { TextList::LoadFirstLine(missing, 100); } catch (const Failure& f) {
            EXPECT_EQ(std::string(f.what()),
                      "Cannot open file \"" + missing + "\". " + noSuchFileText());
            throw;
        },
        Failure);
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
    folder.write("a.txt", "");
    std::filesystem::create_directory(folder.file("dir"));
    EXPECT_TRUE(fileExists(folder.file("a.txt")));
    EXPECT_FALSE(fileExists(folder.file("dir")));
    EXPECT_FALSE(fileExists(folder.file("none")));
}

TEST(Files, FileWriterKeepsThePiecesInOrder) {
    TempFolder folder;
    const std::string large(100'000, 'L');
    std::string expected;
    FileWriter file(folder.file("reply.xml"));
    for (const std::string& piece : {std::string("a"), large, std::string(40'000, 'm'),
                                     std::string(40'000, 'n'), std::string("\r\n"), large}) {
        file.write(piece);
        expected += piece;
    }
    file.close();
    EXPECT_EQ(folder.read("reply.xml"), expected);
}

TEST(Files, TrimDropsCodesUpToBlank) {
    EXPECT_EQ(trim("\t \x01 4711 \r\x1F"), "4711");
    EXPECT_EQ(trim(" \t "), "");
}

}  // namespace
