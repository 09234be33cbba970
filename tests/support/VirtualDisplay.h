#pragma once
// A display somebody could look at, for the tests of what a person sees: an X server of its own
// (Xvfb), and xdotool to find and answer what is on it.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "ProgramRun.h"

// An X server of its own on a free display number, ended with the test.
class VirtualDisplay {
  public:
    VirtualDisplay() {
        int numbers[2];
        if (::pipe(numbers) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(numbers[0]);
            const std::string fd = std::to_string(numbers[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
                     "1024x768x24", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(numbers[1]);
        std::string number;
        for (char c; ::read(numbers[0], &c, 1) == 1 && c != '\n';) number += c;
        ::close(numbers[0]);
        if (!number.empty()) name_ = ":" + number;
    }
    ~VirtualDisplay() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    // Empty when no X server could be started.
    const std::string& name() const { return name_; }

  private:
    pid_t pid_ = -1;
    std::string name_;
};

// The display the program's windows would come on: Wine's, or an X server of the test's own.
class TestDisplay {
  public:
    TestDisplay() {
        if (underWine()) {
            if (const char* shared = std::getenv("DISPLAY")) name_ = shared;
        } else {
            name_ = own_.emplace().name();
        }
    }
    const std::string& name() const { return name_; }
    ProgramOptions options() const { return {{"DISPLAY=" + name_, "QT_QPA_PLATFORM=xcb"}, {}}; }

  private:
    std::optional<VirtualDisplay> own_;
    std::string name_;
};

// Every line an xdotool command prints.
inline std::vector<std::string> xdotoolLines(const std::string& display,
                                             const std::string& arguments) {
    const std::string command = "DISPLAY=" + display + " timeout 60 xdotool " + arguments;
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (const size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, got);
        ::pclose(pipe);
    }
    std::vector<std::string> lines;
    for (size_t start = 0, end; start < output.size(); start = end + 1) {
        end = std::min(output.find('\n', start), output.size());
        lines.push_back(output.substr(start, end - start));
    }
    return lines;
}

// The first line an xdotool command prints.
inline std::string xdotool(const std::string& display, const std::string& arguments) {
    const std::vector<std::string> lines = xdotoolLines(display, arguments);
    return lines.empty() ? "" : lines.front();
}

// Every top-level window mapped on a display while it is watched (xev on the root window's
// substructure), so that a test can tell that a program showed nothing at all. A window of xev's
// own is mapped as a marker: once the watch has seen it, it has seen everything before it.
class MapWatch {
  public:
    explicit MapWatch(const std::string& display) : display_(display) {
        char name[] = "/tmp/corvane-maps-XXXXXX";
        const int out = ::mkstemp(name);
        if (out < 0) return;
        path_ = name;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out, 1);
            ::execlp("xev", "xev", "-display", display.c_str(), "-root", "-event", "substructure",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out);
        // A marker mapped before the watch listened is not seen: map markers until one is.
        for (int attempt = 0; attempt < 20 && !ready_; ++attempt) ready_ = markerSeen(2);
        baseline_ = count(text());
    }
    ~MapWatch() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    MapWatch(const MapWatch&) = delete;
    MapWatch& operator=(const MapWatch&) = delete;

    // How many windows were mapped since the watch began; -1 when it could not tell.
    int mappedSoFar() {
        if (!ready_ || !markerSeen(60)) return -1;
        return count(text()) - baseline_ - 1;
    }

  private:
    // Maps a marker and waits up to the seconds given for the watch to see it.
    bool markerSeen(int seconds) {
        const std::string name = "corvane-marker-" + std::to_string(++markers_);
        // X gives a window of a client that has gone its number again: only what the watch saw
        // from now on can be this marker's.
        const size_t from = text().size();
        const pid_t marker = ::fork();
        if (marker == 0) {
            const int nowhere = ::open("/dev/null", O_WRONLY);
            ::dup2(nowhere, 1);
            ::execlp("xev", "xev", "-display", display_.c_str(), "-name", name.c_str(),
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // xdotool gives up on an X error, as when a window goes while it searches (a marker
        // before this one, a program's windows at its end): asked again until it finds it.
        std::string hex;
        bool seen = false;
        for (int turn = 0; turn < seconds * 20 && !seen; ++turn) {
            if (hex.empty()) {
                const std::string id = xdotool(display_, "search --name '^" + name + "$'");
                if (!id.empty()) hex = "window 0x" + toHex(std::stoul(id)) + ",";
            }
            seen = !hex.empty() && mapNotified(text(), from, hex);
            if (!seen) ::usleep(50 * 1000);
        }
        ::kill(marker, SIGTERM);
        ::waitpid(marker, nullptr, 0);
        return seen;
    }
    std::string text() const {
        std::string seen;
        if (FILE* file = std::fopen(path_.c_str(), "r")) {
            char buffer[4096];
            while (const size_t got = std::fread(buffer, 1, sizeof buffer, file))
                seen.append(buffer, got);
            std::fclose(file);
        }
        return seen;
    }
    static std::string toHex(unsigned long number) {
        char hex[32];
        std::snprintf(hex, sizeof hex, "%lx", number);
        return hex;
    }
    // Whether a MapNotify of the window is among the events seen from `from` on. xev writes an
    // event in two lines, the mapped window in the second: the window named anywhere else (its
    // CreateNotify, before its map) does not count.
    static bool mapNotified(const std::string& seen, size_t from, const std::string& window) {
        for (size_t at = seen.find("MapNotify", from); at != std::string::npos;
             at = seen.find("MapNotify", at + 1)) {
            const size_t firstLineEnd = seen.find('\n', at);
            if (firstLineEnd == std::string::npos) return false;
            const size_t secondLineEnd = seen.find('\n', firstLineEnd + 1);
            if (secondLineEnd == std::string::npos) return false;
            if (seen.substr(firstLineEnd, secondLineEnd - firstLineEnd).find(window) !=
                std::string::npos)
                return true;
        }
        return false;
    }
    static int count(const std::string& seen) {
        int maps = 0;
        for (size_t at = seen.find("MapNotify"); at != std::string::npos;
             at = seen.find("MapNotify", at + 1))
            ++maps;
        return maps;
    }

    std::string display_;
    std::string path_;
    pid_t pid_ = -1;
    bool ready_ = false;
    int baseline_ = 0;
    int markers_ = 0;
};
