#include "run/RunLog.h"

#include <chrono>
#include <cstdio>
#include <exception>

#include "platform/AsciiText.h"
#include "platform/Failure.h"
#include "run/RunEnd.h"

namespace {

// Taken before main runs: the run's duration counts its wait for the folder too.
const auto kProcessStart = std::chrono::steady_clock::now();

// A value as the log shows it: quoted, with nothing in it that could end the field or the line.
std::string quoted(std::string_view value) {
    std::string text;
    for (const char c : value) {
        if (c == '%' || c == '"') {
            char code[4];
            std::snprintf(code, sizeof code, "%%%02X", static_cast<unsigned char>(c));
            text += code;
        } else {
            text += c;
        }
    }
    return "\"" + percentEncodeControls(text) + "\"";
}

std::string timestamp(const platform::LocalTime& time) {
    const int offset = time.utcOffsetMinutes;
    const int magnitude = offset < 0 ? -offset : offset;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d", time.year,
                  time.month, time.day, time.hour, time.minute, time.second, time.millisecond,
                  offset < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    return text;
}

Failure logFailure(const std::string& path, const platform::Error& error) {
    const std::string reason = platform::errorText(error);
    return Failure("Cannot write the log \"" + path + "\". " + reason, reason);
}

}  // namespace

std::string runLogLine(const RunOutcome& outcome, const platform::LocalTime& time,
                       unsigned long processId, long long milliseconds) {
    std::string line = timestamp(time) + " pid=" + std::to_string(processId);
    line += " card=" + quoted(outcome.card) + " last_id=" + quoted(outcome.lastId);
    line += " outcome=" + quoted(outcome.outcome);
    if (outcome.outcome == "records") {
        line += " count=" + std::to_string(outcome.records) + " total=" + quoted(outcome.total);
    }
    line += " con=" + quoted(outcome.con) + " amt=" + quoted(outcome.amt);
    line += " exit=" + std::to_string(outcome.exitCode) + " ms=" + std::to_string(milliseconds);
    if (!outcome.reason.empty()) line += " reason=" + quoted(outcome.reason);
    return line;
}

long long millisecondsSinceStart() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 kProcessStart)
        .count();
}

void appendRunLog(const std::string& folder, std::string_view line, bool folderHeld) {
    const std::string path = folder + kRunLogName;
    const std::string bytes = std::string(line) + "\r\n";
    platform::Error error;
    platform::FileHandle file = platform::openRegularFile(path, platform::Access::Append, error);
    if (file == platform::kNoFile) throw logFailure(path, error);
    const auto size = platform::fileSize(file, error);
    if (folderHeld && size && *size > 0 && *size + bytes.size() > kRunLogLimit) {
        platform::closeFile(file, error);
        if (!platform::renameFile(path, folder + kOldRunLogName, error)) {
            throw logFailure(path, error);
        }
        file = platform::openRegularFile(path, platform::Access::Append, error);
        if (file == platform::kNoFile) throw logFailure(path, error);
    }
    const bool written = size && platform::writeAll(file, bytes, error);
    const bool closed = platform::closeFile(file, error);
    if (!written || !closed) throw logFailure(path, error);
}

void logRun(const std::string& folder, const std::string& title, const RunOutcome& outcome,
            bool folderHeld) {
    try {
        const std::string line = runLogLine(outcome, platform::localTimeNow(),
                                            platform::processId(), millisecondsSinceStart());
        appendRunLog(folder, line, folderHeld);
    } catch (const std::exception& failure) {
        reportOnStandardError(title, failure.what() + reasonInBrackets(failure));
    }
}
