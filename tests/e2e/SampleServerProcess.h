/*
 * Forks and executes the server with its standard output on a pipe, then holds the constructor
 * until the first line arrives, which carries the port that tests connect to.
 */
#pragma once
// The sample membership server, started on a free loopback port and stopped with SIGTERM; options
// are added to its command line (its TLS mode's certificate and key).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

class SampleServer {
  public:
    explicit SampleServer(const std::vector<std::string>& options = {}) {
        std::vector<std::string> words = {SAMPLE_SERVER, "--data",     SAMPLE_DATA, "--port",
                                          "0",           "--lifetime", "900"};
        words.insert(words.end(), options.begin(), options.end());
        std::vector<char*> arguments;
        // These pointers lead into the strings of words, so words must not change from here until
        // execv.
        for (std::string& word : words) arguments.push_back(word.data());
        arguments.push_back(nullptr);
        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::execv(SAMPLE_SERVER, arguments.data());
            ::_exit(127);
        }
        ::close(out[1]);
        std::string line;
        // Blocks until a newline; a child that exits early ends the loop too, since the parent has
        // closed its write end.
        for (char c; line.find('\n') == std::string::npos && ::read(out[0], &c, 1) == 1;) line += c;
        ::close(out[0]);
        // A line ending in ":40123" gives 40123; stoi stops at the newline.
        port_ = static_cast<unsigned short>(std::stoi(line.substr(line.rfind(':') + 1)));
    }
    // Waits after the signal, so the process is gone and reaped on return.
    ~SampleServer() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    unsigned short port() const { return port_; }

  private:
    pid_t pid_;
    unsigned short port_ = 0;
};
