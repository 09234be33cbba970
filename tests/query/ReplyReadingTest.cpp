#include "query/ReplyReading.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

#include <filesystem>
#include <fstream>

#include "TempFolder.h"
#include "platform/CodePage.h"
#include "query/ReplyFile.h"
#include "text/Failure.h"

// GoogleTest finds this printer through the argument's type, so it stands outside the unnamed
// namespace. Failed comparisons then show the cells as readable text.
void PrintTo(const ListRow& row, std::ostream* out) {
    *out << "[" << row.caption;
    for (const auto& item : row.subItems) *out << " | " << item;
    *out << "]";
}

namespace {

enum class Outcome { Records, NoRecords, Fails };

// Rows and total are compared for failing cases too, where they hold what was read before the
// failure.
struct ReadingCase {
    const char* file;
    Outcome outcome;
    std::vector<ListRow> rows;
    double total;
};

void PrintTo(const ReadingCase& c, std::ostream* out) {
    *out << c.file;
}

// Binary mode keeps line ends and code page bytes as stored. A file that cannot be opened yields
// an empty string, not an error.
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

// A time limit no reading of these tests comes near.
constexpr std::chrono::seconds kAmpleTime{3600};

// Reads a reply file in a fresh folder; gives the outcome and leaves rows and Total in the reader,
// and the failure's message and reason where it failed.
Outcome readIn(Reader& reader, const TempFolder& folder, const std::string& reply,
               std::chrono::seconds timeLimit = kAmpleTime, std::string* failure = nullptr) {
    folder.write(kReplyFileName, reply);
    try {
        return readReply(folder.file(kReplyFileName), reader.XMLDoc, reader.lv, reader.Total, '.',
                         timeLimit) == ReadingEnd::NoRecords
                   ? Outcome::NoRecords
                   : Outcome::Records;
    } catch (const Failure& caught) {
        if (failure != nullptr)
            *failure = std::string(caught.what()) + " (" + caught.reason() + ")";
        return Outcome::Fails;
    }
}

// The third sub-item is the amount that goes into the total: 100 + 250.5 = 350.5.
const std::vector<ListRow> kTwoItems = {{"1001", {"2026-11-02", "8800123", "100", "1"}},
                                        {"1002", {"2026-11-09", "8800123", "250.5", "2"}}};

class Reading : public testing::TestWithParam<ReadingCase> {};

TEST_P(Reading, GivesRowsTotalAndOutcome) {
    TempFolder folder;
    Reader reader;
    EXPECT_EQ(readIn(reader, folder, fixture(GetParam().file)), GetParam().outcome);
    // The fixtures' texts are UTF-8; the rows hold them in the system code page.
    std::vector<ListRow> expected = GetParam().rows;
    // The expected texts go through the same code page conversion as the rows, so the comparison
    // also works where the system code page is not UTF-8.
    for (ListRow& row : expected) {
        row.caption = CodePage::system().fromUtf8(row.caption);
        for (std::string& item : row.subItems) item = CodePage::system().fromUtf8(item);
    }
    EXPECT_EQ(reader.lv.rows, expected);
    EXPECT_EQ(reader.Total, GetParam().total);
    // The captions change as soon as there is a row, even if the reading fails later:
    // comment-between.xml ends with two rows and the top-up captions, while a reply without rows
    // keeps the stored ones.
    EXPECT_EQ(reader.lv.captions,
              reader.lv.rows.empty() ? ColumnCaptions::Stored : ColumnCaptions::TopUp);
}

// A row enters the list before its fields are complete, so a failure inside an item leaves a row
// without sub-items, as in field-with-child.xml. A missing field only gives an empty cell and adds
// nothing: missing-fields.xml totals 3 from its first row alone. Blanks stay in the cell but do
// not disturb the sum, as " 12.5 " in two-billids.xml shows.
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
        // GoogleTest allows no dots or hyphens in a parameter name, so "two-items.xml" becomes
        // "twoitems". Names must still differ after this, or the suite cannot be registered.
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
    // The total starts again as well: 80, not 350.5 + 80.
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
    // The outcome is left open, since refusing the reply and reading it with the entity unresolved
    // are both acceptable. What counts is that the file's text reaches no sub-item; the file does
    // exist, so loading it would show.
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
    // 1e400 is readable as an amount but does not fit a double, so the addition throws before the
    // total changes and 5 remains. The second row was already in the list by then.
    EXPECT_EQ(reader.Total, 5);
    EXPECT_EQ(reader.lv.rows.size(), 2u);
}

std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int at = 0; at < times; ++at) text += piece;
    return text;
}

// "<e a1="" a2="" ...": names that differ, as a reply's pair-by-pair check costs most with.
std::string attributes(const std::string& prefix, int count, const std::string& value) {
    std::string text;
    for (int at = 1; at <= count; ++at) text += " " + prefix + std::to_string(at) + "=" + value;
    return text;
}

