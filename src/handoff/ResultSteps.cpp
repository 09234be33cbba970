/*
 * Records the outcome of a query in the "result" section of two INI files. noRecordsStep and
 * closingStep also act on the window, while failureStep only writes the files. The steps can
 * follow one another in one run and set the same keys, so the last one to write a key decides its
 * value.
 */
#include "handoff/ResultSteps.h"

#include <initializer_list>
#include <string>
#include <utility>

#include "handoff/NumberForms.h"
#include "query/ReplyFile.h"
#include "shell/CodePage.h"
#include "shell/Files.h"
#include "shell/IniFile.h"

namespace {

using Keys = std::initializer_list<std::pair<const char*, std::string>>;

void writeResult(const RunWindow& window, const char* fileName, Keys keys) {
    IniFile file(window.filePath(fileName));
    for (const auto& [key, value] : keys) file.WriteString("result", key, value);
}

}  // namespace

// readThenClose runs closingStep after this step, and that sets amt, con and note again in both
// files. The close is only requested here; runQueryThenClose carries it out once the query has
// ended.
void noRecordsStep(RunWindow& window) {
    const std::string amount = generalNumberForm(window.Total, userDecimalSymbol());
    writeResult(window, "corvane.ini", {{"amt", amount}, {"con", "no"}, {"note", ""}});
    // The PIN is a secret and stays out of the file; the key keeps its place for the reader.
    writeResult(window, "usecard.ini",
                {{"card_no", window.text(Field::ED_CARD)},
                 {"pin_code", ""},
                 {"amt", amount},
                 {"con", "no"},
                 {"note", ""}});
    window.requestClose();
}

void closingStep(RunWindow& window) {
    window.setLabelamt(generalNumberForm(window.Total, userDecimalSymbol()));
    // Has to come before the files are written, since their amt is read back from this field.
    // Without rows the field keeps the text it had.
    if (!window.lv.rows.empty()) window.setText(Field::Ed_Sum, wholeNumberForm(window.Total));
    deleteFile(window.filePath(kReplyFileName));
    window.setScreenCursor(ScreenCursor::Default);
    for (const char* fileName : {"corvane.ini", "usecard.ini"}) {
        writeResult(window, fileName,
                    {{"card_no", window.text(Field::ED_CARD)},
                     {"amt", window.text(Field::Ed_Sum)},
                     {"con", "ok"},
                     {"note", ""}});
    }
}

// Leaves card_no and pin_code alone, so whatever an earlier step wrote there stays.
void failureStep(RunWindow& window) {
    for (const char* fileName : {"corvane.ini", "usecard.ini"}) {
        writeResult(window, fileName, {{"amt", "0"}, {"con", "no"}, {"note", ""}});
    }
}
