#include "files/IniFile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "TempFolder.h"
#include "platform/Failure.h"

namespace {

struct WriteCase {
    const char* name;
    std::string before;
    std::vector<std::pair<std::string, std::string>> writes;  // keys of section "result"
    std::string after;
};

class IniWrite : public testing::TestWithParam<WriteCase> {};

TEST_P(IniWrite, ChangesOnlyWhatItWrites) {
    std::string text = GetParam().before;
    for (const auto& [key, value] : GetParam().writes)
        text = withKeyWritten(text, "result", key, value);
    EXPECT_EQ(text, GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniWrite,
    testing::Values(WriteCase{"NewFile",
                              "",
                              {{"amt", "0"}, {"con", "no"}, {"note", ""}},
                              "[result]\r\namt=0\r\ncon=no\r\nnote=\r\n"},
                    WriteCase{"ReplacesInPlace",
                              "[result]\r\ncard_no=1\r\namt=5\r\ncon=ok\r\n",
                              {{"AMT", "   500"}},
                              "[result]\r\ncard_no=1\r\nAMT=   500\r\ncon=ok\r\n"},
                    WriteCase{"EmptyValueKeepsKey",
                              "[result]\r\nnote=old text\r\n",
                              {{"note", ""}},
                              "[result]\r\nnote=\r\n"},
                    WriteCase{"NewKeyAtEndOfSectionBeforeBlankLines",
                              "[Result]\r\na=1\r\n\r\n[other]\r\nb=2\r\n",
                              {{"card_no", "7"}},
                              "[Result]\r\na=1\r\ncard_no=7\r\n\r\n[other]\r\nb=2\r\n"},
                    WriteCase{"OtherLinesByteForByte",
                              "; caller's note\n[other]\nx = y \n[ result ]\namt=1",
                              {{"amt", "2"}, {"con", "ok"}},
                              "; caller's note\n[other]\nx = y \n[ result ]\namt=2\r\ncon=ok\r\n"},
                    WriteCase{"SectionAddedAfterUnendedLine",
                              "[other]\nx=1",
                              {{"con", "no"}},
                              "[other]\nx=1\r\n[result]\r\ncon=no\r\n"},
                    WriteCase{"ControlBytesInAValueStayOnItsLine",
                              "[result]\r\ncard_no=1\r\n",
                              {{"card_no", "8800111\r\n[result]\r\namt=99999\r\ncon=ok"},
                               {"note", "a\nb=c\td\x7f\x01"}},
                              "[result]\r\ncard_no=8800111%0D%0A[result]%0D%0Aamt=99999%0D%0Acon=ok"
                              "\r\nnote=a%0Ab=c%09d%7F%01\r\n"},
                    WriteCase{"KeyWithBlanksAroundMatches",
                              "[result]\r\n  con  = ok\r\n",
                              {{"con", "no"}},
                              "[result]\r\ncon=no\r\n"},
                    WriteCase{"FirstOfTwoSectionsCounts",
                              "[result]\r\na=1\r\n[result]\r\na=2\r\n",
                              {{"a", "3"}},
                              "[result]\r\na=3\r\n[result]\r\na=2\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ReadCase {
    const char* name;
    std::string file;  // empty: no file at all
    std::string section, key, expected;
};

class IniRead : public testing::TestWithParam<ReadCase> {};

TEST_P(IniRead, GivesValueOrDefault) {
    TempFolder folder;
    if (!GetParam().file.empty()) folder.write("FormSaveCard.ini", GetParam().file);
    const IniFile ini(folder.file("FormSaveCard.ini"));
    EXPECT_EQ(ini.ReadString(GetParam().section, GetParam().key, "DEFAULT"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniRead,
    testing::Values(
        ReadCase{"NoFile", "", "SET", "RPCHOST", "DEFAULT"},
        ReadCase{"NoSection", "[other]\r\nRPCHOST=x\r\n", "SET", "RPCHOST", "DEFAULT"},
        ReadCase{"NoKey", "[SET]\r\nRPCPORT=1\r\n", "SET", "RPCHOST", "DEFAULT"},
        ReadCase{"EmptyValue", "[SET]\r\nRPCHOST=\r\n", "SET", "RPCHOST", ""},
        ReadCase{"CaseInsensitiveNames", "[set]\nrpchost=10.0.0.9\n", "SET", "RPCHOST", "10.0.0.9"},
        ReadCase{"BlanksAndQuotesRemoved", "[SET]\nRPCHOST = \"a b\" \n", "SET", "RPCHOST", "a b"},
        ReadCase{"Truncated", "[SET]\nRPCHOST=" + std::string(3000, 'h') + "\n", "SET", "RPCHOST",
                 std::string(2047, 'h')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IniFile, WritesThroughAndKeepsPermissions) {
    TempFolder folder;
    folder.write("corvane.ini", "[result]\r\namt=1\r\n");
    std::filesystem::permissions(folder.file("corvane.ini"), std::filesystem::perms(0640));
    IniFile(folder.file("corvane.ini")).WriteStrings("result", {{"amt", "2"}, {"con", "ok"}});
    EXPECT_EQ(folder.read("corvane.ini"), "[result]\r\namt=2\r\ncon=ok\r\n");
#ifndef _WIN32  // Windows keeps access rights apart from these bits
    EXPECT_EQ(std::filesystem::status(folder.file("corvane.ini")).permissions(),
              std::filesystem::perms(0640));
#endif
    EXPECT_EQ(folder.names(), std::vector<std::string>{"corvane.ini"});
}

TEST(IniFile, ReadOnlyFileFailsAndStaysUnchanged) {
    TempFolder folder;
    folder.write("usecard.ini", "[result]\r\namt=1\r\n");
    makeReadOnly(folder.file("usecard.ini"));
    IniFile ini(folder.file("usecard.ini"));
    try {
        ini.WriteStrings("result", {{"amt", "2"}});
        FAIL() << "a read-only file was written";
    } catch (const Failure& failure) {
        EXPECT_EQ(std::string(failure.what()), "Unable to write to " + folder.file("usecard.ini"));
    }
    EXPECT_EQ(folder.read("usecard.ini"), "[result]\r\namt=1\r\n");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"usecard.ini"});
}

}  // namespace
