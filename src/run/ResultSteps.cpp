#include "run/ResultSteps.h"

#include <string>

#include "files/Files.h"
#include "files/IniFile.h"
#include "platform/Platform.h"
#include "query/ReplyFile.h"
#include "run/NumberForms.h"

namespace {

void writeResult(const CorvaneRun& run, const char* fileName, const IniKeys& keys) {
    IniFile(run.filePath(fileName)).WriteStrings("result", keys);
}

}  // namespace

void noRecordsStep(CorvaneRun& run) {
    const std::string amount = generalNumberForm(run.Total, platform::userDecimalSymbol());
    writeResult(run, "corvane.ini", {{"amt", amount}, {"con", "no"}, {"note", ""}});
    // The PIN is a secret and stays out of the file; the key keeps its place for the reader.
    writeResult(run, "usecard.ini",
                {{"card_no", run.state[Field::ED_CARD]},
                 {"pin_code", ""},
                 {"amt", amount},
                 {"con", "no"},
                 {"note", ""}});
    run.requestClose();
}

void closingStep(CorvaneRun& run) {
    run.Labelamt = generalNumberForm(run.Total, platform::userDecimalSymbol());
    if (!run.lv.rows.empty()) run.state[Field::Ed_Sum] = wholeNumberForm(run.Total);
    deleteFile(run.filePath(kReplyFileName));
    run.view().setScreenCursor(ScreenCursor::Default);
    for (const char* fileName : {"corvane.ini", "usecard.ini"}) {
        writeResult(run, fileName,
                    {{"card_no", run.state[Field::ED_CARD]},
                     {"amt", run.state[Field::Ed_Sum]},
                     {"con", "ok"},
                     {"note", ""}});
    }
}

void failureStep(CorvaneRun& run) {
    for (const char* fileName : {"corvane.ini", "usecard.ini"}) {
        writeResult(run, fileName, {{"amt", "0"}, {"con", "no"}, {"note", ""}});
    }
}
