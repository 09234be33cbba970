// The result files of one query: each later step builds on the text the query read or wrote,
// never on the file read again, which a failed write may have torn.
#include "run/ResultSteps.h"

#include <gtest/gtest.h>

#include "TempFolder.h"

namespace {

TEST(ResultFiles, TheFailureStepBuildsOnTheTextItKnowsNotOnAReRead) {
    TempFolder folder;
    folder.write("corvane.ini", "[till]\r\nname=front\r\n[result]\r\ncon=old\r\n");
    ResultFiles results(folder.path());
    results.closingStep("8800123", "500");
    // As a write into a held file might leave it: the start of a text, the tail of another.
    folder.write("corvane.ini", "[till]\r\nname=fr\r\nale\r\ncard_no=8700999\r\n");
    folder.write("usecard.ini", "[result]\r\namt=777\r\ncon=ok\r\n");
    results.failureStep();
    EXPECT_EQ(
        folder.read("corvane.ini"),
        "[till]\r\nname=front\r\n[result]\r\ncon=no\r\ncard_no=8800123\r\namt=0\r\nnote=\r\n");
    EXPECT_EQ(folder.read("usecard.ini"),
              "[result]\r\ncard_no=8800123\r\namt=0\r\ncon=no\r\nnote=\r\n");
}

}  // namespace
