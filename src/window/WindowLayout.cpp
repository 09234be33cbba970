/*
 * Holds the window's design as tables of controls and columns, and works out from them where a
 * docked control lies at a given client size. Bounds are in design coordinates, relative to the
 * control's parent; docked() turns them into current ones, and an undocked control keeps them.
 */
#include "window/WindowLayout.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace layout {

// A parent stands before its children: the Win32 window creates controls in this order and looks
// up the parent's handle as it goes.
const std::array<Control, kControlCount> kControls{{
    {"Panel5", Kind::Panel, nullptr, {0, 223, 429, 67}, Dock::Bottom},
    {"Labelamt", Kind::Total, "Panel5", {16, 12, 43, 13}},
    {"Label7", Kind::Label, "Panel5", {90, 12, 52, 13}, Dock::None, std::nullopt, "RPCHOST"},
    {"Label8", Kind::Label, "Panel5", {90, 36, 52, 13}, Dock::None, std::nullopt, "RPCPORT"},
    {"Edhost", Kind::Edit, "Panel5", {144, 9, 113, 21}, Dock::None, Field::Edhost},
    {"EdPort", Kind::Edit, "Panel5", {144, 32, 41, 21}, Dock::None, Field::EdPort},
    {"Ed_pin", Kind::Edit, "Panel5", {280, 32, 121, 21}, Dock::None, Field::Ed_pin, "", true},
    {"Ed_Lastid", Kind::Edit, "Panel5", {280, 8, 121, 21}, Dock::None, Field::Ed_Lastid},
    {"Memo1", Kind::Memo, nullptr, {0, 144, 429, 79}, Dock::Bottom},
    {"lv", Kind::List, nullptr, {0, 41, 429, 103}, Dock::Fill},
    {"Panel1", Kind::Panel, nullptr, {0, 0, 429, 41}, Dock::Top},
    {"SpeedButton1", Kind::Button, "Panel1", {128, 8, 23, 22}},
    {"Ed_Sum", Kind::Edit, "Panel1", {304, 8, 121, 21}, Dock::None, Field::Ed_Sum},
    {"ED_CARD", Kind::Edit, "Panel1", {168, 8, 121, 21}, Dock::None, Field::ED_CARD},
}};

const std::array<Column, kColumnCount> kColumns{
    {{100, 100}, {85, 85}, {80, 80}, {80, 80}, {80, 0}}};

// Returns the table's own element, not a copy, because the Win32 window derives a control's index
// from its address. An unknown name throws.
const Control& control(const char* name) {
    const auto found = std::find_if(kControls.begin(), kControls.end(), [name](const Control& c) {
        return std::strcmp(c.name, name) == 0;
    });
    if (found == kControls.end()) throw std::logic_error(std::string("no control ") + name);
    return *found;
}

Bounds docked(const Control& control, int clientWidth, int clientHeight) {
    const Bounds& designed = control.bounds;
    switch (control.dock) {
        case Dock::Top:
            return {0, designed.top, clientWidth, designed.height};
        case Dock::Bottom:
            // Keeps the designed distance to the bottom edge: with the client area 50 taller than
            // designed, Panel5 moves from top 223 to 273.
            return {0, clientHeight - (kClientHeight - designed.top), clientWidth, designed.height};
        case Dock::Fill: {
            const int below = kClientHeight - (designed.top + designed.height);
            // Top and the gap below stay fixed, so the height takes up the difference: 50 more
            // turns the list's 103 into 153. A window too short gives 0, not a negative height.
            return {0, designed.top, clientWidth, std::max(0, clientHeight - below - designed.top)};
        }
        case Dock::None:
            break;
    }
    return designed;
}

// Both tables are static because the caller gets a reference. Any value but TopUp gives the stored
// set.
const std::array<const char*, kColumnCount>& columnCaptions(ColumnCaptions captions) {
    // The captions mean: member code, name, points gathered, points used, points left.
    static const std::array<const char*, kColumnCount> stored{"會員代號", "名稱", "累積點數",
                                                              "使用點數", "剩餘點數"};
    // The captions mean: top-up bill number, top-up date, main card number, top-up amount, kind.
    static const std::array<const char*, kColumnCount> topUp{"儲值單號", "儲值日期", "主卡號碼",
                                                             "儲值金額", "儲值別"};
    return captions == ColumnCaptions::TopUp ? topUp : stored;
}

}  // namespace layout