struct AttributeCase {
    const char* name;
    std::string reply;
    Outcome outcome;
};

void PrintTo(const AttributeCase& c, std::ostream* out) {
    *out << c.name;
}

std::vector<AttributeCase> attributeCases() {
    const std::string records = "<l><item><ADD_CASH>7</ADD_CASH></item></l>";
    const auto nested = [&](int depth, int each) {
        std::string xml = "<r><l><item><ADD_CASH>7</ADD_CASH>";
        for (int level = 0; level < depth; ++level) {
            xml += "<n" + attributes("xmlns:p" + std::to_string(level) + "_", each, "'u'") + ">";
        }
        return xml + repeated("</n>", depth) + "</item></l></r>";
    };
    const auto defaulted = [&](int count) {
        std::string declarations;
        for (int at = 1; at <= count; ++at) {
            declarations += "<!ATTLIST e d" + std::to_string(at) + " CDATA 'x'>";
        }
        return "<!DOCTYPE r [" + declarations + "]><r><l><item><ADD_CASH>7</ADD_CASH>" +
               repeated("<e/>", 10) + "</item></l></r>";
    };
    return {
        {"Attributes500", "<r" + attributes("a", 500, "''") + ">" + records + "</r>",
         Outcome::Records},
        {"Attributes1000", "<r" + attributes("a", 1000, "''") + ">" + records + "</r>",
         Outcome::Fails},
        {"Attributes1000AtTheEndOfTheReply",
         records.substr(0, records.size() - 4) + "<e" + attributes("a", 1000, "''") + "/></l>",
         Outcome::Fails},
        {"Attributes100000", "<r" + attributes("a", 100'000, "''") + ">" + records + "</r>",
         Outcome::Fails},
        {"Attributes1000OfNamespacesOfTheirOwn",
         "<r" + attributes("xmlns:p", 1000, "'u'") + attributes("p", 1000, ":a=''") + ">" +
             records + "</r>",
         Outcome::Fails},
        {"NamespaceDeclarations500",
         "<r" + attributes("xmlns:p", 500, "'u'") + ">" + records + "</r>", Outcome::Records},
        {"NamespaceDeclarations1000",
         "<r" + attributes("xmlns:p", 1000, "'u'") + ">" + records + "</r>", Outcome::Fails},
        {"NamespacesInScope1000By100AnElement", nested(10, 100), Outcome::Fails},
        {"NamespacesInScope400By100AnElement", nested(4, 100), Outcome::Records},
        {"DefaultedAttributes500", defaulted(500), Outcome::Records},
        {"DefaultedAttributes1000", defaulted(1000), Outcome::Fails},
    };
}

class ManyAttributes : public testing::TestWithParam<AttributeCase> {};

// Shapes the parser pays for pair by pair: a few hundred are read, a thousand refused before the
// cost, however they are written.
TEST_P(ManyAttributes, ThoseThatNeedRoomForAThousandAreRefused) {
    const AttributeCase& c = GetParam();
    TempFolder folder;
    Reader reader;
    std::string failure;
    EXPECT_EQ(readIn(reader, folder, c.reply, kAmpleTime, &failure), c.outcome) << c.name;
    if (c.outcome == Outcome::Records) {
        EXPECT_EQ(reader.Total, 7) << c.name;
    } else {
        EXPECT_EQ(failure,
                  "Too many attributes (an element of the reply needs room for more "
                  "than 1000 attributes or 1000 namespaces in scope)")
            << c.name;
        EXPECT_TRUE(reader.lv.rows.empty()) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ManyAttributes, testing::ValuesIn(attributeCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The attributes a document's type declaration defaults are merged into every start tag of their
// element pair by pair, without reading on: more than a thousand declared, for one element or
// for several, are refused as the declarations are read, whether a start tag follows or not.
TEST(Reading, DeclarationsOfMoreThanAThousandAttributesAreRefused) {
    const std::string records = "<l><item><ADD_CASH>7</ADD_CASH></item></l>";
    const auto declarations = [](const std::string& element, int count) {
        std::string declaration = "<!ATTLIST " + element;
        for (int at = 1; at <= count; ++at) declaration += " a" + std::to_string(at) + " CDATA ''";
        return declaration + ">";
    };
    const struct {
        const char* name;
        std::string reply;
        Outcome outcome;
    } cases[] = {
        {"1,000 for two elements",
         "<!DOCTYPE r [" + declarations("r", 500) + declarations("e", 500) + "]><r>" + records +
             "</r>",
         Outcome::Records},
        {"1,001 for two elements",
         "<!DOCTYPE r [" + declarations("r", 500) + declarations("e", 501) + "]><r>" + records +
             "</r>",
         Outcome::Fails},
        {"1,001 of one name",
         "<!DOCTYPE r [" + repeated("<!ATTLIST r a CDATA ''>", 1001) + "]><r>" + records + "</r>",
         Outcome::Fails},
        {"200,000 in one declaration, no start tag after it",
         "<!DOCTYPE D [" + declarations("D", 200'000) + "]>", Outcome::Fails},
        {"200,000 in one declaration", "<!DOCTYPE D [" + declarations("D", 200'000) + "]><D/>",
         Outcome::Fails},
        {"400,000 in one declaration", "<!DOCTYPE D [" + declarations("D", 400'000) + "]><D/>",
         Outcome::Fails},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        Reader reader;
        std::string failure;
        EXPECT_EQ(readIn(reader, folder, c.reply, kAmpleTime, &failure), c.outcome) << c.name;
        if (c.outcome == Outcome::Records) {
            EXPECT_EQ(reader.Total, 7) << c.name;
        } else {
            EXPECT_EQ(failure,
                      "Too many attributes (the reply's document type declares more than 1000 "
                      "attributes)")
                << c.name;
        }
    }
    // After its first fatal error the parser calls no handler, the count's among them, and still
    // merges the defaults it reads into start tags: the parse reads no further, and fails with
    // that error.
    TempFolder folder;
    Reader reader;
    std::string failure;
    EXPECT_EQ(readIn(reader, folder,
                     "<!DOCTYPE D [<!-- a -- b -->" + declarations("D", 400'000) + "]><D/>",
                     kAmpleTime, &failure),
              Outcome::Fails);
    EXPECT_TRUE(failure.starts_with("Double hyphen within comment: <!-- a \r\nLine: 1\r\n"))
        << failure.substr(0, 200);
}

// The limit is the reading's parameter; at 0 s every reading is past it at its first check, of
// the parse and of the walk alike.
TEST(Reading, AReadingPastItsTimeLimitFails) {
    TempFolder folder;
    Reader reader;
    reader.Total = 12;
    std::string failure;
    EXPECT_EQ(readIn(reader, folder, fixture("two-items.xml"), std::chrono::seconds(0), &failure),
              Outcome::Fails);
    EXPECT_EQ(failure, "reading took longer than 0 s ()");
    EXPECT_TRUE(reader.lv.rows.empty());
    EXPECT_EQ(reader.Total, 12) << "the load did not finish";
}

// The process's peak memory so far, in KiB: its resident set's high-water mark (on Windows its
// working set's). Each test runs as a process of its own, so this is the test's.
long peakMemoryKiB() {
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return -1;
    return static_cast<long>(counters.PeakWorkingSetSize / 1024);
#else
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return -1;
    return usage.ru_maxrss;
#endif
}

// The goal for a run's peak memory whatever a reply within the transfer cap holds; the
// sanitizers' own bookkeeping comes on top of it.
#ifdef CORVANE_SANITIZED
constexpr long kReplyMemoryLimitKiB = 3072 * 1024;
#else
constexpr long kReplyMemoryLimitKiB = 1024 * 1024;
#endif

std::string repeated(std::string_view piece, size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    while (times-- > 0) text += piece;
    return text;
}

// Replies whose tree or rows would take many times their size in memory: the reading ends with
// its records where they fit, and fails with its reason where they do not, and the process never
// passes the goal. The time limit is set out of the way: what these shapes cost in time on a busy
// machine is not what this proves (the limit has its own test above).
TEST(Reading, MemoryStaysBoundedWhateverTheReplyHolds) {
    if (sizeof(void*) < 8) {
        GTEST_SKIP() << "millions of elements take minutes under the 32-bit build's emulation; "
                        "the 64-bit build reads the same code";
    }
    const struct {
        const char* name;
        size_t fillers, records;  // empty elements before the first record, then empty records
        Outcome outcome;
        std::string failure;
    } cases[] = {
        {"the largest tree of empty records that fits", 4'000'000, 500'000, Outcome::Records, ""},
        {"one record too many", 0, 500'001, Outcome::Fails,
         "Out of memory (the reply holds more than 500000 records)"},
        {"empty records up to the transfer cap", 0, 9'000'000, Outcome::Fails,
         "Out of memory (the reply needs more memory than a run may take)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        Reader reader;
        std::string failure;
        const std::string reply =
            "<r><l>" + repeated("<x/>", c.fillers) + repeated("<item/>", c.records) + "</l></r>";
        EXPECT_EQ(readIn(reader, folder, reply, kAmpleTime, &failure), c.outcome) << failure;
        EXPECT_EQ(failure, c.failure);
        if (c.outcome == Outcome::Records) {
            EXPECT_EQ(reader.lv.rows.size(), c.records);
        }
        const long peak = peakMemoryKiB();
        EXPECT_GT(peak, 0);
        EXPECT_LE(peak, kReplyMemoryLimitKiB);
    }
}

}  // namespace
