/*
 * Builds one line of text about how a run ended and appends it to the log in the run's folder. A
 * caller starts from outcomeFor, sets the result on what it returns and hands that to logRun,
 * which adds the time, process id and duration, has runLogLine format them and appendRunLog write
 * them. The lower layers throw when the log cannot be written; logRun turns that into a report, so
 * logging never changes how the run ends.
 */
#include "run/RunLog.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>

#include "CorvaneVersion.h"
#include "files/IniEncoding.h"
#include "platform/FileIo.h"
#include "platform/Process.h"
#include "run/Report.h"
#include "text/AsciiText.h"
#include "text/Failure.h"
#include "text/Messages.h"

namespace {

// Taken before main runs: the run's duration counts its wait for the folder too.
const auto kProcessStart = std::chrono::steady_clock::now();

// A value as the log shows it: quoted, with nothing in it that could end the field or the line.
std::string quoted(std::string_view value) {
    // The percent sign is encoded along with the quote, so a value that already contains the text
    // %22 cannot be mistaken for an encoded quote.
    return "\"" + percentEncodeControlCharacters(value, "%\"") + "\"";
}

std::string timestamp(const platform::LocalTime& time) {
    const int offset = time.utcOffsetMinutes;
    // The sign is printed apart from the digits: an offset of -210 minutes gives '-', 210 / 60 = 3
    // and 210 % 60 = 30, so "-03:30". Dividing the signed value would put a minus on the minutes
    // too.
    const int magnitude = offset < 0 ? -offset : offset;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d", time.year,
                  time.month, time.day, time.hour, time.minute, time.second, time.millisecond,
                  offset < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    return text;
}

// The port as a number where the settings give one, else as a quoted text.
std::string portField(std::string_view port) {
    if (const auto number = parseNumber<unsigned>(port)) return std::to_string(*number);
    return quoted(port);
}

Failure logFailure(const std::string& path, const platform::Error& error) {
    const std::string reason = platform::errorText(error);
    return Failure(message::cannotWriteLog(path, reason), reason);
}

}  // namespace

std::string_view outcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::Records:
            return "records";
        case Outcome::NoRecords:
            return "no records";
        case Outcome::Failure:
            return "failure";
        case Outcome::NotHeld:
            return "not held";
        case Outcome::EndNotRemoved:
            return "END.TXT not removed";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new outcome is left without a name.
    return "failure";
}

// Copies the state as it stands, so the card and last id must be in it first: a fresh RunState
// holds layout texts such as "ED_CARD", which would be logged as the card.
RunOutcome outcomeFor(const RunState& state) {
    RunOutcome outcome;
    outcome.card = state[Field::ED_CARD];
    outcome.lastId = state[Field::Ed_Lastid];
    outcome.host = state[Field::Edhost];
    outcome.port = state[Field::EdPort];
    outcome.tls = state.useTls();
    outcome.unattended = state.unattended;
    // The mark of a file saved as "UTF-8" goes into the request as part of the number.
    outcome.merchantMarked = state.MerchantNo.starts_with(kUtf8Mark);
    return outcome;
}

std::string runLogLine(const RunOutcome& outcome, const platform::LocalTime& time,
                       unsigned long processId, long long milliseconds) {
    std::string line = timestamp(time) + " pid=" + std::to_string(processId) +
                       " version=" + quoted(CORVANE_VERSION);
    line += " host=" + quoted(outcome.host) + " port=" + portField(outcome.port) +
            " tls=" + (outcome.tls ? "1" : "0");
    if (outcome.unattended) line += " unattended=1";
    line += " card=" + quoted(outcome.card) + " last_id=" + quoted(outcome.lastId);
    if (outcome.merchantMarked) line += " mch_no_bom=1";
    line += " outcome=" + quoted(outcomeName(outcome.outcome));
    // Count and total appear only with records; otherwise their defaults would read as a result of
    // zero.
    if (outcome.outcome == Outcome::Records) {
        line += " count=" + std::to_string(outcome.records) + " total=" + quoted(outcome.total);
    }
    line += " con=" + quoted(outcome.con) + " amt=" + quoted(outcome.amt);
    line += " exit=" + std::to_string(outcome.exitCode) + " ms=" + std::to_string(milliseconds);
    if (!outcome.reason.empty()) line += " reason=" + quoted(outcome.reason);
    return line;
}

// The steady clock keeps the duration right when the system time is changed during the run.
long long millisecondsSinceStart() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 kProcessStart)
        .count();
}

namespace {

// Whether the log's last line lacks its line end: a line cut short, by a full disk or a process
// killed while it wrote, must not take the next run's fields into it.
bool endsInsideALine(platform::FileHandle file, std::uint64_t size, platform::Error& error) {
    // Starts as a line end, and the size is tested first: an empty file has no last byte, and size
    // - 1 would wrap around.
    char last = '\n';
    return size > 0 && platform::readAt(file, size - 1, &last, 1, error) && last != '\n';
}

}  // namespace

void appendRunLog(const std::string& folder, std::string_view line, bool folderHeld) {
    const std::string path = folder + kRunLogName;
    const std::string oldPath = folder + kOldRunLogName;
    std::string bytes = std::string(line) + "\r\n";
    platform::Error error;
    platform::FileHandle file = platform::openRegularFile(path, platform::Access::Append, error);
    if (file == platform::kNoFile) throw logFailure(path, error);
    // Without a size the steps below are skipped, the write included; the file is still closed
    // before the failure is thrown.
    auto size = platform::fileSize(file, error);
    std::optional<Failure> rotation;
    // At 1,048,500 bytes a line of 100 with its ending passes 1,048,576 and the log is renamed;
    // landing exactly on the limit does not. An empty log is never renamed, however long the line.
    if (folderHeld && size && *size > 0 && *size + bytes.size() > kRunLogLimit) {
        platform::closeFile(file, error);
        if (!platform::renameFile(path, oldPath, error)) {
            const std::string reason = platform::errorText(error);
            // Kept for later instead of thrown, so that the line still gets written to the old
            // log.
            rotation.emplace(message::cannotRenameLog(path, oldPath, reason), reason);
        }
        file = platform::openRegularFile(path, platform::Access::Append, error);
        if (file == platform::kNoFile) throw logFailure(path, error);
        // Asked again, since the path may now name a new file or, after a failed rename, the same
        // full one.
        size = platform::fileSize(file, error);
    }
    // Added before the hard limit is tested, so these two bytes count towards it.
    if (size && endsInsideALine(file, *size, error)) bytes.insert(0, "\r\n");
    if (size && *size + bytes.size() > kRunLogHardLimit) {
        platform::closeFile(file, error);
        throw Failure(message::cannotWriteLog(path, message::logHasReached(kRunLogHardLimit)),
                      rotation ? rotation->what() : "");
    }
    const bool written = size && platform::writeAll(file, bytes, error);
    // Closed even after a failed write, to release the handle; a failed close counts as a failed
    // write.
    const bool closed = platform::closeFile(file, error);
    if (!written || !closed) throw logFailure(path, error);
    if (rotation) throw *rotation;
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
