#include "run/ResultSteps.h"

#include "files/IniFile.h"

namespace {

void writeResult(const std::string& folder, const char* fileName, const IniKeys& keys) {
    IniFile(folder + fileName).WriteStrings("result", keys);
}

}  // namespace

void noRecordsStep(const std::string& folder, const std::string& card, const std::string& amount) {
    writeResult(folder, "corvane.ini", {{"amt", amount}, {"con", "no"}, {"note", ""}});
    // The PIN is a secret and stays out of the file; the key keeps its place for the reader.
    writeResult(
        folder, "usecard.ini",
        {{"card_no", card}, {"pin_code", ""}, {"amt", amount}, {"con", "no"}, {"note", ""}});
}

void closingStep(const std::string& folder, const std::string& card, const std::string& sum) {
    for (const char* fileName : kResultFiles) {
        writeResult(folder, fileName,
                    {{"card_no", card}, {"amt", sum}, {"con", "ok"}, {"note", ""}});
    }
}

void failureStep(const std::string& folder) {
    for (const char* fileName : kResultFiles) {
        writeResult(folder, fileName, {{"amt", "0"}, {"con", "no"}, {"note", ""}});
    }
}
