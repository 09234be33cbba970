#pragma once
// The start-up inputs of a run, read into its run state: the merchant number from MCH_NO.TXT,
// the server from FormSaveCard.ini (with TLS only where RPCTLS is exactly "1"), the three
// arguments, and the sum "0".
#include <string>

#include "files/IniFile.h"
#include "run/CommandLine.h"
#include "run/RunState.h"

// A merchant number's first line longer than this cannot be meant; such a file counts as one
// that cannot be read.
inline constexpr size_t kMaxMerchantLine = 64 * 1024;

// The merchant number: the first line of MCH_NO.TXT trimmed, "NONE" when that is empty, the
// empty text when the file is missing. Fails with "Cannot open file "%s". %s".
std::string readMerchantNo(const std::string& path);

// The server and the run's own settings from FormSaveCard.ini into the run state; "RPCLOG=0"
// keeps the run out of corvane.log.
void readSettings(RunState& state, const IniFile& settings);

// Fills the run state in the order the window's creation does, from the files in the folder (with
// its trailing separator). An unreadable MCH_NO.TXT leaves the merchant number empty and fails
// after the rest is filled.
void readStartupInputs(RunState& state, const std::string& folder, const Arguments& arguments);
