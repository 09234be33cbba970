#pragma once
// One run of the tool: its state, its handlers and its end. The window's creation, show and close
// events and its button call the handlers; the run tells its view what to show. The run owns the
// rule of END.TXT: it means "this run's result files are written", so it is written only after
// them, and the exit code is 0 exactly when it was.
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "query/Connection.h"
#include "query/HttpClient.h"
#include "query/ReplyReading.h"
#include "query/ReportList.h"
#include "query/XmlDocument.h"
#include "run/CommandLine.h"
#include "run/EndPlan.h"
#include "run/ResultSteps.h"
#include "run/RunLog.h"
#include "run/RunState.h"
#include "run/RunView.h"
#include "text/Failure.h"

// How long the program lets the reading of a reply take: the largest reply the transfer lets
// through reads in a few seconds on a till; past it, the reading ends as any reading failure does.
inline constexpr std::chrono::seconds kReadingTimeLimit{30};

// What the run's query goes through, made by whoever makes the run: the connections its HTTP
// client opens, with their limits, and how long the reading of the reply may take.
struct QueryTransport {
    Connect connect;
    std::chrono::seconds readingTimeLimit;
};

// What one query did, for the run's end: the log's record of it (the outcome, con and amt as
// corvane.ini has them, the rows and the total, the reason), whether its result files are
// written, whether it asks for the window's close (no records), and the box's text of the failure
// that left it before its result files were written (url.txt, the failure step's own writes, or a
// result file that another program holds open and whose update in place failed).
struct QueryResult {
    RunOutcome record;
    bool handedOver = false;
    bool closeAsked = false;
    std::string box = "";
};

class CorvaneRun;
// Makes the view that shows the run, over the run; the view must outlive the run.
using MakeRunView = std::function<RunView&(CorvaneRun& run)>;
// The same for a program's view, with its message loop.
using MakeProgramView = std::function<ProgramView&(CorvaneRun& run)>;

class CorvaneRun {
  public:
    // The folder of every file, with its trailing separator (END.TXT already removed from it);
    // the title for reports. Then makes its view, over the run state as it stands. What its query
    // goes through. Whether a newer run has started in the folder since this one: it then leaves
    // END.TXT to that run. A failure to tell (it throws) leaves END.TXT unwritten too, reported
    // with its reason.
    CorvaneRun(
        std::string folder, std::string title, const MakeRunView& makeView,
        QueryTransport transport, std::function<bool()> newerRunStarted = [] { return false; });
    CorvaneRun(const CorvaneRun&) = delete;
    CorvaneRun& operator=(const CorvaneRun&) = delete;

    // Fills the run state from MCH_NO.TXT, FormSaveCard.ini and the arguments.
    void FormCreate(const Arguments& arguments);
    // Presses the button, as the window's first show does: each program's main calls it once the
    // run is created, and a window's show event after that changes nothing.
    void FormShow();
    // One query with the fields as they stand, then the close. A failure that leaves the query
    // is reported; where nobody can answer it, the run ends instead of keeping the window open.
    void SpeedButton1Click();
    // Ends the run: exit code 0 when this run's result files are written, else 1.
    void FormClose();
    // Writes url.txt, fetches, reads and hands the outcome over through the result files; gives
    // back what happened. Only a failure to write url.txt, one of the failure step's own writes,
    // or a held result file's failed update in place (after the failure step) leaves the query,
    // before its result files are written; it is reported. The steps of one query build on the
    // texts it read.
    QueryResult RunQuery(const std::string& url);
    // A person's edit of a field: the bytes replace the field's text.
    void edit(Field field, std::string bytes);

    // The application's title, for reports.
    const std::string& title() const { return title_; }
    // The exit code once the run has ended: the one the process returns.
    std::optional<int> exitCode() const {
        return stage_ == Stage::Ended ? std::optional(exitCode_) : std::nullopt;
    }

