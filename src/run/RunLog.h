#pragma once
// The run's log: corvane.log beside the program, one line for every run, so that whoever looks
// after a shop can tell why a run ended as it did without a standard error to read. Lines are
// bytes in the system code page ending in CR LF; a value's control bytes, "%" and '"' are
// percent-encoded, so no value can end a line or a field. The PIN is never in it.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Locale.h"
#include "run/RunState.h"

// A log that would pass this many bytes is renamed corvane.log.1 first: two files at most.
inline constexpr std::uint64_t kRunLogLimit = 1 << 20;
// No line takes corvane.log past this, whether the rename failed or a run that does not hold
// the folder appends: the log stays bounded when corvane.log.1 cannot be replaced.
inline constexpr std::uint64_t kRunLogHardLimit = 2 * kRunLogLimit;
inline constexpr const char* kRunLogName = "corvane.log";
inline constexpr const char* kOldRunLogName = "corvane.log.1";

// How a run ended: with its records, without records, with a failure, without its folder, or
// before it, at an earlier END.TXT it could not remove. A run ends as a failure until its reading
// says otherwise.
enum class Outcome { Records, NoRecords, Failure, NotHeld, EndNotRemoved };

// The outcome as the log names it: "records", "no records", "failure", "not held",
// "END.TXT not removed".
std::string_view outcomeName(Outcome outcome);

struct RunOutcome {
    std::string card;  // as the run had it
    std::string lastId;
    std::string host;  // the server as the settings name it
    std::string port;
    bool tls = false;
    bool unattended = false;      // RPCUNATTENDED on
    bool merchantMarked = false;  // MCH_NO.TXT starts with a UTF-8 byte-order mark, sent as it is
    Outcome outcome = Outcome::Failure;
    size_t records = 0;  // for records: how many, and the total as shown
    std::string total;
    std::string con, amt;  // as written to corvane.ini; empty where nothing was written
    int exitCode = 1;
    std::string reason;  // for a failure: its report on standard error
};

// The outcome of a run over this state before it has one: its card, its last id, its server, its
// settings worth a look.
RunOutcome outcomeFor(const RunState& state);

// The line without its line end: the local time with its UTC offset, the process id, the
// program's version, then the outcome's fields as key=value, texts quoted, and the milliseconds
// since the process started.
// "unattended=1" and "mch_no_bom=1" stand only where they hold.
std::string runLogLine(const RunOutcome& outcome, const platform::LocalTime& time,
                       unsigned long processId, long long milliseconds);

// The milliseconds since the process started.
long long millisecondsSinceStart();

// Appends the line and CR LF to the log in the folder; where the log's last line was cut short,
// the line starts on a line of its own. A run that holds the folder first renames a log the line
// would take past kRunLogLimit to corvane.log.1; one that does not hold it only appends. Fails
// with message::cannotWriteLog, the system's error its reason, also where the line would take the
// log past kRunLogHardLimit; a rename that fails keeps the line in corvane.log and then fails with
// message::cannotRenameLog.
void appendRunLog(const std::string& folder, std::string_view line, bool folderHeld);

// The whole of it for a run's end: the line; a failure to write it is reported on standard error
// under the title and changes nothing else.
void logRun(const std::string& folder, const std::string& title, const RunOutcome& outcome,
            bool folderHeld);
