// Replies that echo the PIN where a report quotes them cut short, against the real program: the
// parser's quote of the failing line (40 bytes), the parser's own message (cut by the parser once
// it would pass about 64,000 bytes, a comment's text at 50), one long enough to fill most of the
// log's line, and the PIN in the forms a report may hold it in. Standard error and the log show
// the quote with the PIN masked, never its first two bytes.
#include <gtest/gtest.h>

#include "LoopbackServer.h"
#include "ProgramRun.h"
#include "RunLogLines.h"
#include "RunSettings.h"
#include "TempFolder.h"

namespace {

using namespace std::chrono_literals;

const std::string kPin = "4321";

std::string okReply(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Tags that do not match, the PIN after `before` bytes of the opening tag's name.
std::string mismatchedTags(size_t before, size_t names) {
    const std::string open = std::string(before, 'a') + kPin + std::string(names, 'a');
    return "<" + open + "><item/></" + std::string(names, 'b') + ">";
}

// What standard error shows as the log has it: the line break a CR LF, the end the field's.
std::string asLogged(std::string shown) {
    for (size_t at = shown.find("  "); at != std::string::npos; at = shown.find("  ", at)) {
        shown.replace(at, 2, "%0D%0A");
    }
    if (shown.ends_with('\n')) shown.back() = '"';
    return shown;
}

TEST(QuotedPin, NoReportHoldsTheStartOfThePinWhereAQuoteIsCut) {
    const struct {
        const char* name;
        std::string body;
        std::string shown;  // in standard error, line breaks as spaces
    } cases[] = {
        {"AcrossTheLinesCut", "Error 178: card_id=8800123 pin_code=x4321 refused",
         "Line: 1  Error 178: card_id=8800123 pin_code=x***\n"},
        {"AcrossTheLinesCutAByteOn", "Error 1789: card_id=8800123 pin_code=x4321 refused",
         "Line: 1  Error 1789: card_id=8800123 pin_code=x**\n"},
        // 33 bytes of the message's own words, then the name up to the parser's cut at 149.
        {"AcrossTheParsersCut", mismatchedTags(113, 40'000),
         "mismatch: " + std::string(113, 'a') + "***  Line: 1  <aaa"},
        // Whole, in standard error and in the log's line: 2,000 bytes of a name before the PIN.
        {"InALongMessage", mismatchedTags(2'000, 10),
         std::string(100, 'a') + "***aaaaaaaaaa line 1 and bbbbbbbbbb  Line: 1  <aaa"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server({.reply = okReply(c.body)});
        TempFolder folder;
        folder.write("FormSaveCard.ini", settingsFor(server.port()));
        const ProgramResult result =
            runProgram(installProgram(folder.path()), {"8800123", "1000", kPin}, 180s);
        EXPECT_TRUE(result.finished) << c.name;
        if (!result.finished) continue;
        EXPECT_EQ(result.exitCode, 0) << c.name;
        EXPECT_NE(folder.read("corvane.ini").find("amt=0\r\ncon=no\r\n"), std::string::npos)
            << c.name;
        // Standard error as the Linux program writes it: Windows' C library ends a line in CR LF.
        std::string errors = result.errors;
        std::erase(errors, '\r');
        EXPECT_NE(errors.find(c.shown), std::string::npos) << c.name << ": " << errors;
        const std::vector<RunLogLine> logged = runLogLines(folder);
        EXPECT_EQ(logged.size(), 1u) << c.name;
        if (logged.size() != 1u) continue;
        const std::string& line = logged[0].fields;
        EXPECT_NE(line.find(asLogged(c.shown)), std::string::npos)
            << c.name << ": " << line.substr(0, 400);
        for (const std::string& report : {errors, line}) {
            EXPECT_EQ(report.find(kPin.substr(0, 2)), std::string::npos)
                << c.name << ": " << report.substr(0, 400);
        }
    }
}

// The PIN against every cut a report of the reply makes or takes over, in each form a report can
// hold it in: the parser's own cut of a comment's text at 50 bytes (the PIN's first two or three
// bytes before it, PINs of 4, 6 and 10 digits), the reply's line end inside the PIN, the parser's
// dump of four bytes, the PIN percent-encoded by the server.
struct PinFormCase {
    const char* name;
    std::string pin;
    std::string body;
    std::string shown;                // in standard error, line breaks as spaces
    std::vector<std::string> hidden;  // in neither report
};

void PrintTo(const PinFormCase& c, std::ostream* out) {
    *out << c.name;
}

std::string commentReply(size_t before, const std::string& pin) {
    return "<?xml version=\"1.0\"?><DATAPACKET><!--" + std::string(before, 'A') + pin +
           "--x--></DATAPACKET>";
}

const std::string kDoubleHyphen = "Double hyphen within comment: <!--";

class QuotedPinForm : public testing::TestWithParam<PinFormCase> {};

TEST_P(QuotedPinForm, IsMaskedBeforeAnyCut) {
    const PinFormCase& c = GetParam();
    LoopbackServer server({.reply = okReply(c.body)});
    TempFolder folder;
    folder.write("FormSaveCard.ini", settingsFor(server.port()));
    const ProgramResult result =
        runProgram(installProgram(folder.path()), {"8800123", "1000", c.pin}, 180s);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(folder.read("corvane.ini").find("amt=0\r\ncon=no\r\n"), std::string::npos);
    std::string errors = result.errors;
    std::erase(errors, '\r');
    EXPECT_NE(errors.find(c.shown), std::string::npos) << errors;
    const std::vector<RunLogLine> logged = runLogLines(folder);
    ASSERT_EQ(logged.size(), 1u);
    const std::string& line = logged[0].fields;
    EXPECT_NE(line.find(asLogged(c.shown)), std::string::npos) << line;
    for (const std::string& report : {errors, line}) {
        for (const std::string& hidden : c.hidden) {
            EXPECT_EQ(report.find(hidden), std::string::npos) << report;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuotedPinForm,
    testing::Values(
        PinFormCase{"CommentCutAfterThree",
                    "4321",
                    commentReply(47, "4321"),
                    kDoubleHyphen + std::string(47, 'A') + "***  Line: 1  <?xml",
                    {"43"}},
        PinFormCase{"CommentCutAfterTwo",
                    "4321",
                    commentReply(48, "4321"),
                    kDoubleHyphen + std::string(48, 'A') + "**  Line: 1  <?xml",
                    {"43"}},
        PinFormCase{"CommentCutInASixDigitPin",
                    "975310",
                    commentReply(47, "975310"),
                    kDoubleHyphen + std::string(47, 'A') + "***  Line: 1  <?xml",
                    {"97"}},
        PinFormCase{"CommentCutInATenDigitPin",
                    "9753186420",
                    commentReply(48, "9753186420"),
                    kDoubleHyphen + std::string(48, 'A') + "**  Line: 1  <?xml",
                    {"97"}},
        PinFormCase{"SplitByALineEnd",
                    "4321",
                    "Error: pin 43\r\n21 refused",
                    "Line: 1  Error: pin ***\n",
                    {"43"}},
        PinFormCase{"InTheParsersByteDump",
                    "4321",
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>\xFF"
                    "4321</r>",
                    "Bytes: 0xFF ***  Line: 1",
                    {"43", "0x34 0x33"}},
        // A zero byte ends the line as a line end does: what follows is no text of a report.
        PinFormCase{"SplitByAZeroByte",
                    "4321",
                    std::string("Error: pin 43\0"
                                "21 refused",
                                24),
                    "Line: 1  Error: pin ***\n",
                    {"43"}},
        PinFormCase{"PercentEncoded",
                    "4321",
                    "Error: pin_code=%34%33%32%31 refused",
                    "Line: 1  Error: pin_code=*** refused\n",
                    {"43", "%34%33"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
