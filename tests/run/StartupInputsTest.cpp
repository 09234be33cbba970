#include "run/StartupInputs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "SystemTexts.h"
#include "TempFolder.h"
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
    EXPECT_THROW(readStartupInputs(state, folder.path(), {"1234", "5678", "99"}), Failure);
    EXPECT_EQ(state.MerchantNo, "");
    EXPECT_EQ(state[Field::ED_CARD], "1234");
    EXPECT_EQ(state[Field::Ed_Sum], "0");
}

}  // namespace
