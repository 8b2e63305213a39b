#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// One of the Python servers of this folder, started on 127.0.0.1 port 0 for as long as the
// object lives. It is killed (and waited for) on destruction, and also dies with the process
// that started it, so no server outlives a test.
class LoopbackServer {
public:
    // script: a file name in this folder, such as "http_server.py"; args follow it. Throws
    // std::runtime_error when the server does not report its port within a few seconds.
    explicit LoopbackServer(const std::string& script, const std::vector<std::string>& args = {});
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;
    ~LoopbackServer();

    int Port() const { return m_port; }

    // "scheme://127.0.0.1:port" followed by path.
    std::string Url(const std::string& scheme, const std::string& path) const;

    // A port on 127.0.0.1 that nothing listens on, kept bound by this process for its whole
    // life so that no other process can take it: the same port at every call.
    static int ClosedPort();

private:
    void stop();

    pid_t m_pid = -1;
    int m_output = -1;  // the server's standard output, kept open so that it never gets SIGPIPE
    int m_port = 0;
};
