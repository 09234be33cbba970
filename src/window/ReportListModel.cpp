#include "window/ReportListModel.h"

#include "platform/CodePage.h"

namespace {

// The captions mean: member code, name, points gathered, points used, points left.
const char* const kStoredCaptions[] = {"會員代號", "名稱", "累積點數", "使用點數", "剩餘點數"};
// The captions mean: top-up bill number, top-up date, main card number, top-up amount, kind.
const char* const kTopUpCaptions[] = {"儲值單號", "儲值日期", "主卡號碼", "儲值金額", "儲值別"};

}  // namespace

void ReportListModel::reload() {
    beginResetModel();
    endResetModel();
    emit headerDataChanged(Qt::Horizontal, 0, kColumns - 1);
}

int ReportListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(list_.rows.size());
}

int ReportListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant ReportListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    const ListRow& row = list_.rows[static_cast<size_t>(index.row())];
    const auto column = static_cast<size_t>(index.column());
    if (column > row.subItems.size()) return QString();
    const std::string& text = column == 0 ? row.caption : row.subItems[column - 1];
    return QString::fromStdString(CodePage::system().toUtf8(text));
}

QVariant ReportListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= kColumns) {
        return {};
    }
    const auto& captions =
        list_.captions == ColumnCaptions::TopUp ? kTopUpCaptions : kStoredCaptions;
    return QString::fromUtf8(captions[section]);
}
