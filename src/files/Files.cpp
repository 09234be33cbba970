#include "files/Files.h"

#include <utility>

#include "platform/CodePage.h"
#include "platform/Process.h"
#include "text/Failure.h"
#include "text/Messages.h"

namespace {

constexpr size_t kGatherLimit = 1 << 16;

Failure openFailure(const std::string& path, const platform::Error& error) {
    const std::string reason = platform::errorText(error);
    return Failure(message::cannotOpenFile(path, reason), reason);
}

// The message names neither the file nor the error; the reason does.
Failure writeFailure(const std::string& path, const platform::Error& error) {
    return Failure(message::kStreamWriteError, path + ": " + platform::errorText(error));
}

}  // namespace

std::string applicationPath(const char* startedAs) {
    platform::Error error;
    auto path = platform::startPath(startedAs, error);
    if (!path) {
        const std::string reason = platform::errorText(error);
        throw Failure(message::cannotFindOwnPath(reason), reason);
    }
    return std::move(*path);
}

// Keeps the last separator: where / is one, "/pos/run" gives "/pos/", and a bare "run" gives an
// empty string.
std::string extractFilePath(std::string_view path) {
    // The second byte of a double-byte character is never a separator, whatever its value.
    const CodePage& codePage = CodePage::system();
    size_t end = 0;
    for (size_t at = 0; at < path.size(); ++at) {
        if (codePage.isLeadByte(static_cast<unsigned char>(path[at]))) {
            // Skips the second byte too. In code page 932, for example, it can be 0x5C, the code
            // of a backslash.
            ++at;
        } else if (platform::kFolderSeparators.find(path[at]) != std::string_view::npos) {
            end = at + 1;
        }
    }
    return std::string(path.substr(0, end));
}

bool fileExists(const std::string& path) {
    platform::Error error;
    const std::optional<bool> exists = platform::existsAsNonFolder(path, error);
    if (!exists) throw openFailure(path, error);
    return *exists;
}

void deleteFile(const std::string& path) {
    platform::Error error;
    if (!platform::removeFile(path, error)) {
        const std::string reason = platform::errorText(error);
        throw Failure(message::cannotDeleteFile(path, reason), reason);
    }
}

FileReader::FileReader(std::string path, IfMissing missing) : path_(std::move(path)) {
    platform::Error error;
    file_ = platform::openRegularFile(path_, platform::Access::Read, error);
    if (file_ != platform::kNoFile) return;
    if (missing == IfMissing::ReadsNothing && platform::isNotFound(error)) return;
    throw openFailure(path_, error);
}

FileReader::~FileReader() {
    platform::Error ignored;
    if (file_ != platform::kNoFile) platform::closeFile(file_, ignored);
}

size_t FileReader::read(char* buffer, size_t size) {
    if (file_ == platform::kNoFile) return 0;
    platform::Error error;
    const auto got = platform::readSome(file_, buffer, size, error);
    if (!got) throw openFailure(path_, error);
    return *got;
}

std::string readWholeFile(const std::string& path, size_t limit, IfMissing missing) {
    FileReader file(path, missing);
    std::string content;
    char buffer[65536];
    while (const size_t got = file.read(buffer, sizeof buffer)) {
        content.append(buffer, got);
        if (content.size() > limit) {
            throw Failure(message::cannotOpenFile(path, message::longerThan(limit)));
        }
    }
    return content;
}

FileWriter::FileWriter(std::string path) : path_(std::move(path)) {
    platform::Error error;
    file_ = platform::openRegularFile(path_, platform::Access::Write, error, &created_);
    if (file_ == platform::kNoFile) {
        const std::string reason = platform::errorText(error);
        abandon(Failure(message::cannotCreateFile(path_, reason), reason));
    }
}

FileWriter::~FileWriter() {
    closeUnfinished();
}

std::string FileWriter::closeUnfinished() {
    platform::Error ignored;
    if (file_ != platform::kNoFile) {
        // A file that was there ends after what was written, as a file emptied first would end.
        if (!created_) platform::endFileHere(file_, ignored);
        platform::closeFile(std::exchange(file_, platform::kNoFile), ignored);
    }
    if (!std::exchange(created_, false)) return {};
    platform::Error error;
    if (platform::removeFile(path_, error)) return {};
    return message::cannotDeleteFile(path_, platform::errorText(error));
}

void FileWriter::abandon(const Failure& failure) {
    const std::string removal = closeUnfinished();
    if (removal.empty()) throw failure;
    throw Failure(failure.what(), failure.reason() + "; " + removal);
}

void FileWriter::write(std::string_view bytes) {
    if (gathered_.size() + bytes.size() <= kGatherLimit) {
        gathered_ += bytes;
        return;
    }
    flush();
    platform::Error error;
    if (bytes.size() < kGatherLimit) {
        gathered_ = bytes;
    } else if (!platform::writeAll(file_, bytes, error)) {
        abandon(writeFailure(path_, error));
    }
}

void FileWriter::flush() {
    platform::Error error;
    if (!platform::writeAll(file_, gathered_, error)) abandon(writeFailure(path_, error));
    gathered_.clear();
}

void FileWriter::close() {
    flush();
    platform::Error error;
    if (!platform::endFileHere(file_, error)) abandon(writeFailure(path_, error));
    if (!platform::closeFile(std::exchange(file_, platform::kNoFile), error)) {
        abandon(writeFailure(path_, error));
    }
    created_ = false;
}

void writeWholeFile(const std::string& path, std::string_view bytes) {
    FileWriter file(path);
    file.write(bytes);
    // Called explicitly because the destructor would neither write the gathered bytes nor report
    // an error.
    file.close();
}
