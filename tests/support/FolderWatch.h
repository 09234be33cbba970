#pragma once
// What happens in a folder while it is watched (inotify), in the order it happened, also to files
// that are there only a moment. Linux only: the tests that use it run Linux processes or Wine's.
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

struct FolderEvent {
    std::uint32_t mask;  // IN_CREATE, IN_MOVED_TO, IN_DELETE, IN_CLOSE_WRITE
    std::string name;
};

class FolderWatch {
  public:
    explicit FolderWatch(const std::string& folder)
        : fd_(::inotify_init1(IN_NONBLOCK)),
          watch_(::inotify_add_watch(fd_, folder.c_str(),
                                     IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_CLOSE_WRITE)) {}
    ~FolderWatch() { ::close(fd_); }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    bool watching() const { return watch_ >= 0; }

    // Every event so far, oldest first.
    const std::vector<FolderEvent>& events() {
        alignas(inotify_event) char buffer[64 * 1024];
        for (ssize_t length; (length = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0) events_.push_back({event->mask, event->name});
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return events_;
    }

    // Every name made (created or moved in) so far.
    std::set<std::string> namesMade() {
        std::set<std::string> names;
        for (const FolderEvent& event : events()) {
            if ((event.mask & (IN_CREATE | IN_MOVED_TO)) != 0) names.insert(event.name);
        }
        return names;
    }

  private:
    int fd_;
    int watch_;
    std::vector<FolderEvent> events_;
};
