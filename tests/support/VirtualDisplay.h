#pragma once
// A display somebody could look at, for the tests of what a person sees: an X server of its own
// (Xvfb), and xdotool to find and answer what is on it.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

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

// The first line an xdotool command prints.
inline std::string xdotool(const std::string& display, const std::string& arguments) {
    const std::string command = "DISPLAY=" + display + " timeout 20 xdotool " + arguments;
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (const size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, got);
        ::pclose(pipe);
    }
    return output.substr(0, output.find('\n'));
}

// Every top-level window mapped on a display while it is watched (xev on the root window's
// substructure), so that a test can tell that a program showed nothing at all.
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

    // How many windows were mapped before now: a window of xev's own is mapped last, and once
    // the watch has seen it, it has seen all before it. -1 when the watch could not tell.
    int mappedSoFar() {
        if (pid_ <= 0) return -1;
        const pid_t marker = ::fork();
        if (marker == 0) {
            const int nowhere = ::open("/dev/null", O_WRONLY);
            ::dup2(nowhere, 1);
            ::execlp("xev", "xev", "-display", display_.c_str(), "-name", "corvane-marker",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int maps = -1;
        for (int turn = 0; turn < 2000 && maps < 0; ++turn) {
            const std::string seen = text();
            if (seen.find("window 0x") != std::string::npos && markerMapped(seen)) {
                maps = count(seen) - 1;
            } else {
                ::usleep(10 * 1000);
            }
        }
        ::kill(marker, SIGTERM);
        ::waitpid(marker, nullptr, 0);
        return maps;
    }

  private:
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
    // The marker's window is the one xdotool finds by its name; its map is the last one seen.
    bool markerMapped(const std::string& seen) const {
        const std::string id = xdotool(display_, "search --sync --name '^corvane-marker$'");
        if (id.empty()) return false;
        char hex[32];
        std::snprintf(hex, sizeof hex, "window 0x%lx,", std::stoul(id));
        const size_t last = seen.rfind("MapNotify");
        return last != std::string::npos && seen.find(hex, last) != std::string::npos;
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
};
