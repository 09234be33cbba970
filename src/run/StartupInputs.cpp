#include "run/StartupInputs.h"

#include <exception>

#include "files/Files.h"
#include "files/IniFile.h"
#include "files/TextList.h"
#include "run/Report.h"
#include "text/AsciiText.h"
#include "text/Failure.h"
#include "text/Messages.h"

std::string readMerchantNo(const std::string& path) {
    if (!fileExists(path)) return "";
    // The trimmed result below is a view into this string, so the string needs a name and must
    // outlive it.
    const std::string line = TextList::LoadFirstLine(path, kMaxMerchantLine);
    const std::string_view merchant = trim(line);
    return merchant.empty() ? "NONE" : std::string(merchant);
}

namespace {

// RPCTLS as it is understood: no value means what "0" does.
std::string tlsMeaning(const std::string& value) {
    return value.empty() ? "0" : value;
}

// RPCUNATTENDED as it is understood: on for any value but none and "0".
bool unattendedMeaning(const std::string& value) {
    return !value.empty() && value != "0";
}

// Why a setting that guards the PIN cannot be taken as the file gives it: a value (in a second
// [SET] section, or a second line of the key) that says otherwise than the one in force, which is
// the first section's. Empty where every value agrees with it.
template <typename Meaning>
std::string contradiction(const IniFile& settings, const char* key, const std::string& inForce,
                          Meaning meaning) {
    std::string reason;
    settings.ReadEveryString("SET", key, "", [&](const std::string& value) {
        if (meaning(value) == meaning(inForce)) return true;
        reason = message::givenMoreThanOnce(kSettingsFileName, key, inForce, value);
        return false;
    });
    return reason;
}

// The first of the settings that guard the PIN or the till, as read, that the file contradicts.
std::string settingsContradiction(const IniFile& settings, const RunState& state,
                                  const std::string& unattended) {
    const std::string tls = contradiction(settings, "RPCTLS", state.tlsSetting, tlsMeaning);
    if (!tls.empty()) return tls;
    const std::string caFile = contradiction(settings, "RPCCAFILE", state.caFileName,
                                             [](const std::string& name) { return name; });
    if (!caFile.empty()) return caFile;
    return contradiction(settings, "RPCUNATTENDED", unattended, unattendedMeaning);
}

}  // namespace

void readSettings(RunState& state, const IniFile& settings) {
    state[Field::Edhost] = settings.ReadString("SET", "RPCHOST", "127.0.0.1");
    state[Field::EdPort] = settings.ReadString("SET", "RPCPORT", "8080");
    state.tlsSetting = settings.ReadString("SET", "RPCTLS", "");
    state.caFileName = settings.ReadString("SET", "RPCCAFILE", "");
    state.logWanted = settings.ReadString("SET", "RPCLOG", "1") != "0";
    const std::string unattended = settings.ReadString("SET", "RPCUNATTENDED", "");
    if (const auto& failure = settings.readFailure()) {
        state.settingsRefusal = failure->what() + reasonInBrackets(*failure);
    } else {
        state.settingsRefusal = settingsContradiction(settings, state, unattended);
    }
    // Settings that cannot be trusted may have meant that nobody is there to answer.
    state.unattended = unattendedMeaning(unattended) || !state.settingsRefusal.empty();
}

void readSettingsIn(RunState& state, const std::string& folder) {
    // Only a missing file means the defaults: one that is there, a folder too, must be read.
    readSettings(state, IniFile(folder + kSettingsFileName, IniFile::Missing::NothingThere));
}

void checkSettings(const RunState& state) {
    if (!state.settingsRefusal.empty()) throw Failure(state.settingsRefusal);
    if (state.useTls() && state.tlsSetting != "1") {
        throw Failure(message::tlsSettingNotZeroOrOne(state.tlsSetting));
    }
    if (!state.useTls() && !state.caFileName.empty()) {
        throw Failure(message::kCaFileWithoutTls);
    }
}

void readStartupInputs(RunState& state, const std::string& folder, const Arguments& arguments) {
    // A merchant file that cannot be read is reported, but only once the rest of the run state
    // is in place: the query then runs as with a missing file, not with the stored texts.
    std::exception_ptr merchantFailure;
    try {
        state.MerchantNo = readMerchantNo(folder + "MCH_NO.TXT");
    } catch (const Failure&) {
        merchantFailure = std::current_exception();
    }
    readSettingsIn(state, folder);
    state[Field::Ed_pin] = arguments.pin;
    state[Field::ED_CARD] = arguments.card;
    state[Field::Ed_Lastid] = arguments.lastId;
    state[Field::Ed_Sum] = std::string("0");
    if (merchantFailure) std::rethrow_exception(merchantFailure);
}