    // What a view shows: the fields and the merchant number, the total's label, the report list.
    const RunState& state() const { return state_; }
    const std::string& labelamt() const { return labelamt_; }
    const ReportList& reportList() const { return list_; }

  private:
    // The file whose certificates TLS trusts besides the system's: a file of the application
    // folder, never a path elsewhere; empty for none. Fails first on TLS settings that are not
    // understood, so that such a run ends before any connection.
    std::string extraCaFilePath() const;
    // Which step last wrote the result files, so what corvane.ini's con and amt are.
    enum class HandOverStep { None, NoRecords, Closing, Failure };
    // How far a query came: what its reading found, the step that last wrote the result files,
    // the failure's report, whether the files were handed over.
    struct QueryProgress {
        std::optional<ReadingEnd> found = std::nullopt;
        HandOverStep written = HandOverStep::None;
        std::string reason = "";
        bool handedOver = false;
    };
    // The log's record of the query, made here alone, from how far it came.
    RunOutcome recordOf(const QueryProgress& progress) const;
    // Reads the reply file into the list and the total, then hands over however that ended.
    void readReplyThenHandOver(ResultFiles& results, QueryProgress& progress);
    void showTotalThenHandOver(ResultFiles& results, char decimalSymbol);
    std::string filePath(const std::string& name) const { return folder_ + name; }
    // A file the run no longer wants; a failure to remove it changes no outcome, and standard
    // error and the log say why (the next run that holds the folder removes a reply file).
    void removeFile(const std::string& name);
    // Every report of the run passes here: the PIN masked, then the text's quotes cut, then
    // standard error; gives the text as the log and the box may show it.
    std::string reported(const std::string& text, const Quotes& quotes = {}) const;
    // A failure's report: standard error gets it at once, with the failure's reason. Gives it as
    // the log keeps it and, apart, as the box shows it (the message alone).
    struct FailureReport {
        std::string logged;
        std::string box;
    };
    FailureReport report(const std::exception& failure);
    // A failure as the box shows it: the message alone, the PIN masked.
    std::string boxText(const std::exception& failure) const;
    // What the run knows of its end before it asks the folder anything: the settings, the view's
    // reach, the last query, the log's last line.
    EndFacts endFacts(bool closeAsked) const;
    // The one end of every run that holds its folder, carried out as planned (run/EndPlan.h): the
    // log's line, END.TXT, the box with the failure reported so far (`box`), the window kept or
    // the message loop ended. `closeAsked`: by the query itself or the window's close.
    void finish(bool closeAsked, std::string box);
    // The plan's line: the run's record with this exit code and the end's reason (empty: the
    // query's), the settings' report first.
    void logOutcome(int exitCode, const std::string& endReason);
    // Why END.TXT is not this run's to write, as the log keeps it: a newer run has started in
    // the folder, or the folder cannot tell (reported, its box text into `box`); empty where it is.
    std::string notOurs(std::string& box);
    // Writes END.TXT: empty where it is written, else the failure's report, its box text in `box`.
    std::string endMarkerFailure(std::string& box);

    std::string folder_;
    std::string title_;
    std::function<bool()> newerRunStarted_;
    RunState state_;
    std::string labelamt_ = "Labelamt";
    double total_ = 0;
    ReportList list_;
    XmlDocument xml_;
    HttpClient http_;
    std::chrono::seconds readingTimeLimit_;
    RunView* view_ = nullptr;
    // The reports of files the run could not remove, which the log line ends with.
    std::string removalReports_;
    // Where the run stands: created, shown (its first query run), or ended with its exit code.
    enum class Stage { Created, Shown, Ended };
    Stage stage_ = Stage::Created;
    // What the last query did: the end is made from it.
    QueryResult query_;
    // The exit code the log's last line for the last query has, where one is written.
    std::optional<int> loggedExitCode_;
    // Set once, as the run ends.
    int exitCode_ = 1;
};
