#pragma once
// A file system of 64 KiB mounted over a folder, so that a test can fill a disk without touching
// the one under it; unmounted at the end of its scope (detached, should a program the case gave
// up on still hold a file there). Mounting takes the superuser.
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>

class SmallDisk {
  public:
    explicit SmallDisk(std::string folder) : folder_(std::move(folder)) {
        if (::mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=64k") != 0) {
            failure_ = std::strerror(errno);
        }
    }
    ~SmallDisk() {
        if (failure_.empty()) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    // Why it could not be mounted; empty where it is.
    const std::string& failure() const { return failure_; }

  private:
    std::string folder_;
    std::string failure_;
};
