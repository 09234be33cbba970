// The run's end as planned from its facts: the exit code, the log's line, END.TXT, the box and
// the window, before END.TXT is tried and after.
#include "run/EndPlan.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// One row of the table: the facts given to planEnd and the plan expected back. Members a row
// leaves out of its braces take the defaults of EndFacts or EndPlan, so changing a default there
// changes what many rows mean.
struct EndCase {
    // Serves both as the printed value and as the last part of the test's name, so it must be
    // unique and hold only letters, digits and underscores.
    const char* name;
    EndFacts facts;
    // All six members are compared, including those the row does not name.
    EndPlan plan;
};

std::string described(const EndPlan& plan) {
    // An absent line prints as none and an empty one as "", since the two are different plans. The
    // flags print as 0 or 1.
    return "exit=" + std::to_string(plan.exitCode) +
           " line=" + (plan.logLine ? "\"" + *plan.logLine + "\"" : "none") +
           " write=" + std::to_string(plan.writeEndMarker) +
           " remove=" + std::to_string(plan.removeEndMarker) +
           " box=" + std::to_string(plan.showBox) + " keep=" + std::to_string(plan.keepWindow);
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EndCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const EndCase& c, std::ostream* out) {
    *out << c.name;
}

// The facts of a run whose query handed its result files over, nobody at the screen.
EndFacts handedOver() {
    return {.handedOver = true};
}

// The same once END.TXT was tried, the line before it written with exit code 0.
EndFacts endMarkerTried(std::string failure) {
    EndFacts facts = handedOver();
    facts.logged = 0;
    // Has to be read before the move below empties the string. With "" nothing is unseen; with
    // "Cannot create file." the failure still waits to be shown.
    facts.failureUnseen = !failure.empty();
    facts.endMarkerFailure = std::move(failure);
    return facts;
}

// A query that failed before its result files were written, its failure not yet shown.
EndFacts queryFailed(bool person) {
    return {.personAtTheScreen = person, .failureUnseen = true};
}

// Takes the facts by value, so each row alters its own copy. The change is a plain function
// pointer, which only lambdas without captures convert to.
EndFacts with(EndFacts facts, void (*change)(EndFacts&)) {
    change(facts);
    return facts;
}

