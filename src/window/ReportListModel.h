#pragma once
// Shows the report list's content, which the query fills while nothing is on screen; reload()
// tells the view once the query has returned, so a reply of many rows costs one reset.
#include <QAbstractTableModel>

#include "query/ReportList.h"
#include "window/WindowLayout.h"

class ReportListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    static constexpr int kColumns = static_cast<int>(layout::kColumnCount);

    ReportListModel(const ReportList& list, QObject* parent)
        : QAbstractTableModel(parent), list_(list) {}

    void reload();
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    const ReportList& list_;
};
