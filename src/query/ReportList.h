#pragma once
// The content of the window's report list: its column captions and its rows. The query fills it
// while nothing is on screen; the window shows it once the query has returned.
#include <string>
#include <vector>

// The list's caption sets: the stored ones of the window's layout, and the top-up ones the
// reading puts up. The window shows each as its fixed Chinese texts, whatever the code page.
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