// Read together, the rows pin when a line is due: with logged at 0 and an exit code of 0 none is
// expected, with logged at 0 and an exit code of 1 one is, and with both at 1 none is again.
const EndCase kCases[] = {
    {"RecordsHandedOverAskForEndTxt",
     handedOver(),
     {.exitCode = 0, .logLine = "", .writeEndMarker = true}},
    {"EndTxtWrittenEndsWithZeroAndNoSecondLine", endMarkerTried(""), {.exitCode = 0}},
    {"ANewerRunBeforeEndTxtGetsNone",
     with(handedOver(), [](EndFacts& f) { f.notOursBefore = "a newer run took over."; }),
     {.exitCode = 1, .logLine = "a newer run took over."}},
    {"AFolderThatCannotTellShowsItsFailureToAPersonAndEnds",
     with(handedOver(),
          [](EndFacts& f) {
              f.notOursBefore = "Cannot tell.";
              // Unlike a failed query with a person there, this row expects the box but no kept
              // window.
              f.failureUnseen = f.personAtTheScreen = true;
          }),
     {.exitCode = 1, .logLine = "Cannot tell.", .showBox = true}},
    {"ANewerRunWhileEndTxtWasWrittenTakesItAway",
     with(endMarkerTried(""), [](EndFacts& f) { f.notOursAfter = "a newer run took over."; }),
     {.exitCode = 1, .logLine = "a newer run took over.", .removeEndMarker = true}},
    {"AFailedQueryWithNobodyEnds", queryFailed(false), {.exitCode = 1, .logLine = ""}},
    {"AFailedQueryKeepsTheWindowForAPersonTheLineFirst",
     queryFailed(true),
     {.exitCode = 1, .logLine = "", .showBox = true, .keepWindow = true}},
    {"AFailedQueryUnattendedEnds",
     with(queryFailed(true), [](EndFacts& f) { f.unattended = true; }),
     {.exitCode = 1, .logLine = ""}},
    {"AFailedQueryThatAsksForTheCloseShowsTheBoxAndEnds",
     with(queryFailed(true), [](EndFacts& f) { f.closeAsked = true; }),
     {.exitCode = 1, .logLine = "", .showBox = true}},
    {"AWindowClosedAfterAFailureEndsWithoutAnotherLineOrBox",
     with(queryFailed(true),
          [](EndFacts& f) {
              f.closeAsked = true;
              // Already seen, so no box is expected although a person is there.
              f.failureUnseen = false;
              f.logged = 1;
          }),
     {.exitCode = 1}},
    {"ABoxNoWindowCouldShowEndsTheRun",
     with(queryFailed(false), [](EndFacts& f) { f.logged = 1; }),
     {.exitCode = 1}},
    {"EndTxtThatCannotBeWrittenEnds",
     endMarkerTried("Cannot create file."),
     {.exitCode = 1, .logLine = "Cannot create file."}},
    {"EndTxtThatCannotBeWrittenKeepsTheWindowForAPersonTheLineFirst",
     with(endMarkerTried("Cannot create file."), [](EndFacts& f) { f.personAtTheScreen = true; }),
     {.exitCode = 1, .logLine = "Cannot create file.", .showBox = true, .keepWindow = true}},
    {"ACloseAfterEndTxtFailedTriesItAgain",
     with(handedOver(),
          [](EndFacts& f) {
              f.personAtTheScreen = true;
              // The earlier line carried 1 and this plan ends with 0, so a second line is expected
              // along with the new try.
              f.logged = 1;
          }),
     {.exitCode = 0, .logLine = "", .writeEndMarker = true}},
    {"WithoutTheLogNoLine",
     with(handedOver(), [](EndFacts& f) { f.logWanted = false; }),
     {.exitCode = 0, .writeEndMarker = true}},
    {"AFolderNotHeldEndsWithItsLine",
     {.folderHeld = false, .personAtTheScreen = true, .failureUnseen = true},
     {.exitCode = 1, .logLine = ""}},
    {"AFolderNotHeldWithoutTheLogEndsSilently",
     {.folderHeld = false, .logWanted = false, .failureUnseen = true},
     {.exitCode = 1}},
    // Its settings cannot be read: as with settings refused, nobody is waited for.
    {"AnOwnFolderNotKnownShowsNoBoxToAPerson",
     {.folderHeld = false, .folderKnown = false, .personAtTheScreen = true, .failureUnseen = true},
     {.exitCode = 1}},
    {"AnOwnFolderNotKnownWithNobodyEnds",
     {.folderHeld = false, .folderKnown = false, .failureUnseen = true},
     {.exitCode = 1}},
};

class EndPlanTest : public testing::TestWithParam<EndCase> {};

TEST_P(EndPlanTest, FollowsFromTheFacts) {
    const EndCase& c = GetParam();
    const EndPlan plan = planEnd(c.facts);
    // EXPECT rather than ASSERT lets one run report every member that differs, each with the whole
    // plan beside it.
    EXPECT_EQ(plan.exitCode, c.plan.exitCode) << described(plan);
    // Compares optionals: a missing line does not equal an empty one.
    EXPECT_EQ(plan.logLine, c.plan.logLine) << described(plan);
    EXPECT_EQ(plan.writeEndMarker, c.plan.writeEndMarker) << described(plan);
    EXPECT_EQ(plan.removeEndMarker, c.plan.removeEndMarker) << described(plan);
    EXPECT_EQ(plan.showBox, c.plan.showBox) << described(plan);
    EXPECT_EQ(plan.keepWindow, c.plan.keepWindow) << described(plan);
}

// Names each test after its row, as in Ends/EndPlanTest.FollowsFromTheFacts/WithoutTheLogNoLine,
// so a single row can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Ends, EndPlanTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<EndCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
