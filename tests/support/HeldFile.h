#pragma once
// Another program holding a file open without sharing its deletion, from its start to its end:
// hold_file.exe, which CORVANE_TEST_HOLD_FILE names, under Wine.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Eventually.h"
#include "ProgramRun.h"
#include "TempFolder.h"

class HeldFile {
  public:
    explicit HeldFile(const std::string& path) {
        const char* holder = std::getenv("CORVANE_TEST_HOLD_FILE");
        if (holder == nullptr) return;
        holder_ = startProgram(
            holder, {spelledByTheProgram(path), spelledByTheProgram(signal_.file("held"))});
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
