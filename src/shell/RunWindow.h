#pragma once
// What the query needs of the main window: the texts of its fields, the total's label, the report
// list, the cursor, a held close, and the two components that live as long as the window. The
// real window implements it over its widgets; tests implement it over plain members.
#include <string>
#include <utility>

#include "query/HttpClient.h"
#include "query/XmlDocument.h"
#include "shell/ReportList.h"

// The edit fields that hold the run state.
enum class Field { Edhost, EdPort, ED_CARD, Ed_Lastid, Ed_pin, Ed_Sum };

enum class ScreenCursor { Default, HourGlass };

class RunWindow {
  public:
    explicit RunWindow(std::string folder) : folder_(std::move(folder)) {}
    virtual ~RunWindow() = default;
    RunWindow(const RunWindow&) = delete;
    RunWindow& operator=(const RunWindow&) = delete;

    // Texts are bytes in the system code page.
    virtual std::string text(Field field) const = 0;
    virtual void setText(Field field, const std::string& text) = 0;
    virtual void setLabelamt(const std::string& caption) = 0;
    virtual void setScreenCursor(ScreenCursor cursor) = 0;
    // Runs the window's close: its close handler, then the end of the application.
    virtual void closeWindow() = 0;

    // The folder of every file of the system, with its trailing separator.
    const std::string& folder() const { return folder_; }
    std::string filePath(const std::string& name) const { return folder_ + name; }

    // Asks for the close that the query button carries out once the query has ended.
    void requestClose() { closeRequested_ = true; }
    bool takeCloseRequest() { return std::exchange(closeRequested_, false); }

    std::string MerchantNo;
    double Total = 0;
    ReportList lv;
    XmlDocument XMLDoc;
    HttpClient IdHTTP1;

  private:
    std::string folder_;
    bool closeRequested_ = false;
};
