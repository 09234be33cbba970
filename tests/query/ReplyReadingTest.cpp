#include "query/ReplyReading.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TempFolder.h"
#include "platform/CodePage.h"
#include "platform/Failure.h"
#include "query/ReplyFile.h"

void PrintTo(const ListRow& row, std::ostream* out) {
    *out << "[" << row.caption;
    for (const auto& item : row.subItems) *out << " | " << item;
    *out << "]";
}

namespace {

enum class Outcome { Records, NoRecords, Fails };

struct ReadingCase {
    const char* file;
    Outcome outcome;
    std::vector<ListRow> rows;
    double total;
};

void PrintTo(const ReadingCase& c, std::ostream* out) {
    *out << c.file;
}

std::string fixture(const std::string& name) {
    std::ifstream in(std::string(TEST_DATA_DIR) + "/replies/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// What the reading fills: the document, the list and the total.
struct Reader {
    XmlDocument XMLDoc;
    ReportList lv;
    double Total = 0;
};

// Reads a reply file in a fresh folder; gives the outcome and leaves rows and Total in the reader.
Outcome readIn(Reader& reader, const TempFolder& folder, const std::string& reply) {
    folder.write(kReplyFileName, reply);
    try {
        return readReply(folder.file(kReplyFileName), reader.XMLDoc, reader.lv, reader.Total,
                         '.') == ReadingEnd::NoRecords
                   ? Outcome::NoRecords
                   : Outcome::Records;
    } catch (const Failure&) {
        return Outcome::Fails;
    }
}

const std::vector<ListRow> kTwoItems = {{"1001", {"2026-11-02", "8800123", "100", "1"}},
                                        {"1002", {"2026-11-09", "8800123", "250.5", "2"}}};

class Reading : public testing::TestWithParam<ReadingCase> {};

TEST_P(Reading, GivesRowsTotalAndOutcome) {
    TempFolder folder;
    Reader reader;
    EXPECT_EQ(readIn(reader, folder, fixture(GetParam().file)), GetParam().outcome);
    // The fixtures' texts are UTF-8; the rows hold them in the system code page.
    std::vector<ListRow> expected = GetParam().rows;
    for (ListRow& row : expected) {
        row.caption = CodePage::system().fromUtf8(row.caption);
        for (std::string& item : row.subItems) item = CodePage::system().fromUtf8(item);
    }
    EXPECT_EQ(reader.lv.rows, expected);
    EXPECT_EQ(reader.Total, GetParam().total);
    EXPECT_EQ(reader.lv.captions,
              reader.lv.rows.empty() ? ColumnCaptions::Stored : ColumnCaptions::TopUp);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, Reading,
    testing::Values(
        ReadingCase{"two-items.xml", Outcome::Records, kTwoItems, 350.5},
        ReadingCase{"two-items-indented.xml", Outcome::Records, kTwoItems, 350.5},
        ReadingCase{"no-item.xml", Outcome::NoRecords, {}, 0},
        ReadingCase{"item-in-comment.xml", Outcome::Fails, {}, 0},
        ReadingCase{"item-in-attribute.xml", Outcome::Fails, {}, 0},
        ReadingCase{"item-in-text.xml", Outcome::Fails, {}, 0},
        ReadingCase{"item-in-cdata.xml", Outcome::Fails, {}, 0},
        ReadingCase{"item-in-doctype.xml", Outcome::Fails, {}, 0},
        ReadingCase{"item-in-namespace.xml", Outcome::Fails, {}, 0},
        ReadingCase{"item-in-instruction.xml", Outcome::Fails, {}, 0},
        ReadingCase{"item-in-escaped-value.xml", Outcome::Fails, {}, 0},
        ReadingCase{"items-element.xml", Outcome::Fails, {}, 0},
        ReadingCase{"items-under-root.xml", Outcome::Fails, {}, 0},
        ReadingCase{"heading-first.xml", Outcome::Records, {{"1", {"d", "c", "100", "f"}}}, 100},
        ReadingCase{"trailing-count.xml",
                    Outcome::Records,
                    {{"1", {"d", "c", "100", "f"}}, {"", {"", "", "5", ""}}},
                    105},
        ReadingCase{
            "comment-between.xml", Outcome::Fails, {{"1", {"d", "c", "100", "f"}}, {"", {}}}, 100},
        ReadingCase{"missing-fields.xml",
                    Outcome::Records,
                    {{"1", {"", "", "3", ""}}, {"2", {"", "", "", "9"}}},
                    3},
        ReadingCase{"flag-empty-and-cdata.xml",
                    Outcome::Records,
                    {{"", {"", "", "1", ""}}, {"", {"", "", "2", "a<b & c"}}},
                    3},
        ReadingCase{"field-with-child.xml", Outcome::Fails, {{"1", {}}}, 0},
        ReadingCase{"field-text-and-comment.xml", Outcome::Fails, {{"", {}}}, 0},
        ReadingCase{"blank-fields.xml", Outcome::Records, {{"", {" x ", "", "", ""}}}, 0},
        ReadingCase{"two-billids.xml", Outcome::Records, {{"first", {"", "", " 12.5 ", ""}}}, 12.5},
        ReadingCase{"fields-as-attributes.xml", Outcome::Records, {{"", {"", "", "", ""}}}, 0},
        ReadingCase{"namespace-prefix.xml", Outcome::Records, {{"7", {"", "", "70", ""}}}, 70},
        ReadingCase{"namespace-default.xml", Outcome::Records, {{"8", {"", "", "80", ""}}}, 80},
        ReadingCase{"namespace-mismatch.xml", Outcome::Fails, {}, 0},
        ReadingCase{"entities.xml", Outcome::Records, {{"a&b", {"", "", "40", ""}}}, 40},
        ReadingCase{"big5.xml", Outcome::Records, {{"1", {"二十六年", "", "10", "儲值"}}}, 10},
        ReadingCase{"big5-undeclared.xml", Outcome::Fails, {}, 0},
        ReadingCase{"empty.xml", Outcome::Fails, {}, 0},
        ReadingCase{"html-page.xml", Outcome::Fails, {}, 0},
        ReadingCase{"unclosed.xml", Outcome::Fails, {}, 0},
        ReadingCase{"entity-expansion.xml", Outcome::Fails, {}, 0}),
    [](const auto& info) {
        std::string name = info.param.file;
        name = name.substr(0, name.find('.'));
        std::erase(name, '-');
        return name;
    });

TEST(Reading, ASecondReadingReplacesTheRows) {
    TempFolder folder;
    Reader reader;
    ASSERT_EQ(readIn(reader, folder, fixture("two-items.xml")), Outcome::Records);
    ASSERT_EQ(readIn(reader, folder, fixture("namespace-default.xml")), Outcome::Records);
    EXPECT_EQ(reader.lv.rows, (std::vector<ListRow>{{"8", {"", "", "80", ""}}}));
    EXPECT_EQ(reader.Total, 80);
}

TEST(Reading, NeverLoadsAnExternalEntity) {
    TempFolder folder;
    folder.write("secret.txt", "item-secret-1234");
    Reader reader;
    const std::string reply = "<!DOCTYPE root [<!ENTITY ext SYSTEM \"file://" +
                              folder.file("secret.txt") +
                              "\">]>\r\n<root><list><item><FLAG>&ext;</FLAG><ADD_CASH>1</"
                              "ADD_CASH></item></list></root>\r\n";
    readIn(reader, folder, reply);
    for (const ListRow& row : reader.lv.rows) {
        for (const auto& cell : row.subItems) EXPECT_EQ(cell.find("secret"), std::string::npos);
    }
}

TEST(Reading, ASumBeyondADoubleFailsWithTheEarlierAmountsKept) {
    TempFolder folder;
    Reader reader;
    const std::string reply =
        "<r><l><item><ADD_CASH>5</ADD_CASH></item><item><ADD_CASH>1e400</ADD_CASH></item></l></r>";
    EXPECT_EQ(readIn(reader, folder, reply), Outcome::Fails);
    EXPECT_EQ(reader.Total, 5);
    EXPECT_EQ(reader.lv.rows.size(), 2u);
}

}  // namespace
