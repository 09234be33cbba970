#pragma once
// A view for the run's tests: records what the run asks of its window.
#include <functional>
#include <string>
#include <vector>

#include "run/CorvaneRun.h"
#include "run/RunView.h"

class RecordingView : public RunView {
  public:
    void showState() override { ++shows; }
    void setScreenCursor(ScreenCursor cursor) override {
        this->cursor = cursor;
        if (onCursor) onCursor(cursor);
    }
    bool personPresent() override { return person; }
    bool showErrorBox(const std::string& title, const std::string& text) override {
        boxes.push_back(title + ": " + text);
        if (onBox) onBox();
        return boxShown;
    }
    // The exit code the run has as it ends the loop.
    void endMessageLoop() override { ends.push_back(run_->exitCode().value_or(-1)); }

    bool person = false;                         // whether somebody can answer a box
    bool boxShown = true;                        // whether a window could show the box
    std::function<void(ScreenCursor)> onCursor;  // a test's hook at a moment of the query
    std::function<void()> onBox;                 // a test's hook while a box waits
    int shows = 0;
    ScreenCursor cursor = ScreenCursor::Default;
    std::vector<std::string> boxes;
    std::vector<int> ends;

    // For a run's construction: the run is shown by this view.
    auto maker() {
        return [this](CorvaneRun& run) -> RunView& {
            run_ = &run;
            return *this;
        };
    }

  private:
    CorvaneRun* run_ = nullptr;
};
