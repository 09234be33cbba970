/*
 * Stands in for the real window by storing what is set through the RunWindow interface, so a test
 * can prepare the fields, run the core and then read the members directly.
 */
#pragma once
// A window for the core's tests: the fields, label, cursor and closes as plain members.
#include <map>

#include "shell/RunWindow.h"

class FakeWindow : public RunWindow {
  public:
    explicit FakeWindow(std::string folder) : RunWindow(std::move(folder)) {}

    // Throws std::out_of_range for a field without an entry, so the map below starts with those
    // the core may read; setText adds a missing one.
    std::string text(Field field) const override { return fields.at(field); }
    void setText(Field field, const std::string& text) override { fields[field] = text; }
    void setLabelamt(const std::string& caption) override { labelamt = caption; }
    void setScreenCursor(ScreenCursor cursor) override { this->cursor = cursor; }
    void closeWindow() override { ++closes; }

    std::map<Field, std::string> fields{{Field::Edhost, "127.0.0.1"}, {Field::EdPort, "8080"},
                                        {Field::ED_CARD, ""},         {Field::Ed_Lastid, ""},
                                        {Field::Ed_pin, ""},          {Field::Ed_Sum, "0"}};
    std::string labelamt = "Labelamt";
    ScreenCursor cursor = ScreenCursor::Default;
    int closes = 0;
};
