#pragma once
// The steps that hand the outcome to the calling program through corvane.ini and usecard.ini in
// the given folder, section "result". Each writes corvane.ini first, then usecard.ini, each file
// replaced once with all of the step's keys, and fails with message::unableToWriteTo at the first
// file that fails. They write files and nothing else: the run keeps its own state and view.
#include <array>
#include <string>

// The result files, each replaced as a whole.
inline constexpr std::array<const char*, 2> kResultFiles{"corvane.ini", "usecard.ini"};

// The reply holds no record: the amount in its general form and con "no".
void noRecordsStep(const std::string& folder, const std::string& card, const std::string& amount);
// However the reading ended: the card and the sum as the run shows them, con "ok".
void closingStep(const std::string& folder, const std::string& card, const std::string& sum);
// After any failure from the transfer on: amt "0" and con "no".
void failureStep(const std::string& folder);
