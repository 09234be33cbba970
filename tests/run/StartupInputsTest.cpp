#include "run/StartupInputs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "SystemTexts.h"
#include "TempFolder.h"
#include "run/Report.h"
#include "run/RunEnd.h"
#include "text/Failure.h"

namespace {

TEST(StartupInputs, MerchantNumberFromTheFirstLine) {
    const struct {
        std::optional<std::string> file;  // nothing: no MCH_NO.TXT
        std::string merchant;
    } cases[] = {
        {std::nullopt, ""},
        {"", "NONE"},
        {" \t \r\nsecond\r\n", "NONE"},
        {" \t4711 \r\nsecond line\r\n", "4711"},
        {"4711", "4711"},
        {"\xEF\xBB\xBF"
         "4711\n",
         "\xEF\xBB\xBF"
         "4711"},
        {"\r4711", "NONE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.file));
        TempFolder folder;
        if (c.file) folder.write("MCH_NO.TXT", *c.file);
        EXPECT_EQ(readMerchantNo(folder.file("MCH_NO.TXT")), c.merchant)
            << c.file.value_or("(none)");
    }
}

TEST(StartupInputs, AFolderNamedLikeTheMerchantFileCountsAsMissing) {
    TempFolder folder;
    // The path exists but is no regular file; the result must be the "" of a missing file, neither
    // "NONE" nor a Failure.
    std::filesystem::create_directory(folder.file("MCH_NO.TXT"));
    EXPECT_EQ(readMerchantNo(folder.file("MCH_NO.TXT")), "");
}

TEST(StartupInputs, FillTheRunState) {
    const struct {
        std::optional<std::string> settings;
        std::string host, port;
    } cases[] = {
        {std::nullopt, "127.0.0.1", "8080"},
        {"[SET]\r\nRPCHOST=pos-server\r\nRPCPORT=9090\r\n", "pos-server", "9090"},
        {"[SET]\r\nRPCHOST=\r\n", "", "8080"},
        {"[OTHER]\r\nRPCHOST=x\r\n", "127.0.0.1", "8080"},
        // The server keeps the profile functions' reading: the first section's values.
        {"[SET]\r\nRPCHOST=a\r\nRPCHOST=b\r\n[set]\r\nRPCPORT=2\r\n", "a", "8080"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.settings));
        TempFolder folder;
        if (c.settings) folder.write("FormSaveCard.ini", *c.settings);
        RunState state;
        readStartupInputs(state, folder.path(), {"1234", "5678", "99"});
        EXPECT_EQ(state[Field::Edhost], c.host);
        EXPECT_EQ(state[Field::EdPort], c.port);
        EXPECT_EQ(state[Field::ED_CARD], "1234");
        EXPECT_EQ(state[Field::Ed_Lastid], "5678");
        EXPECT_EQ(state[Field::Ed_pin], "99");
        EXPECT_EQ(state[Field::Ed_Sum], "0");
        EXPECT_EQ(state.MerchantNo, "");
    }
}

// TLS is on for any value but "0", so that nothing meant as "on" goes out in clear; only "1" and
// "0" (or no value) pass the check, and an extra certificates file only with TLS on.
TEST(StartupInputs, TlsSettingsAreUnderstoodOrRefused) {
    const std::string kCaFileWithoutTls = "RPCCAFILE is set but TLS is off: RPCTLS=1 turns it on";
    const struct {
        std::string settings;
        bool tls;
        std::string caFile;
        std::string refusal;  // empty: the settings pass
    } cases[] = {
        {"", false, "", ""},
        {"[SET]\r\nRPCTLS=\r\n", false, "", ""},
        {"[SET]\r\nRPCTLS=0\r\n", false, "", ""},
        {"[SET]\r\nRPCTLS=1\r\n", true, "", ""},
        {"[SET]\r\nrpctls = 1 \r\nRPCCAFILE=shop ca.pem\r\n", true, "shop ca.pem", ""},
        {"[SET]\r\nRPCTLS=\"1\"\r\n", true, "", ""},
        {"[SET]\r\nRPCTLS=yes\r\n", true, "", "RPCTLS must be 0 or 1, not \"yes\""},
        {"[SET]\r\nRPCTLS=01\r\n", true, "", "RPCTLS must be 0 or 1, not \"01\""},
        {"[SET]\r\nRPCTLS=1 0\r\n", true, "", "RPCTLS must be 0 or 1, not \"1 0\""},
        {"[SET]\r\nRPCTLS=0\r\nRPCCAFILE=ca.pem\r\n", false, "ca.pem", kCaFileWithoutTls},
        {"[SET]\r\nRPCCAFILE=ca.pem\r\n", false, "ca.pem", kCaFileWithoutTls},
        {"[OTHER]\r\nRPCTLS=1\r\n", false, "", ""},
        // Given twice: the first value is in force, and another one refuses the run.
        {"[SET]\r\nRPCPORT=1\r\n[set]\r\nRPCTLS=1\r\n", false, "",
         "FormSaveCard.ini gives RPCTLS more than once: \"\", then \"1\""},
        {"[SET]\r\nRPCTLS=0\r\nrpctls=1\r\n", false, "",
         "FormSaveCard.ini gives RPCTLS more than once: \"0\", then \"1\""},
        {"[SET]\r\nRPCTLS=1\r\nRPCTLS=1\r\n [ Set ] \r\nRPCTLS\r\n", true, "",
         "FormSaveCard.ini gives RPCTLS more than once: \"1\", then \"\""},
        {"[SET]\r\nRPCTLS=1\r\nRPCCAFILE=a.pem\r\n[SET]\r\nRPCCAFILE=b.pem\r\n", true, "a.pem",
         "FormSaveCard.ini gives RPCCAFILE more than once: \"a.pem\", then \"b.pem\""},
        {"[SET]\r\nRPCTLS=1\r\nRPCCAFILE=a.pem\r\nRPCCAFILE=A.pem\r\n", true, "a.pem",
         "FormSaveCard.ini gives RPCCAFILE more than once: \"a.pem\", then \"A.pem\""},
        // Values that agree as they are read, and keys of another section, change nothing.
        {"[SET]\r\nRPCTLS=1\r\nRPCCAFILE=a.pem\r\n[SET]\r\nRPCTLS = \"1\"\r\nrpccafile= a.pem\r\n",
         true, "a.pem", ""},
        {"[SET]\r\nRPCTLS=0\r\n[SET]\r\nRPCTLS=\r\nRPCTLS\r\n", false, "", ""},
        {"[SET]\r\nRPCTLS=1\r\n[OTHER]\r\nRPCTLS=0\r\nRPCCAFILE=a.pem\r\n", true, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.settings));
        TempFolder folder;
        folder.write("FormSaveCard.ini", c.settings);
        RunState state;
        readStartupInputs(state, folder.path(), {"1234", "5678", "99"});
        EXPECT_EQ(state.useTls(), c.tls) << c.settings;
        EXPECT_EQ(state.caFileName, c.caFile) << c.settings;
        try {
            checkSettings(state);
            EXPECT_EQ(c.refusal, "") << c.settings;
        } catch (const Failure& refused) {
            EXPECT_EQ(refused.what(), c.refusal) << c.settings;
        }
    }
}

