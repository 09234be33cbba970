// The update in place of a file that another program holds open, with writes that fail as a disk
// or a network share can: the file ends with its old bytes or the new ones whole, and the result
// says which.
#include "platform/FileReplacement.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "TempFolder.h"

namespace {

using platform::Error;
using platform::FileHandle;
using platform::Replacement;

// How many writes of the update still fail, each after half its bytes; -1: every one.
int gFailingWrites = 0;

// Writes half the bytes, then reports the disk's failure.
bool failingHalfWay(FileHandle file, std::string_view bytes, Error& error) {
    if (gFailingWrites == 0) return platform::writeAll(file, bytes, error);
    if (gFailingWrites > 0) --gFailingWrites;
    if (!platform::writeAll(file, bytes.substr(0, bytes.size() / 2), error)) return false;
    return platform::fail(error, ERROR_WRITE_FAULT);
}

// Writes half the bytes and reports them all written.
bool shortButSaysWhole(FileHandle file, std::string_view bytes, Error& error) {
    if (gFailingWrites == 0) return platform::writeAll(file, bytes, error);
    if (gFailingWrites > 0) --gFailingWrites;
    return platform::writeAll(file, bytes.substr(0, bytes.size() / 2), error);
}

struct InPlaceCase {
    const char* name;
    platform::WriteBytes write;
    int failingWrites;
    Replacement result;
    int code;  // the reason, a system error's number
    bool readBackDiffers;
};

void PrintTo(const InPlaceCase& c, std::ostream* out) {
    *out << c.name;
}

class InPlaceUpdate : public testing::TestWithParam<InPlaceCase> {};

TEST_P(InPlaceUpdate, EndsWithTheOldOrTheNewBytesAndSaysWhich) {
    const InPlaceCase& c = GetParam();
    const std::string before = "[till]\r\nname=front\r\n[result]\r\ncon=ok\r\nnote=stale\r\n";
    // Longer than the old bytes: half of it reaches past half of them.
    const std::string after =
        "[till]\r\nname=front\r\n[result]\r\ncard_no=8800123\r\ncon=no\r\namt=0\r\nnote=\r\n";
    TempFolder folder;
    folder.write("corvane.ini", before);
    // The C runtime's fopen(path, "r"): others may read and write, not delete.
    const HANDLE holder =
        ::CreateFileA(folder.file("corvane.ini").c_str(), GENERIC_READ,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    gFailingWrites = c.failingWrites;
    Error error;
    EXPECT_EQ(platform::updateInPlace(folder.file("corvane.ini"), after, error, c.write), c.result);
    ::CloseHandle(holder);
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(error.readBackDiffers, c.readBackDiffers);
    const std::string held = folder.read("corvane.ini");
    if (c.result == Replacement::Mixed) {
        EXPECT_TRUE(held != before && held != after) << held;
    } else {
        EXPECT_EQ(held, c.result == Replacement::Done ? after : before);
    }
    EXPECT_EQ(folder.names(), std::vector<std::string>{"corvane.ini"});
}

INSTANTIATE_TEST_SUITE_P(
    Writes, InPlaceUpdate,
    testing::Values(InPlaceCase{"Whole", platform::writeAll, 0, Replacement::Done, 0, false},
                    InPlaceCase{"FailingOnceHalfWay", failingHalfWay, 1, Replacement::OldBytesBack,
                                ERROR_WRITE_FAULT, false},
                    InPlaceCase{"FailingEveryTimeHalfWay", failingHalfWay, -1, Replacement::Mixed,
                                ERROR_WRITE_FAULT, false},
                    InPlaceCase{"ShortOnceButSayingWhole", shortButSaysWhole, 1,
                                Replacement::OldBytesBack, 0, true},
                    InPlaceCase{"ShortEveryTimeButSayingWhole", shortButSaysWhole, -1,
                                Replacement::Mixed, 0, true}),
    [](const testing::TestParamInfo<InPlaceCase>& info) { return info.param.name; });

}  // namespace
