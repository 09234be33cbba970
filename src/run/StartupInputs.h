#pragma once
// The start-up inputs of a run, read into its run state: the merchant number from MCH_NO.TXT,
// the server from FormSaveCard.ini, the three arguments, and the sum "0". Settings that guard the
// PIN or the till and are not understood refuse the run's query rather than fall back to their
// defaults.
#include <string>

#include "files/IniFile.h"
#include "run/CommandLine.h"
#include "run/RunState.h"

// A merchant number's first line longer than this cannot be meant; such a file counts as one
// that cannot be read.
inline constexpr size_t kMaxMerchantLine = 64 * 1024;
inline constexpr const char* kSettingsFileName = "FormSaveCard.ini";

// The merchant number: the first line of MCH_NO.TXT trimmed, "NONE" when that is empty, the
// empty text when the file is missing. Fails with message::cannotOpenFile.
std::string readMerchantNo(const std::string& path);

// The server and the run's own settings from FormSaveCard.ini into the run state; "RPCLOG=0"
// keeps the run out of corvane.log, "RPCUNATTENDED" set and not "0" ends a run a person would
// have to answer. A file that cannot be read, or that contradicts itself on a setting that
// guards the PIN or the till, leaves the state its refusal and turns the person away.
void readSettings(RunState& state, const IniFile& settings);
// The same from the folder's FormSaveCard.ini: only a missing file means the defaults.
void readSettingsIn(RunState& state, const std::string& folder);

// Fails before any connection where the settings that guard the PIN or the till are not
// understood: a settings file that is there but cannot be read (message::cannotOpenFile, the
// system's words), RPCTLS, RPCCAFILE or RPCUNATTENDED given again (a second [SET] section in any
// case, a second line of the key) with a value other than the one in force
// (message::givenMoreThanOnce: RPCTLS and RPCUNATTENDED compared by meaning, no value being "0",
// RPCCAFILE by its text), RPCTLS other than missing, empty, "0" or "1"
// (message::tlsSettingNotZeroOrOne), or RPCCAFILE with TLS off (message::kCaFileWithoutTls).
void checkSettings(const RunState& state);

// Fills the run state in the order the window's creation does, from the files in the folder (with
// its trailing separator). An unreadable MCH_NO.TXT leaves the merchant number empty and fails
// after the rest is filled.
void readStartupInputs(RunState& state, const std::string& folder, const Arguments& arguments);
