#pragma once
// The report list of a run: its column captions and its rows. The query fills it while nothing
// is on screen; a view shows it once the query has returned.
#include <string>
#include <vector>

// The list's caption sets: the stored ones the list starts with, and the top-up ones the
// reading puts up. A view shows each as its fixed Chinese texts, whatever the code page.
enum class ColumnCaptions { Stored, TopUp };

struct ListRow {
    std::string caption;
    std::vector<std::string> subItems;

    // The text in a column: the caption first, then the sub-items; empty past them.
    const std::string& cell(size_t column) const {
        static const std::string none;
        if (column == 0) return caption;
        return column <= subItems.size() ? subItems[column - 1] : none;
    }

    bool operator==(const ListRow&) const = default;
};

struct ReportList {
    ColumnCaptions captions = ColumnCaptions::Stored;
    std::vector<ListRow> rows;
};
