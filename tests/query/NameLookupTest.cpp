// The name lookup through the system's own resolver, asking a name server on loopback that takes
// every question and never answers. Only a process of its own can be given such a server: a child
// sees, in its own user and mount namespaces, a resolver configuration that names it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "TempFolder.h"
#include "query/SocketConnection.h"
#include "text/Failure.h"

namespace {

using namespace std::chrono_literals;

constexpr char kNoNamespace[] = "no namespace: ";

bool writeAll(const std::string& path, const std::string& bytes) {
    const int file = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (file < 0) return false;
    const bool written =
        ::write(file, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return ::close(file) == 0 && written;
}

// This process as root of namespaces of its own, where `config` stands for /etc/resolv.conf;
// nothing of it reaches the rest of the machine. The reason when the system allows none.
std::optional<std::string> seeResolverConfiguration(const std::string& config) {
    const std::string uid = std::to_string(::getuid()), gid = std::to_string(::getgid());
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return std::string("unshare");
    if (!writeAll("/proc/self/setgroups", "deny") ||
        !writeAll("/proc/self/uid_map", "0 " + uid + " 1") ||
        !writeAll("/proc/self/gid_map", "0 " + gid + " 1")) {
        return std::string("identity maps");
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(config.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) {
        return std::string("mount");
    }
    return std::nullopt;
}

// What the child wrote before it ended, or nothing when it did not end within `limit`.
std::optional<std::string> childsWords(pid_t child, int pipe, std::chrono::milliseconds limit) {
    std::string words;
    pollfd watch{pipe, POLLIN, 0};
    char buffer[256];
    ssize_t got = -1;
    while (::poll(&watch, 1, static_cast<int>(limit.count())) == 1 &&
           (got = ::read(pipe, buffer, sizeof buffer)) > 0) {
        words.append(buffer, static_cast<size_t>(got));
    }
    if (got != 0) ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    if (got != 0) return std::nullopt;
    return words;
}

TEST(Transfer, ALookupThatIsNeverAnsweredEndsAtItsLimit) {
    const int silent = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(53);
    if (::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(silent);
        GTEST_SKIP() << "the name server's port on loopback is not to be had";
    }
    TempFolder folder;
    // The resolver alone would ask for 150 s.
    folder.write("resolv.conf", "nameserver 127.0.0.1\noptions timeout:30 attempts:5\n");
    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipe[0]);
        std::string words;
        if (const auto refused = seeResolverConfiguration(folder.file("resolv.conf"))) {
            words = kNoNamespace + *refused;
        } else {
            try {
                socketConnector(
                    {.lookup = 300ms, .connect = 10s, .handshake = 10s, .idle = 30s, .whole = 120s},
                    nullptr)({.host = "corvane-test.invalid",
                              .port = 8080,
                              .tls = false,
                              .extraCaFile = ""});
                words = "connected";
            } catch (const TransferFailure& failure) {
                words = failure.what();
            }
        }
        const bool written =
            ::write(pipe[1], words.data(), words.size()) == static_cast<ssize_t>(words.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(pipe[1]);
    const std::optional<std::string> words = childsWords(child, pipe[0], 20s);
    ::close(pipe[0]);
    ::close(silent);
    ASSERT_TRUE(words) << "the lookup was not bounded";
    if (words->rfind(kNoNamespace, 0) == 0) GTEST_SKIP() << *words;
    EXPECT_EQ(*words, "Host lookup timed out: corvane-test.invalid");
}

}  // namespace
