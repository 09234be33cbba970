#include "query/ReplyReading.h"

#include <cmath>
#include <limits>

#include "platform/CodePage.h"
#include "query/AmountRule.h"
#include "text/Failure.h"
#include "text/Messages.h"

namespace {

// More than every record of five fields that the transfer cap lets through; with the parser's
// budget, the rows of a reply of empty records stay within a gibibyte.
constexpr size_t kMaxRecords = 500'000;

std::string fieldText(const XmlNode& record, std::string_view field) {
    return CodePage::system().fromUtf8(record.fieldText(field));
}

XmlNode firstRecord(const XmlDocument& document) {
    const XmlNode recordList = document.documentElement().firstChild();
    const XmlNode first = recordList ? recordList.findChild("item") : XmlNode();
    if (!first) throw Failure(message::kNoRecordList);
    return first;
}

// One pass of the walk: the row is added first and filled cell by cell, so a failure keeps
// what was filled so far.
void readRecord(const XmlNode& record, ReportList& list, double& total, char decimalSymbol) {
    list.captions = ColumnCaptions::TopUp;
    if (list.rows.size() == kMaxRecords) {
        throw Failure(message::kOutOfMemory, message::tooManyRecords(kMaxRecords));
    }
    ListRow& row = list.rows.emplace_back();
    row.subItems.reserve(4);
    row.caption = fieldText(record, "MASTERBILLID");
    row.subItems.push_back(fieldText(record, "BILL_DATE"));
    row.subItems.push_back(fieldText(record, "MASTERCARD_ID"));
    const std::string& amount = row.subItems.emplace_back(fieldText(record, "ADD_CASH"));
    total = addAmount(total, amountOf(amount, decimalSymbol));
    row.subItems.push_back(fieldText(record, "FLAG"));
}

}  // namespace

double addAmount(double total, long double amount) {
    // From here on a sum rounds to infinity when stored as a double.
    static const long double overflow =
        static_cast<long double>(std::numeric_limits<double>::max()) + std::ldexp(1.0L, 970);
    const long double sum = static_cast<long double>(total) + amount;
    if (std::fabs(sum) >= overflow) throw Failure(message::kFloatingPointOverflow);
    return static_cast<double>(sum);
}

ReadingEnd readReply(const std::string& path, XmlDocument& document, ReportList& list,
                     double& total, char decimalSymbol, std::chrono::seconds timeLimit) {
    const Deadline deadline(timeLimit, message::kReading);
    list.rows.clear();
    document.load(path, deadline);
    total = 0;
    deadline.check();
    if (!document.textContains("item")) return ReadingEnd::NoRecords;
    for (XmlNode record = firstRecord(document); record; record = record.nextSibling()) {
        deadline.check();
        readRecord(record, list, total, decimalSymbol);
    }
    return ReadingEnd::RecordsWalked;
}
