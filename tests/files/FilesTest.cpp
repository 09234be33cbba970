// Files beside the program are opened without following a link and without waiting, and must be
// regular files: each kind of entry against each way the system opens a file.
#include "files/Files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>

#include "TempFolder.h"
#include "files/IniFile.h"
#include "files/TextList.h"
#include "platform/FileReplacement.h"
#include "platform/FolderLock.h"
#include "text/Failure.h"

namespace {

namespace fs = std::filesystem;

// A FIFO that blocked an open would hang the test; the alarm ends it as a failure instead.
struct Watchdog {
    Watchdog() { ::alarm(20); }
    ~Watchdog() { ::alarm(0); }
};

struct Entry {
    const char* kind;
    std::function<void(const TempFolder& folder, const std::string& name)> make;
};

const Entry kEntries[] = {
    {"link to a file outside",
     [](const TempFolder& folder, const std::string& name) {
         folder.write("outside/target", "outside bytes");
         fs::create_symlink(folder.file("outside/target"), folder.file(name));
     }},
    {"dangling link",
     [](const TempFolder& folder, const std::string& name) {
         fs::create_symlink(folder.file("outside/missing"), folder.file(name));
     }},
    {"FIFO",
     [](const TempFolder& folder, const std::string& name) {
         ASSERT_EQ(::mkfifo(folder.file(name).c_str(), 0644), 0);
     }},
};

struct Use {
    const char* name;
    const char* message;  // what the failure says
    std::function<void(const std::string& path)> run;
};

const Use kUses[] = {
    {"read whole", "Not a regular file", [](const std::string& path) { readWholeFile(path); }},
    {"first line", "Not a regular file",
     [](const std::string& path) { TextList::LoadFirstLine(path, 100); }},
    {"save text list", "Not a regular file",
     [](const std::string& path) { TextList::SaveToFile(path, {"x"}); }},
    {"write ini", "Unable to write to",
     [](const std::string& path) {
         IniFile(path).WriteStrings("result", {{"a", "1"}});
     }},
};

TEST(Files, OnlyRegularFilesAreOpened) {
    const Watchdog watchdog;
    for (const Entry& entry : kEntries) {
        SCOPED_TRACE(entry.kind);
        for (const Use& use : kUses) {
            SCOPED_TRACE(use.name);
            TempFolder folder;
            fs::create_directory(folder.file("outside"));
            entry.make(folder, "file");
            const auto outsideBefore = folder.names();
            try {
                use.run(folder.file("file"));
                ADD_FAILURE() << use.name << " went through a " << entry.kind;
            } catch (const Failure& failure) {
                const std::string message = failure.what();
                EXPECT_NE(message.find(use.message), std::string::npos)
                    << use.name << ", " << entry.kind << ": " << message;
                EXPECT_FALSE(failure.reason().empty()) << use.name << ", " << entry.kind;
            }
            EXPECT_FALSE(fs::exists(folder.file("outside/missing")))
                << use.name << ", " << entry.kind;
            if (fs::exists(folder.file("outside/target"))) {
                EXPECT_EQ(folder.read("outside/target"), "outside bytes") << use.name;
            }
            EXPECT_EQ(folder.names(), outsideBefore) << use.name << ", " << entry.kind;
        }
    }
}

// A limit on the size of the files the process writes: a write past it fails as on a full disk,
// without the signal that would end the process.
struct FileSizeLimit {
    explicit FileSizeLimit(rlim_t bytes) : signal(std::signal(SIGXFSZ, SIG_IGN)) {
        ::getrlimit(RLIMIT_FSIZE, &before);
        const rlimit limited{bytes, before.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, signal);
    }
    rlimit before{};
    void (*signal)(int);
};

// A file written again holds only what the writer wrote, also when it stopped half-way: nothing is
// left of a longer file it replaced.
TEST(Files, AWrittenFileEndsAfterTheWritersLastByte) {
    const std::string large(100'000, 'L');
    const struct {
        const char* name;
        std::function<void(const std::string& path)> write;
        std::string left;
    } cases[] = {
        {"closed", [](const std::string& path) { writeWholeFile(path, "short"); }, "short"},
        {"given up after a large piece",
         [&](const std::string& path) {
             FileWriter file(path);
             file.write(large);
         },
         large},
        {"stopped by a write error",
         [](const std::string& path) {
             const FileSizeLimit limit(100);
             EXPECT_THROW(writeWholeFile(path, std::string(1000, 'x')), Failure);
         },
         std::string(100, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        folder.write("url.txt", std::string(300'000, 'o'));
        c.write(folder.file("url.txt"));
        EXPECT_EQ(folder.read("url.txt"), c.left) << c.name;
    }
}

// Each failure says what failed in the system's words and keeps the system's error apart.
TEST(Files, FailuresKeepTheirReason) {
    TempFolder folder;
    fs::create_directory(folder.file("END.TXT"));
    const struct {
        const char* name;
        std::function<void()> run;
        std::string message, reason;
    } cases[] = {
        {"delete a folder", [&] { deleteFile(folder.file("END.TXT")); },
         "Cannot delete file \"" + folder.file("END.TXT") + "\". " + std::strerror(EISDIR),
         std::strerror(EISDIR)},
        {"write past the file size limit",
         [&] {
             const FileSizeLimit limit(100);
             writeWholeFile(folder.file("corvane.log"), std::string(1000, 'x'));
         },
         "Stream write error", folder.file("corvane.log") + ": " + std::strerror(EFBIG)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.run();
            ADD_FAILURE() << c.name << " went through";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.what(), c.message) << c.name;
            EXPECT_EQ(failure.reason(), c.reason) << c.name;
        }
    }
    // A file that is not there is as good as removed.
    EXPECT_NO_THROW(deleteFile(folder.file("missing")));
}

// The application folder is the folder of the path the program was started by: a link to the
// program counts as the program in the link's folder, its folder made absolute and resolved; a
// bare name (found through PATH) or no argv[0] at all leave the executable's own path.
TEST(Files, TheApplicationPathIsThePathTheProgramWasStartedBy) {
    TempFolder folder;
    fs::create_directories(folder.file("install"));
    fs::create_directories(folder.file("lane"));
    folder.write("install/Corvane", "");
    fs::create_symlink(folder.file("install/Corvane"), folder.file("lane/Corvane"));
    fs::create_directory_symlink(folder.file("lane"), folder.file("lane-link"));
    const std::string lane = fs::canonical(folder.file("lane")).string() + "/";
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    // Relative to the working folder; the link itself must stay unresolved.
    const std::string relative = (fs::relative(folder.file("lane")) / "Corvane").string();
    ASSERT_NE(relative.find('/'), std::string::npos);
    const struct {
        std::string startedAs;
        const char* expected;  // nothing: `self`
    } found[] = {
        {folder.file("lane/Corvane"), "lane"},
        {relative, "lane"},
        {folder.file("lane-link/Corvane"), "lane"},
        {folder.file("lane/./Corvane"), "lane"},
        {"core_tests", nullptr},
    };
    for (const auto& c : found) {
        SCOPED_TRACE(c.startedAs);
        const std::string expected = c.expected ? lane + "Corvane" : self;
        EXPECT_EQ(applicationPath(c.startedAs.c_str()), expected) << c.startedAs;
    }
    EXPECT_EQ(applicationPath(nullptr), self);

    const struct {
        std::string startedAs;
        int error;
    } refused[] = {
        {folder.file("lane/gone"), ENOENT},
        {folder.file("gone/Corvane"), ENOENT},
        {folder.file("lane"), EISDIR},
        {folder.file("lane/"), EISDIR},
        {folder.file("lane/Corvane/Corvane"), ENOTDIR},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.startedAs);
        try {
            applicationPath(c.startedAs.c_str());
            ADD_FAILURE() << c.startedAs << " was taken";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.what(),
                      "Cannot find the program's own path. " + std::string(std::strerror(c.error)))
                << c.startedAs;
        }
    }

    // A working folder that is gone leaves a relative path nothing to stand on.
    const fs::path working = fs::current_path();
    fs::create_directory(folder.file("working"));
    fs::current_path(folder.file("working"));
    fs::remove(folder.file("working"));
    EXPECT_THROW(applicationPath("./Corvane"), Failure);
    fs::current_path(working);
}

TEST(Files, AFolderHoldTellsAFailureFromAWaitThatRanOut) {
    using Wait = platform::FolderLock::Wait;
    TempFolder folder;
    platform::Error error;
    EXPECT_EQ(platform::FolderLock(folder.file("missing")).acquire({}, error), Wait::Failed);
    EXPECT_EQ(platform::errorText(error), std::strerror(ENOENT));
    platform::FolderLock first(folder.path());
    ASSERT_TRUE(first.markStart(error));
    ASSERT_EQ(first.acquire({}, error), Wait::Held);
    platform::FolderLock second(folder.path());
    ASSERT_TRUE(second.markStart(error));
    EXPECT_EQ(second.acquire({}, error), Wait::RanOut);
}

// A temporary file that cannot go is named with the reason, and the others go all the same; so is
// a folder that cannot be read.
TEST(Files, ALeftTemporaryThatCannotGoIsNamedWithTheReason) {
    TempFolder folder;
    folder.write("corvane.ini.7-0.tmp", "left");
    fs::create_directory(folder.file("corvane.ini.7-1.tmp"));
    folder.write("corvane.ini.7-1.tmp/inside", "kept");
    folder.write("corvane.ini.7-2.tmp", "left");
    std::string left;
    platform::Error error;
    EXPECT_FALSE(platform::removeLeftTemporaries(folder.file("corvane.ini"), left, error));
    EXPECT_EQ(left, folder.file("corvane.ini.7-1.tmp"));
    EXPECT_EQ(platform::errorText(error), std::strerror(EISDIR));
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"corvane.ini.7-1.tmp"}));

