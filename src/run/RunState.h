#pragma once
// The state of one run: the six field texts and the merchant number, held as bytes in the system
// code page exactly as they came from the arguments, the files or a person's edit, and how the
// server is reached. Every step reads it when it needs it; a window only shows it.
#include <array>
#include <string>

// The fields of the main window that hold the run state.
enum class Field { Edhost, EdPort, ED_CARD, Ed_Lastid, Ed_pin, Ed_Sum };
inline constexpr Field kFields[] = {Field::Edhost,    Field::EdPort, Field::ED_CARD,
                                    Field::Ed_Lastid, Field::Ed_pin, Field::Ed_Sum};

struct RunState {
    std::string& operator[](Field field) { return fields[static_cast<size_t>(field)]; }
    const std::string& operator[](Field field) const { return fields[static_cast<size_t>(field)]; }

    // The texts the window's layout stores, until the start-up inputs replace them.
    std::array<std::string, std::size(kFields)> fields{"127.0.0.1", "8080",   "ED_CARD",
                                                       "Ed_Lastid", "Ed_pin", "Ed_Sum"};
    std::string MerchantNo;
    // RPCTLS as the settings give it; the check that refuses all but "0" and "1" reads it too.
    std::string tlsSetting;
    // TLS to the server: RPCTLS set and not "0", so that a value meant as "on" never sends the
    // request in clear.
    bool useTls() const { return !tlsSetting.empty() && tlsSetting != "0"; }
    // The name of a file in the application folder whose certificates are trusted besides the
    // system's (empty: none).
    std::string caFileName;
    // Why the settings that guard the PIN or the till cannot be trusted as the file gives them:
    // the file is there but cannot be read, or such a key is given again with another value. The
    // run then sends no request and waits for nobody. Empty when the settings can be trusted.
    std::string settingsRefusal;
    // Whether the run leaves its line in corvane.log: "RPCLOG=0" in the settings turns it off.
    bool logWanted = true;
    // Whether nobody will answer a box or use a window kept open: RPCUNATTENDED set and not "0".
    // On a till, waiting for nobody is the worse mistake, so any other value turns it on, and so
    // does a settings file that cannot be trusted.
    bool unattended = false;
};
