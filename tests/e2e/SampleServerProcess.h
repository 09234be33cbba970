#pragma once
// The sample membership server, started on a free loopback port and stopped with SIGTERM.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

class SampleServer {
  public:
    SampleServer() {
        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::execl(SAMPLE_SERVER, SAMPLE_SERVER, "--data", SAMPLE_DATA, "--port", "0",
                    "--lifetime", "60", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        std::string line;
        for (char c; line.find('\n') == std::string::npos && ::read(out[0], &c, 1) == 1;) line += c;
        ::close(out[0]);
        port_ = static_cast<unsigned short>(std::stoi(line.substr(line.rfind(':') + 1)));
    }
    ~SampleServer() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    unsigned short port() const { return port_; }

  private:
    pid_t pid_;
    unsigned short port_ = 0;
};
