#pragma once
// How a run ends, decided apart from doing it: from what the run knows at its end, the exit code,
// the log's line, END.TXT, the box and whether the window stays for a person. END.TXT's writing,
// and the folder's answer after it, are facts only the writing gives: the end is planned, carried
// out up to END.TXT, then planned again with what the writing came to.
#include <optional>
#include <string>

struct EndFacts {
    // The start: a run that does not hold its folder ends at once; one that does not know its
    // folder has no log to keep its reason.
    bool folderHeld = true;
    bool folderKnown = true;
    // The settings: nobody will answer a box; the log wanted.
    bool unattended = false;
    bool logWanted = true;
    // The view can reach a person (a display, a desktop somebody sees), told without starting the
    // window; false once a box found no window to show it.
    bool personAtTheScreen = false;
    // The last query: its result files written; the end asked for (by the query itself, having no
    // records, or by the window's close). A query whose files are not written failed, and says so.
    bool handedOver = false;
    bool closeAsked = false;
    // The exit code the log's last line for this query says, where one is written.
    std::optional<int> logged = std::nullopt;
    // A failure is reported that a person has not seen in a box yet.
    bool failureUnseen = false;
    // Why END.TXT is not this run's to write (a newer run has started in the folder, or the
    // folder cannot tell), as the log keeps it; empty where it is. Asked only where the result
    // files are written: before END.TXT, and once it is written.
    std::string notOursBefore = "";
    std::string notOursAfter = "";
    // Once END.TXT was tried: empty where it was written, else the report of why not.
    std::optional<std::string> endMarkerFailure = std::nullopt;
};

struct EndPlan {
    // The exit code as far as the facts go: END.TXT stands for 0.
    int exitCode = 1;
    // A line for the log with that exit code and this reason (empty: the query's own).
    std::optional<std::string> logLine = std::nullopt;
    bool writeEndMarker = false;
    // END.TXT is written but, a newer run having started meanwhile, not this run's to leave.
    bool removeEndMarker = false;
    // The box with the failure reported, shown after the log's line, so that nobody who waits for
    // the run has to wait for a person to learn why.
    bool showBox = false;
    // The run goes on in its window: a person may try again, or close it again.
    bool keepWindow = false;
};

// Whether a person can answer a box: never where the settings say nobody will.
bool personPresent(const EndFacts& facts);

// The next step of the end. Before END.TXT is tried (no endMarkerFailure yet), it says whether to
// write it; after, what the end comes to.
EndPlan planEnd(const EndFacts& facts);
