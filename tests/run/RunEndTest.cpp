// END.TXT: written empty, replacing an old one; an earlier one removed, and one that cannot be
// says why.
#include "run/RunEnd.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "TempFolder.h"
#include "text/Failure.h"

namespace {

TEST(RunEnd, EndMarkerIsEmptyAndReplacesAnOldOne) {
    TempFolder folder;
    // Old content is needed here: a marker opened without truncating would still hold these bytes
    // and fail the comparison.
    folder.write("END.TXT", "left over");
    writeEndMarker(folder.path());
    EXPECT_EQ(folder.read("END.TXT"), "");
}

TEST(RunEnd, ALeftoverEndMarkerIsRemovedAndOneThatCannotBeSaysWhy) {
    TempFolder folder;
    folder.write("END.TXT", "");
    removeEndMarker(folder.path());
    EXPECT_FALSE(folder.exists("END.TXT"));
    EXPECT_NO_THROW(removeEndMarker(folder.path())) << "none left is no failure";
    // An empty folder is the telling case, since std::filesystem::remove would delete it without
    // complaint and the call would then reach ADD_FAILURE.
    std::filesystem::create_directory(folder.file("END.TXT"));
    try {
        removeEndMarker(folder.path());
        ADD_FAILURE() << "a folder named END.TXT was taken for removed";
    } catch (const Failure& failure) {
        // Searching backwards from position 0 can match at the start alone, which leaves the
        // system's own words after the path unchecked.
        EXPECT_EQ(std::string(failure.what())
                      .rfind("Cannot delete file \"" + folder.file("END.TXT") + "\". ", 0),
                  0u)
            << failure.what();
    }
}

}  // namespace
