#include "shell/StartupInputs.h"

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
    window.MerchantNo = readMerchantNo(window.filePath("MCH_NO.TXT"));
    const IniFile settings(window.filePath("FormSaveCard.ini"));
    window.setText(Field::Edhost, settings.ReadString("SET", "RPCHOST", "127.0.0.1"));
    window.setText(Field::EdPort, settings.ReadString("SET", "RPCPORT", "8080"));
    window.setText(Field::Ed_pin, arguments.pin);
    window.setText(Field::ED_CARD, arguments.card);
    window.setText(Field::Ed_Lastid, arguments.lastId);
    window.setText(Field::Ed_Sum, "0");
}
