/*
 * Serves a ReportList to a Qt view straight from the referenced list, keeping no rows of its own.
 * After the list changes, reload() must run so that the view asks again for counts, cells and
 * captions.
 */
#include "window/ReportListModel.h"

#include "platform/CodePage.h"

void ReportListModel::reload() {
    beginResetModel();
    endResetModel();
    emit headerDataChanged(Qt::Horizontal, 0, kColumns - 1);
}

int ReportListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells have no children; only the root has rows.
    return parent.isValid() ? 0 : static_cast<int>(list_.rows.size());
}

int ReportListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant ReportListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    const ListRow& row = list_.rows[static_cast<size_t>(index.row())];
    const std::string& text = row.cell(static_cast<size_t>(index.column()));
    // The cell's bytes are in the system code page, so they become UTF-8 before Qt decodes them.
    return QString::fromStdString(CodePage::system().toUtf8(text));
}

QVariant ReportListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= kColumns) {
        return {};
    }
    return QString::fromUtf8(layout::columnCaptions(list_.captions)[static_cast<size_t>(section)]);
}
