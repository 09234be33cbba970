// The program's folder as a run holds it, given the program's path: Linux's way of knowing it
// (Windows takes the folder from the program's own module).
#include <gtest/gtest.h>

#include <chrono>

#include "RunLogLines.h"
#include "TempFolder.h"
#include "platform/FolderLock.h"
#include "run/RunFolder.h"

namespace {

// A run that cannot have its folder within its wait, set small here, ends there: not held, exit
// code 1, the folder left as it was but for its line in the log, which says why.
TEST(RunFolder, ARunThatWaitsInVainForItsFolderEndsWithItsLine) {
    TempFolder folder;
    folder.write("Corvane", "");
    platform::Error error;
    platform::FolderLock earlier(folder.path());
    ASSERT_TRUE(earlier.markStart(error));
    ASSERT_EQ(earlier.acquire({}, error), platform::FolderLock::Wait::Held);

    const RunFolder run(folder.file("Corvane").c_str(), std::chrono::seconds(0));

    EXPECT_FALSE(run.held());
    // No box, a person at the screen or not: the log keeps the reason.
    const EndPlan plan = run.endUnheld({"8800123", "1", "4321"});
    EXPECT_EQ(plan.exitCode, 1);
    EXPECT_FALSE(plan.showBox);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"Corvane", "corvane.log"}));
    const std::vector<RunLogLine> lines = runLogLines(folder);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].fields.find(R"(outcome="not held")"), std::string::npos) << lines[0].fields;
    EXPECT_NE(lines[0].fields.find("exit=1 reason=\"Cannot hold the folder " + folder.path() +
                                   " for this run within 0 s.\""),
              std::string::npos)
        << lines[0].fields;
}

}  // namespace
