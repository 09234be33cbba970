#pragma once
// Another program holding a file open, from its start to its end: hold_file.exe, which
// CORVANE_TEST_HOLD_FILE names, under Wine. It shares reading and writing but not deletion, or,
// held alone, nothing at all, as a program that locks the file while it writes it.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Eventually.h"
#include "ProgramRun.h"
#include "TempFolder.h"

class HeldFile {
  public:
    enum class Sharing { ReadAndWrite, Nothing };

    explicit HeldFile(const std::string& path, Sharing sharing = Sharing::ReadAndWrite) {
        const char* holder = std::getenv("CORVANE_TEST_HOLD_FILE");
        if (holder == nullptr) return;
        std::vector<std::string> arguments{spelledByTheProgram(path),
                                           spelledByTheProgram(signal_.file("held"))};
        if (sharing == Sharing::Nothing) arguments.emplace_back("alone");
        holder_ = startProgram(holder, arguments);
        held_ = eventually([&] { return signal_.exists("held"); });
    }
    ~HeldFile() {
        std::filesystem::remove(signal_.file("held"));
        if (holder_.pid > 0) waitProgram(holder_, std::chrono::seconds(60));
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    bool held() const { return held_; }

  private:
    TempFolder signal_;
    RunningProgram holder_;
    bool held_ = false;
};