// Nobody waits for a box only when asked: missing, empty or "0" keep the box; any other value,
// as the profile functions give it, means nobody will answer one.
TEST(StartupInputs, UnattendedIsOnForAnyValueButZero) {
    const struct {
        std::string settings;
        bool unattended;
    } cases[] = {
        {"", false},
        {"[SET]\r\nRPCUNATTENDED=\r\n", false},
        {"[SET]\r\nRPCUNATTENDED=0\r\n", false},
        {"[SET]\r\nRPCUNATTENDED= \"0\" \r\n", false},
        {"[SET]\r\nRPCUNATTENDED=1\r\n", true},
        {"[SET]\r\nrpcunattended=yes\r\n", true},
        {"[SET]\r\nRPCUNATTENDED=00\r\n", true},
        {"[OTHER]\r\nRPCUNATTENDED=1\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.settings));
        TempFolder folder;
        folder.write("FormSaveCard.ini", c.settings);
        RunState state;
        readStartupInputs(state, folder.path(), {"1234", "5678", "99"});
        EXPECT_EQ(state.unattended, c.unattended) << c.settings;
    }
}

// RPCUNATTENDED given twice must agree as it is understood: a contradiction refuses the run, and
// turns the person away whichever value came first.
TEST(StartupInputs, UnattendedGivenAgainMustAgree) {
    const struct {
        std::string settings;
        std::string refusal;  // empty: the settings pass
        bool unattended;
    } cases[] = {
        {"[SET]\r\nRPCUNATTENDED=1\r\nrpcunattended=yes\r\n", "", true},
        {"[SET]\r\nRPCUNATTENDED=0\r\n[set]\r\nRPCUNATTENDED=\r\nRPCUNATTENDED\r\n", "", false},
        {"[SET]\r\nRPCUNATTENDED=1\r\n[OTHER]\r\nRPCUNATTENDED=0\r\n", "", true},
        {"[SET]\r\nRPCUNATTENDED=0\r\nRPCUNATTENDED=1\r\n",
         "FormSaveCard.ini gives RPCUNATTENDED more than once: \"0\", then \"1\"", true},
        {"[SET]\r\nRPCPORT=1\r\n\r\n[SET]\r\nRPCUNATTENDED=1\r\n",
         "FormSaveCard.ini gives RPCUNATTENDED more than once: \"\", then \"1\"", true},
        {"[SET]\r\nRPCUNATTENDED=1\r\n[set]\r\nRPCUNATTENDED=0\r\n",
         "FormSaveCard.ini gives RPCUNATTENDED more than once: \"1\", then \"0\"", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        TempFolder folder;
        folder.write("FormSaveCard.ini", c.settings);
        RunState state;
        readStartupInputs(state, folder.path(), {"1234", "5678", "99"});
        EXPECT_EQ(state.unattended, c.unattended);
        try {
            checkSettings(state);
            EXPECT_EQ(c.refusal, "");
        } catch (const Failure& refused) {
            EXPECT_EQ(refused.what(), c.refusal);
        }
    }
}

// Only a missing settings file means the defaults: one that is there and cannot be read, a
// folder of its name too, refuses the run with the system's words and turns the person away.
TEST(StartupInputs, ASettingsFileThatCannotBeReadRefusesTheRun) {
    TempFolder folder;
    std::filesystem::create_directory(folder.file("FormSaveCard.ini"));
    RunState state;
    readStartupInputs(state, folder.path(), {"1234", "5678", "99"});
    EXPECT_TRUE(state.unattended);
    EXPECT_EQ(state[Field::Ed_pin], "99");
    const std::string refusal =
        "Cannot open file \"" + folder.file("FormSaveCard.ini") + "\". " + folderInTheWayText();
    try {
        checkSettings(state);
        ADD_FAILURE() << "a folder for settings passed";
    } catch (const Failure& refused) {
        EXPECT_EQ(refused.what(), refusal);
    }

    TempFolder none;
    RunState defaults;
    readStartupInputs(defaults, none.path(), {"1234", "5678", "99"});
    EXPECT_FALSE(defaults.unattended);
    EXPECT_NO_THROW(checkSettings(defaults));
}

TEST(StartupInputs, AnUnreadableMerchantFileFailsAfterTheRestIsFilled) {
    TempFolder folder;
    // A first line longer than any merchant number can be counts as a file that cannot be read.
    folder.write("MCH_NO.TXT", std::string(kMaxMerchantLine + 1, '7') + "\r\n");
    RunState state;
    // The merchant number has to be the last thing that can fail: the card and the sum checked
    // below must already be in the state when the exception leaves, so that whoever catches it can
    // still use them.
    EXPECT_THROW(readStartupInputs(state, folder.path(), {"1234", "5678", "99"}), Failure);
    EXPECT_EQ(state.MerchantNo, "");
    EXPECT_EQ(state[Field::ED_CARD], "1234");
    EXPECT_EQ(state[Field::Ed_Sum], "0");
}

TEST(RunEnd, EndMarkerIsEmptyAndReplacesAnOldOne) {
    TempFolder folder;
    folder.write("END.TXT", "left over");
    writeEndMarker(folder.path());
    EXPECT_EQ(folder.read("END.TXT"), "");
}

TEST(RunEnd, ALeftoverEndMarkerIsRemovedAndOneThatCannotBeSaysWhy) {
    TempFolder folder;
    folder.write("END.TXT", "");
    removeEndMarker(folder.path());
    EXPECT_FALSE(folder.exists("END.TXT"));
    EXPECT_NO_THROW(removeEndMarker(folder.path())) << "none left is no failure";
    // The folder is empty on purpose: std::filesystem::remove would delete it without complaint,
    // yet removeEndMarker must report it as a failure.
    std::filesystem::create_directory(folder.file("END.TXT"));
    try {
        removeEndMarker(folder.path());
        ADD_FAILURE() << "a folder named END.TXT was taken for removed";
    } catch (const Failure& failure) {
        // rfind with position 0 matches only at the start, so this tests the beginning of the
        // message and leaves the system's reason after it open.
        EXPECT_EQ(std::string(failure.what())
                      .rfind("Cannot delete file \"" + folder.file("END.TXT") + "\". ", 0),
                  0u)
            << failure.what();
    }
}

TEST(RunEnd, ThePinIsMaskedInReports) {
    const struct {
        std::string text, pin, masked;
    } cases[] = {
        {"pin_code=4321&&x", "4321", "pin_code=***&&x"},
        {"443210 and 4321", "4321", "4***0 and ***"},
        {"4321", "4321", "***"},
        // A PIN under four bytes only where it stands alone.
        {"pin 7, 17 tries, 7", "7", "pin ***, 17 tries, ***"},
        {"line 12: 12x 12", "12", "line ***: 12x ***"},
        {"nothing to hide", "", "nothing to hide"},
        {"aaaa", "aa", "aaaa"},
        {"x aa aaa", "aa", "x *** aaa"},
        // Percent-encoded, byte by byte or some of it, in either case of the digits.
        {"pin_code=%34%33%32%31&x", "4321", "pin_code=***&x"},
        {"pin_code=4%33%321", "4321", "pin_code=***"},
        {"p=%4a%4B", "JK", "p=***"},
        {"p=%4J", "J", "p=%4J"},
        // Broken by a line end, of any of the three kinds.
        {"pin 43\r\n21.", "4321", "pin ***."},
        {"pin 4\n3\r21.", "4321", "pin ***."},
        {"pin 43\n\n21.", "4321", "pin 43\n\n21."},
        // The parser's dump of bytes: the whole PIN, or two bytes or more of its start where the
        // dump ends.
        {"Bytes: 0x34 0x33 0x32 0x31", "4321", "Bytes: ***"},
        {"Bytes: 0xFF 0x34 0x33 0x32\n", "4321", "Bytes: 0xFF ***\n"},
        {"Bytes: 0xFF 0xFE 0x34 0x33", "4321", "Bytes: 0xFF 0xFE ***"},
        {"Bytes: 0xFF 0xFE 0xFD 0x34", "4321", "Bytes: 0xFF 0xFE 0xFD 0x34"},
        {"Bytes: 0x34 0x33 0x30 0x30", "4321", "Bytes: 0x34 0x33 0x30 0x30"},
        {"Bytes: 0xFF 0x34 0x33 0x32", "432", "Bytes: 0xFF ***"},
        {"Bytes: 0xFF 0xFE 0x34 0x33", "432", "Bytes: 0xFF 0xFE 0x34 0x33"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " with the PIN " << c.pin);
        EXPECT_EQ(withPinMasked(c.text, c.pin), c.masked) << c.text;
    }
}

// Controls beyond ASCII, as each code page has them: in UTF-8 the C1 controls, U+2028 and
// U+2029 and bytes 0x80 to 0x9F of no sequence; under any other code page the UTF-8 forms too
// (the parser's texts are UTF-8) and the bytes that stand for a control alone; a double-byte
// character stays whole.
TEST(RunEnd, ControlCharactersAreEncodedAsTheCodePageHasThem) {
    const struct {
        const char* name;
        std::string charset, text, encoded;
    } cases[] = {
        {"ASCII", "UTF-8", "a\x1B[2J\x07\x7F%\"", "a%1B[2J%07%7F%\""},
        {"C1 in UTF-8", "UTF-8",
         "a\xC2\x85"
         "b\xC2\x9B"
         "c\xC2\x80\xC2\x9F",
         "a%C2%85b%C2%9Bc%C2%80%C2%9F"},
        {"separators", "UTF-8",
         "a\xE2\x80\xA8"
         "b\xE2\x80\xA9"
         "c",
         "a%E2%80%A8b%E2%80%A9c"},
        {"letters stay", "UTF-8",
         "\xC2\xA0\xC3\xA9\xE2\x80\xA6\xE2\x82\xAC\xD0\x9B\xF0\x9F\x98\x80",
         "\xC2\xA0\xC3\xA9\xE2\x80\xA6\xE2\x82\xAC\xD0\x9B\xF0\x9F\x98\x80"},
        {"stray bytes", "UTF-8",
         "a\x9B"
         "b\x85\xFF\xC2",
         "a%9Bb%85\xFF\xC2"},
        {"overlong", "UTF-8", "\xC1\x85\xE0\x82\x85", "\xC1%85\xE0%82%85"},
        {"Windows-1252's letters", "CP1252", "\x85\x9B\x80\x92", "\x85\x9B\x80\x92"},
        {"Windows-1252's gaps", "CP1252",
         "a\x81"
         "b\x8D"
         "c\x9D",
         "a%81b%8Dc%9D"},
        {"UTF-8 forms under Windows-1252", "CP1252", "\xC2\x85\xE2\x80\xA8\xC3\xA9",
         "%C2%85%E2%80%A8\xC3\xA9"},
        {"ISO 8859-1's C1", "ISO-8859-1",
         "a\x85"
         "b\x9B\xE9",
         "a%85b%9B\xE9"},
        // Big5: A4 A4 and C2 85 (the second byte a C1 byte's value), then a lead byte alone.
        {"Big5's characters", "BIG5", "\xA4\xA4\xC2\x85\xA4\x1B", "\xA4\xA4\xC2\x85\xA4%1B"},
        {"a byte of no character under Big5", "BIG5",
         "a\x80"
         "b",
         "a%80b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(percentEncodeControlCharacters(c.text, {}, CodePage(c.charset)), c.encoded);
    }
    EXPECT_EQ(percentEncodeControlCharacters("a%\"\n\xC2\x85", "%\"", CodePage("UTF-8")),
              "a%25%22%0A%C2%85");
}

// A quote is cut only once the PIN is masked in all of the text, so no cut leaves its start; one
// the system cut already has a PIN's start at its end masked too.
TEST(RunEnd, AQuoteIsCutOnceThePinIsMasked) {
    const std::string kReply = "Error 178: card_id=8800123 pin_code=x4321 refused";
    const std::string kHead = "Start tag expected\r\nLine: 1\r\n";
    const struct {
        std::string text, pin;
        Quotes quotes;
        std::string shown;
    } cases[] = {
        {kReply, "4321", {{.size = kReply.size(), .limit = 40}}, kReply.substr(0, 37) + "***"},
        {"Error 1789: card_id=8800123 pin_code=x4321 refused",
         "4321",
         {{.size = 50, .limit = 40}},
         "Error 1789: card_id=8800123 pin_code=x**"},
        // After a head, with text after it; a PIN across a quote's edge counts as the quote's.
        {kHead + kReply + ".",
         "4321",
         {{.at = kHead.size(), .size = kReply.size(), .limit = 40}},
         kHead + kReply.substr(0, 37) + "***."},
        {"ab4321cd|", "4321", {{.at = 4, .size = 4, .limit = 2}}, "ab**|"},
        {"ab4321cd|", "4321", {{.at = 0, .size = 4, .limit = 5}}, "ab***cd|"},
        {"say 4321 4321 4321", "4321", {{.at = 4, .size = 14, .limit = 5}}, "say *** *"},
        // Cut without a PIN, or for the empty one: the limit alone.
        {"0123456789",
         "",
         {{.at = 2, .size = 6, .limit = 3}},
         "01234"
         "89"},
        {"0123456789", "4321", {{.size = 10, .limit = 4}}, "0123"},
        // Cut by the system: two bytes or more of the start of a PIN of four or more are hidden.
        {"mismatch: x432|", "4321", {{.size = 14, .cutAlready = true}}, "mismatch: x***|"},
        {"mismatch: x43", "4321", {{.size = 13, .cutAlready = true}}, "mismatch: x***"},
        {"mismatch: x4", "4321", {{.size = 12, .cutAlready = true}}, "mismatch: x4"},
        {"mismatch: x43", "4321", {{.size = 13}}, "mismatch: x43"},
        {"mismatch: x43", "432", {{.size = 13, .cutAlready = true}}, "mismatch: x43"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " with the PIN " << c.pin);
        EXPECT_EQ(withPinMasked(c.text, c.pin, c.quotes), c.shown) << c.text;
    }
}

TEST(RunEnd, ErrorReportTextAndTitle) {
    // A full stop is added unless the message already ends in one or in a closing bracket.
    EXPECT_EQ(errorReportText("Unable to write to /x/corvane.ini"),
              "Unable to write to /x/corvane.ini.");
    EXPECT_EQ(errorReportText("Cannot create file \"/x/url.txt\". Is a directory"),
              "Cannot create file \"/x/url.txt\". Is a directory.");
    EXPECT_EQ(errorReportText("Already ends."), "Already ends.");
    EXPECT_EQ(errorReportText("Ends in a bracket)"), "Ends in a bracket)");
    // The title ends at the first dot, not the last, so "my.tool.v2" gives "my". The first letter
    // keeps its case and the later ones become lower case.
    EXPECT_EQ(applicationTitle("Corvane"), "Corvane");
    EXPECT_EQ(applicationTitle("CORVANE.EXE"), "Corvane");
    EXPECT_EQ(applicationTitle("my.tool.v2"), "my");
    // Big5 A4 41 twice: second bytes that are the letter "A" stay as they are.
    EXPECT_EQ(applicationTitle("\xA4\x41\xA4\x41X.EXE", CodePage("BIG5")), "\xA4\x41\xA4\x41x");
}

}  // namespace
