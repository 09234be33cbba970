#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <stdexcept>

void makeReadOnly(const std::string& path) {
    namespace fs = std::filesystem;
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

TempFolder::TempFolder() {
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

namespace {

// A file's bytes as a failed test shows them: printable ASCII as it is, line ends kept, every
// other byte as \xNN, at most 2 KiB; a file with a NUL byte is not shown.
std::string shown(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(2048, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    if (bytes.find('\0') != std::string::npos) return "(binary: a program, say)";
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 0x20 && byte < 0x7F) || c == '\n') {
            text += c;
        } else if (c != '\r') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += escaped;
        }
    }
    return text;
}

// What the folder holds, for a test that failed: each entry, and a regular file's bytes.
void tellWhatItHolds(const std::filesystem::path& folder) {
    std::error_code error;
    std::cout << "The folder " << folder.string() << " held:\n";
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::cout << "--- " << entry.path().filename().string();
        if (entry.is_symlink(error)) {
            std::cout << " (a link)\n";
        } else if (entry.is_directory(error)) {
            std::cout << " (a folder)\n";
        } else if (entry.is_regular_file(error)) {
            std::cout << " (" << entry.file_size(error) << " bytes)\n"
                      << shown(entry.path()) << "\n";
        } else {
            std::cout << " (neither a file nor a folder)\n";
        }
    }
    std::cout << std::flush;
}

}  // namespace

TempFolder::~TempFolder() {
    if (testing::Test::HasFailure()) tellWhatItHolds(path_);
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
    return std::filesystem::exists(std::filesystem::symlink_status(file(name)));
}

std::vector<std::string> TempFolder::names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
