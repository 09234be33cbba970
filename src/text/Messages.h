#pragma once
// The program's own messages that more than one place gives, each written once. Callers, tests
// and the integrators' page quote them as they stand: changing a text here changes what they see.
// A failure's reason stays apart from its message (Failure.h).
#include <string>

namespace message {

inline constexpr char kConnectionClosed[] = "Connection closed gracefully";
inline constexpr char kReplyBodyTooLong[] = "Reply body too long";
inline constexpr char kLineTooLong[] = "Maximum line length exceeded";
inline constexpr char kOutOfMemory[] = "Out of memory";
// The report of a run that leaves its folder, and END.TXT, to a newer one.
inline constexpr char kNewerRunTookOver[] = "a newer run took over the folder";

// "Cannot open file "PATH". WHY": a file that could not be read, or not all of it.
inline std::string cannotOpenFile(const std::string& path, const std::string& why) {
    return "Cannot open file \"" + path + "\". " + why;
}

// "Cannot write the log "PATH". WHY".
inline std::string cannotWriteLog(const std::string& path, const std::string& why) {
    return "Cannot write the log \"" + path + "\". " + why;
}

}  // namespace message
