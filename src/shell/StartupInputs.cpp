#include "shell/StartupInputs.h"

#include <exception>

#include "shell/Failure.h"
#include "shell/Files.h"
#include "shell/IniFile.h"
#include "shell/TextList.h"

std::string readMerchantNo(const std::string& path) {
    if (!fileExists(path)) return "";
    const auto lines = TextList::LoadFromFile(path);
    const std::string_view merchant = lines.empty() ? "" : trim(lines.front());
    return merchant.empty() ? "NONE" : std::string(merchant);
}

void readStartupInputs(RunWindow& window, const Arguments& arguments) {
    // A merchant file that cannot be read is reported, but only once the rest of the run state
    // is in place: the query then runs as with a missing file, not with the window's stored texts.
    std::exception_ptr merchantFailure;
    try {
        window.MerchantNo = readMerchantNo(window.filePath("MCH_NO.TXT"));
    } catch (const Failure&) {
        merchantFailure = std::current_exception();
    }
    const IniFile settings(window.filePath("FormSaveCard.ini"));
    window.setText(Field::Edhost, settings.ReadString("SET", "RPCHOST", "127.0.0.1"));
    window.setText(Field::EdPort, settings.ReadString("SET", "RPCPORT", "8080"));
    window.setText(Field::Ed_pin, arguments.pin);
    window.setText(Field::ED_CARD, arguments.card);
    window.setText(Field::Ed_Lastid, arguments.lastId);
    window.setText(Field::Ed_Sum, "0");
    if (merchantFailure) std::rethrow_exception(merchantFailure);
}