    EXPECT_TRUE(platform::removeLeftTemporaries(folder.file("usecard.ini"), left, error));
    EXPECT_FALSE(platform::removeLeftTemporaries(folder.file("gone/usecard.ini"), left, error));
    EXPECT_EQ(left, folder.file("gone/"));
    EXPECT_EQ(platform::errorText(error), std::strerror(ENOENT));
}

TEST(Files, AnIniFileThatCannotBeReadGivesTheDefault) {
    const Watchdog watchdog;
    for (const Entry& entry : kEntries) {
        SCOPED_TRACE(entry.kind);
        TempFolder folder;
        fs::create_directory(folder.file("outside"));
        folder.write("outside/target", "[SET]\r\nRPCHOST=outside\r\n");
        entry.make(folder, "FormSaveCard.ini");
        const IniFile settings(folder.file("FormSaveCard.ini"));
        EXPECT_EQ(settings.ReadString("SET", "RPCHOST", "dflt"), "dflt") << entry.kind;
        EXPECT_TRUE(settings.readFailure()) << entry.kind;
        if (!settings.readFailure()) continue;
        EXPECT_TRUE(std::string(settings.readFailure()->what()).starts_with("Cannot open file"))
            << entry.kind;
    }
}

TEST(Files, FirstLineIsReadUpToItsEndOnly) {
    TempFolder folder;
    const struct {
        std::string file, line;
    } cases[] = {
        {"", ""},
        {"4711", "4711"},
        {" 4711 \r\nrest", " 4711 "},
        {"ab\ncd", "ab"},
        {std::string("ab\0cd\n", 6), "ab"},
        {std::string(100, 'x') + "\n" + std::string(1000, 'y'), std::string(100, 'x')},
        {std::string(5000, 'z') + "\r", std::string(5000, 'z')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.file));
        folder.write("MCH_NO.TXT", c.file);
        EXPECT_EQ(TextList::LoadFirstLine(folder.file("MCH_NO.TXT"), 5000), c.line);
    }
    folder.write("MCH_NO.TXT", std::string(5001, 'z'));
    EXPECT_THROW(TextList::LoadFirstLine(folder.file("MCH_NO.TXT"), 5000), Failure);
}

}  // namespace
