#pragma once
// The main window as designed, for both views: its controls in creation order (also the order of
// the tab stops), each with its parent, its place, the field it shows and its text; the report
// list's columns; the button's tip. Places are pixels at 96 dots per inch. No toolkit here: each
// view builds its own controls from this and keeps only what binds them to its toolkit.
#include <array>
#include <optional>
#include <string>

#include "query/ReportList.h"
#include "run/RunState.h"

namespace layout {

struct Bounds {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

enum class Kind {
    Panel,   // a raised panel that holds controls
    Total,   // the label that shows the run's total, as wide as its text
    Label,   // a fixed caption
    Edit,    // a field of the run state
    Memo,    // read-only text, no tab stop
    List,    // the report list
    Button,  // a speed button: no caption, no tab stop
};

// How a control of the window follows the window's size: the top one keeps its height at the
// top, the bottom ones keep theirs and their distance to the bottom, the filling one takes the
// rest; all take the whole width.
enum class Dock { None, Top, Bottom, Fill };

struct Control {
    const char* name;
    Kind kind;
    const char* parent;  // nullptr for the window itself
    Bounds bounds;       // within the parent, at the window's designed size
    Dock dock = Dock::None;
    std::optional<Field> field = std::nullopt;  // the field an edit shows
    const char* text = "";                      // a caption's text
    bool password = false;                      // an edit that shows no character it holds
};

inline constexpr const char* kTitle = "FormCorvane";
// The window's place and outer size as designed, and the client area they give.
inline constexpr Bounds kWindow{355, 198, 437, 324};
inline constexpr int kClientWidth = 429;
inline constexpr int kClientHeight = 290;
inline constexpr const char* kFontName = "MS Sans Serif";  // 8 points at 96 dots per inch
inline constexpr int kFontPixels = 11;
inline constexpr const char* kButtonTip = "Query the membership server again";

inline constexpr size_t kControlCount = 14;
extern const std::array<Control, kControlCount> kControls;

// The control of that name; there is one for each name a view asks for.
const Control& control(const char* name);

// A docked control's place in a client area of the given size.
Bounds docked(const Control& control, int clientWidth, int clientHeight);

struct Column {
    int width;
    int leastWidth;  // a person cannot make the column narrower; 0 for none
};
inline constexpr size_t kColumnCount = 5;
extern const std::array<Column, kColumnCount> kColumns;

// The column captions of a caption set, in UTF-8: the fixed Chinese texts, whatever the code page.
const std::array<const char*, kColumnCount>& columnCaptions(ColumnCaptions captions);

}  // namespace layout
