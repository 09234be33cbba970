#pragma once
// The steps that hand the outcome to the calling program through corvane.ini and usecard.ini in
// the given folder, section "result". Each writes corvane.ini first, then usecard.ini, each file
// replaced once with all of the step's keys, and fails with message::unableToWriteTo at the first
// file that fails (a HeldFileFailure where a file another program holds open could not be
// updated where it stands). They write files and nothing else: the run keeps its own state and
// view.
#include <array>
#include <optional>
#include <string>

#include "files/IniFile.h"

// The result files, each replaced as a whole.
inline constexpr std::array<const char*, 2> kResultFiles{"corvane.ini", "usecard.ini"};

// The result files of one query. Each file is read at its first step and every later step builds
// on the text the query read or wrote, never on a file read again: a write that failed may have
// left the file torn. A file that could not be read is read again by the next step.
class ResultFiles {
  public:
    explicit ResultFiles(std::string folder) : folder_(std::move(folder)) {}

    // The reply holds no record: the amount in its general form and con "no".
    void noRecordsStep(const std::string& card, const std::string& amount);
    // However the reading ended: the card and the sum as the run shows them, con "ok".
    void closingStep(const std::string& card, const std::string& sum);
    // After any failure from the transfer on: amt "0" and con "no".
    void failureStep();

  private:
    void write(size_t file, const IniKeys& keys);

    std::string folder_;
    std::array<std::optional<IniFile>, kResultFiles.size()> files_;
};
