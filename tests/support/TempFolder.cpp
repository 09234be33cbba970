#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>

void makeReadOnly(const std::string& path) {
    namespace fs = std::filesystem;
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

TempFolder::TempFolder() {
    // Tests that run programs side by side make their folders from several threads.
    static std::mutex naming;
    const std::lock_guard hold(naming);
    static std::mt19937_64 random(std::random_device{}());
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Letters only: the runs mask a PIN wherever it stands in a report, and the tests' PINs
        // are digits, so no folder path in a report may hold one by chance.
        std::string name = "corvane-test-";
        for (int letter = 0; letter < 10; ++letter) name += static_cast<char>('a' + random() % 26);
        path_ = std::filesystem::temp_directory_path() / name;
        if (std::filesystem::create_directory(path_)) return;
    }
    throw std::runtime_error("no new temporary folder");
}

TempFolder::~TempFolder() {
    if (beforeTempFolderRemoved != nullptr) beforeTempFolderRemoved(path_);
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void TempFolder::write(const std::string& name, const std::string& bytes) const {
    std::ofstream(file(name), std::ios::binary) << bytes;
}

std::string TempFolder::read(const std::string& name) const {
    std::ifstream in(file(name), std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file(name));
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool TempFolder::exists(const std::string& name) const {
    // The link itself is looked at, not its target, so a dangling symbolic link counts as
    // existing.
    return std::filesystem::exists(std::filesystem::symlink_status(file(name)));
}

std::vector<std::string> TempFolder::names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
