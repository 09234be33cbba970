#pragma once
// One run of the tool: its state, its handlers and its end. The window's creation, show and close
// events and its button call the handlers; the run tells its view what to show. The run owns the
// rule of END.TXT: it means "this run's result files are written", so it is written only after
// them, and the exit code is 0 exactly when it was.
#include <functional>
#include <optional>
#include <string>

#include "query/HttpClient.h"
#include "query/ReportList.h"
#include "query/XmlDocument.h"
#include "run/CommandLine.h"
#include "run/RunState.h"
#include "run/RunView.h"

class CorvaneRun {
  public:
    // The folder of every file, with its trailing separator (END.TXT already removed from it);
    // the title for reports; and whether a newer run has started in the folder since this one,
    // which then leaves END.TXT to it.
    CorvaneRun(
        std::string folder, std::string title,
        std::function<bool()> newerRunStarted = [] { return false; });
    CorvaneRun(const CorvaneRun&) = delete;
    CorvaneRun& operator=(const CorvaneRun&) = delete;

    // The view that shows the run from now on; it must outlive the run's use of it.
    void setView(RunView& view) { view_ = &view; }

    // Fills the run state from MCH_NO.TXT, FormSaveCard.ini and the arguments.
    void FormCreate(const Arguments& arguments);
    // Presses the button, as the window's first show does; the window is shown once a run.
    void FormShow();
    // One query with the fields as they stand, then the close. A failure that leaves the query
    // is reported; where nobody can answer it, the run ends instead of keeping the window open.
    void SpeedButton1Click();
    // Writes END.TXT when this run's result files are written and no newer run has started, and
    // ends the application; where END.TXT cannot be written, the window stays open for another
    // close.
    void FormClose();
    // Writes url.txt, fetches, reads and hands the outcome over through the result files. Only a
    // failure to write url.txt, or one of the failure step's own writes, leaves it.
    void RunQuery(const std::string& url);

    // Asks for the close that the button carries out once the query has ended.
    void requestClose() { closeRequested_ = true; }
    std::string filePath(const std::string& name) const { return folder_ + name; }
    // The application's title, for reports.
    const std::string& title() const { return title_; }
    RunView& view() { return *view_; }
    // The exit code once the application has been told to end.
    std::optional<int> exitCode() const { return exitCode_; }

    RunState state;
    std::string Labelamt = "Labelamt";
    double Total = 0;
    ReportList lv;
    XmlDocument XMLDoc;
    HttpClient IdHTTP1;

  private:
    void readThenClose();
    // The standard error report: standard error always, the error box where a person can answer.
    void report(const std::string& message);
    // A handler's failure: reported, and the end of the run where nobody can use the window.
    void handlerFailed(const std::string& message);
    void endApplication(int exitCode);
    // Ends the run with exit code 1 when a newer run has started, which writes END.TXT instead.
    bool leftToNewerRun();

    std::string folder_;
    std::string title_;
    std::function<bool()> newerRunStarted_;
    RunView* view_ = nullptr;
    bool shown_ = false;
    bool closeRequested_ = false;
    bool resultsWritten_ = false;
    std::optional<int> exitCode_;
};
