#include "run/ResultSteps.h"

namespace {

constexpr size_t kCorvaneIni = 0;
constexpr size_t kUsecardIni = 1;

}  // namespace

void ResultFiles::write(size_t file, const IniKeys& keys) {
    std::optional<IniFile>& known = files_[file];
    if (!known || known->readFailure()) known.emplace(folder_ + kResultFiles[file]);
    known->WriteStrings("result", keys);
}

void ResultFiles::noRecordsStep(const std::string& card, const std::string& amount) {
    write(kCorvaneIni, {{"amt", amount}, {"con", "no"}, {"note", ""}});
    // The PIN is a secret and stays out of the file; the key keeps its place for the reader.
    write(kUsecardIni,
          {{"card_no", card}, {"pin_code", ""}, {"amt", amount}, {"con", "no"}, {"note", ""}});
}

void ResultFiles::closingStep(const std::string& card, const std::string& sum) {
    for (size_t file = 0; file < kResultFiles.size(); ++file) {
        write(file, {{"card_no", card}, {"amt", sum}, {"con", "ok"}, {"note", ""}});
    }
}

void ResultFiles::failureStep() {
    for (size_t file = 0; file < kResultFiles.size(); ++file) {
        write(file, {{"amt", "0"}, {"con", "no"}, {"note", ""}});
    }
}
