/*
 * Runs a Python script as a child process and learns its port through a pipe on the child's
 * standard output. The constructor returns only once a positive port has been read; otherwise it
 * stops the child and throws. The destructor uses the same stop() to kill and reap the child and
 * close the pipe. Apart from that, one bound but silent socket per process supplies a port that
 * refuses connections.
 */
#include "tests/servers/LoopbackServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace {

// Debian's interpreter: the servers need its packages (pyftpdlib).
constexpr const char* kPython = AMBRIK_TEST_PYTHON;

// Bounds the whole wait for the port line, not each poll.
constexpr std::chrono::milliseconds kStartTimeout{20'000};

std::string serversFolder() { return AMBRIK_TEST_SERVERS; }

}  // namespace

LoopbackServer::LoopbackServer(const std::string& script, const std::vector<std::string>& args) {
    const std::string scriptPath = serversFolder() + "/" + script;
    // With -u Python does not buffer its output; in a pipe the port line could otherwise stay
    // unsent.
    std::vector<std::string> argv{kPython, "-u", scriptPath};
    argv.insert(argv.end(), args.begin(), args.end());
    // These point into argv's strings, so argv must stay unchanged until execv. They are built
    // before the fork because the child may not allocate.
    std::vector<char*> rawArgv;
    for (std::string& arg : argv) rawArgv.push_back(arg.data());
    rawArgv.push_back(nullptr);

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    // Taken before the fork, so the child can tell whether its parent died before the death signal
    // was set up.
    const pid_t parent = ::getpid();
    m_pid = ::fork();
    if (m_pid < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        throw std::runtime_error("fork failed");
    }
    if (m_pid == 0) {
        // Only async-signal-safe calls from here on.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::execv(kPython, rawArgv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    m_output = pipeFds[0];

    // The first line of the server's output is its port.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    // A read may bring only part of the line, so pieces are gathered until the LF.
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd output{m_output, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&output, 1, static_cast<int>(left.count())) <= 0) break;
        char buf[64];
        const ssize_t n = ::read(m_output, buf, sizeof buf);
        // Zero means the child closed its output, for instance by exiting after a failed execv;
        // this shows only because the parent closed its own write end.
        if (n <= 0) break;
        line.append(buf, static_cast<std::size_t>(n));
    }
    try {
        // Parsing stops at the LF: "8080\n" gives 8080. Text without a leading number throws and
        // becomes 0.
        m_port = std::stoi(line);
    } catch (const std::exception&) {
        m_port = 0;
    }
    if (m_port <= 0) {
        // A constructor that throws gets no destructor call, so the child and pipe are released
        // here.
        stop();
        throw std::runtime_error("the loopback server " + script + " did not start");
    }
}

LoopbackServer::~LoopbackServer() { stop(); }

void LoopbackServer::stop() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        // Reaping leaves no zombie; a wait interrupted by a signal is repeated.
        while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }
    if (m_output >= 0) ::close(m_output);
    m_output = -1;
}

std::string LoopbackServer::Url(const std::string& scheme, const std::string& path) const {
    return scheme + "://127.0.0.1:" + std::to_string(m_port) + path;
}

namespace {

// A loopback port bound and never listened on, for as long as the process lives: a connection
// to it is refused, and no other process (a test run beside this one) can take it meanwhile.
class BoundSilentPort {
public:
    BoundSilentPort() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        if (m_fd < 0) throw std::runtime_error("socket failed");
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The port is still 0 here, so the kernel picks a free one and getsockname tells which.
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
        if (m_port == 0) {
            ::close(m_fd);
            throw std::runtime_error("no free port");
        }
    }
    BoundSilentPort(const BoundSilentPort&) = delete;
    BoundSilentPort& operator=(const BoundSilentPort&) = delete;
    ~BoundSilentPort() { ::close(m_fd); }

    int Port() const { return m_port; }

private:
    int m_fd;
    int m_port = 0;
};

}  // namespace

int LoopbackServer::ClosedPort() {
    // Made once, then only read.
    static const BoundSilentPort port;
    return port.Port();
}
