#include "query/ReplyReading.h"

#include <cmath>
#include <limits>

#include "query/AmountRule.h"
#include "query/ReplyFile.h"
#include "shell/CodePage.h"
#include "shell/Failure.h"
#include "shell/Files.h"

namespace {

std::string fieldText(const XmlNode& record, std::string_view field) {
    return CodePage::system().fromUtf8(record.child(field).text());
}

XmlNode firstRecord(const XmlDocument& document) {
    const XmlNode recordList = document.documentElement().firstChild();
    const XmlNode first = recordList ? recordList.findChild("item") : XmlNode();
    if (!first) throw XmlFailure("The reply holds no record list with an item");
    return first;
}

// One pass of the walk: the row is added first and filled cell by cell, so a failure keeps
// what was filled so far.
void readRecord(RunWindow& window, const XmlNode& record, char decimalSymbol) {
    window.lv.captions = ColumnCaptions::TopUp;
    ListRow& row = window.lv.rows.emplace_back();
    row.subItems.reserve(4);
    row.caption = fieldText(record, "MASTERBILLID");
    row.subItems.push_back(fieldText(record, "BILL_DATE"));
    row.subItems.push_back(fieldText(record, "MASTERCARD_ID"));
    row.subItems.push_back(fieldText(record, "ADD_CASH"));
    window.Total = addAmount(window.Total, amountOf(fieldText(record, "ADD_CASH"), decimalSymbol));
    row.subItems.push_back(fieldText(record, "FLAG"));
}

}  // namespace

double addAmount(double total, long double amount) {
    // From here on a sum rounds to infinity when stored as a double.
    static const long double overflow =
        static_cast<long double>(std::numeric_limits<double>::max()) + std::ldexp(1.0L, 970);
    const long double sum = static_cast<long double>(total) + amount;
    if (std::fabs(sum) >= overflow) throw Failure("Floating point overflow");
    return static_cast<double>(sum);
}

ReadingEnd readReply(RunWindow& window, char decimalSymbol) {
    const std::string path = window.filePath(kReplyFileName);
    if (!fileExists(path)) {
        window.setScreenCursor(ScreenCursor::Default);
        throw Failure("Can't locate the *headlines* file?!");
    }
    window.lv.rows.clear();
    window.XMLDoc.load(path);
    window.Total = 0;
    if (!window.XMLDoc.textContains("item")) return ReadingEnd::NoRecords;
    for (XmlNode record = firstRecord(window.XMLDoc); record; record = record.nextSibling()) {
        readRecord(window, record, decimalSymbol);
    }
    return ReadingEnd::RecordsWalked;
}
