// Result files that another program holds open while a run writes them, on Windows, where an
// open file can refuse being replaced: the INI layer must succeed wherever the profile functions
// succeed, and fail only where they fail too.
#include <windows.h>

#include <gtest/gtest.h>

#include "TempFolder.h"
#include "files/IniFile.h"
#include "text/Failure.h"

namespace {

// Another program's handle on the file, held for the test's length.
class Holder {
  public:
    Holder(const std::string& path, DWORD share)
        : file_(::CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~Holder() { ::CloseHandle(file_); }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    bool held() const { return file_ != INVALID_HANDLE_VALUE; }

  private:
    HANDLE file_;
};

bool oursWrites(const std::string& path) {
    try {
        IniFile(path).WriteStrings("result", {{"amt", "2"}, {"con", "ok"}});
        return true;
    } catch (const Failure& failure) {
        EXPECT_EQ(std::string(failure.what()), "Unable to write to " + path);
        return false;
    }
}

bool profileWrites(const std::string& path) {
    const bool written = ::WritePrivateProfileStringA("result", "amt", "2", path.c_str()) != 0 &&
                         ::WritePrivateProfileStringA("result", "con", "ok", path.c_str()) != 0;
    ::WritePrivateProfileStringA(nullptr, nullptr, nullptr, path.c_str());  // flushed, not cached
    return written;
}

// How another program holds the file open.
struct HeldCase {
    const char* name;
    DWORD share;
    bool written;
};

void PrintTo(const HeldCase& c, std::ostream* out) {
    *out << c.name;
}

class HeldResultFile : public testing::TestWithParam<HeldCase> {};

TEST_P(HeldResultFile, WrittenWhereTheProfileFunctionsWriteIt) {
    const HeldCase& c = GetParam();
    const std::string before = "[result]\r\namt=1\r\n";
    TempFolder folder;
    folder.write("corvane.ini", before);
    folder.write("reference.ini", before);
    {
        const Holder ours(folder.file("corvane.ini"), c.share);
        const Holder reference(folder.file("reference.ini"), c.share);
        ASSERT_TRUE(ours.held() && reference.held()) << c.name;
        EXPECT_EQ(profileWrites(folder.file("reference.ini")), c.written) << c.name;
        EXPECT_EQ(oursWrites(folder.file("corvane.ini")), c.written) << c.name;
    }
    EXPECT_EQ(folder.read("corvane.ini"), c.written ? "[result]\r\namt=2\r\ncon=ok\r\n" : before)
        << c.name;
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"corvane.ini", "reference.ini"})) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeldResultFile,
    testing::Values(
        // The C runtime's fopen(path, "r"): others may read and write, not delete.
        HeldCase{"ReaderLettingOthersWrite", FILE_SHARE_READ | FILE_SHARE_WRITE, true},
        HeldCase{"ReaderLettingOthersDoAnything",
                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, true},
        HeldCase{"ReaderRefusingWrites", FILE_SHARE_READ, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A held file that another name links to is not written in place, where the write would reach
// that other name's file too: the replacement fails and both names keep their bytes.
TEST(HeldResultFile, NeverWrittenInPlaceThroughAHardLink) {
    const std::string before = "[result]\r\namt=1\r\n";
    TempFolder folder;
    TempFolder outside;
    outside.write("target.ini", before);
    ASSERT_NE(::CreateHardLinkA(folder.file("corvane.ini").c_str(),
                                outside.file("target.ini").c_str(), nullptr),
              0)
        << ::GetLastError();
    {
        const Holder holder(folder.file("corvane.ini"), FILE_SHARE_READ | FILE_SHARE_WRITE);
        ASSERT_TRUE(holder.held());
        EXPECT_FALSE(oursWrites(folder.file("corvane.ini")));
    }
    EXPECT_EQ(outside.read("target.ini"), before);
    EXPECT_EQ(folder.read("corvane.ini"), before);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"corvane.ini"});
}

}  // namespace
