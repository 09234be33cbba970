// The hold on a folder between the runs in it, on both systems.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "TempFolder.h"
#include "platform/FolderLock.h"

namespace {

using Wait = platform::FolderLock::Wait;
using namespace std::chrono_literals;

// A later run waits for the earlier one's hold until its limit, set small here, then gives up;
// once the earlier run has ended, the folder is the later one's. On Windows a hold belongs to the
// thread that took it: the earlier run keeps its own.
TEST(FolderLock, AWaitForAHeldFolderRunsOutAtItsLimit) {
    TempFolder folder;
    std::promise<Wait> heldByEarlier;
    std::promise<void> earlierMayEnd;
    std::thread earlier([&] {
        platform::Error error;
        platform::FolderLock lock(folder.path());
        heldByEarlier.set_value(lock.markStart(error) ? lock.acquire({}, error) : Wait::Failed);
        earlierMayEnd.get_future().wait();
    });
    EXPECT_EQ(heldByEarlier.get_future().get(), Wait::Held);

    platform::Error error;
    platform::FolderLock later(folder.path());
    ASSERT_TRUE(later.markStart(error));
    EXPECT_EQ(later.acquire(100ms, error), Wait::RanOut);
    earlierMayEnd.set_value();
    earlier.join();
    EXPECT_EQ(later.acquire(100ms, error), Wait::Held);
}

}  // namespace
