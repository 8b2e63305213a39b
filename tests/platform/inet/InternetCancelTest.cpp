// A cancel from another thread ends every wait of an open or a read promptly, and leaves a
// read's stream where it stopped.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/StepControl.h"
#include "platform/inet/CurlTransfer.h"
#include "platform/inet/InternetSession.h"
#include "platform/inet/UrlParts.h"
#include "tests/servers/LoopbackServer.h"
#include "tests/support/InetTestSupport.h"

namespace {

using inet_test::bigBody;
using inet_test::cancelDuring;
using inet_test::CancelOutcome;
using inet_test::kPromptly;
using inet_test::readAll;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// A loopback port whose listening socket's backlog is full: a connect to it neither succeeds
// nor fails, its SYN being dropped again and again.
class FullBacklog {
public:
    // Any early return leaves m_full false, so IsFull tells whether the port can be used. The
    // destructor closes whatever was opened up to then.
    FullBacklog() {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 ||
            ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 0) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        // Connections that nobody accepts, until one of them hangs.
        for (int i = 0; i < 16 && !m_full; ++i) {
            // Non-blocking, so that connect returns at once and the wait is bounded by the poll
            // below.
            const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (client < 0) return;
            m_clients.push_back(client);
            ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
            pollfd connected{client, POLLOUT, 0};
            // A poll result of 0 means that 200 ms passed with neither a connection nor an error,
            // which is the hang wanted. A connection that completes makes the socket writable and
            // poll return 1, so the loop tries another: even a backlog of 0 can let one in.
            m_full = ::poll(&connected, 1, 200) == 0;
        }
    }
    // The object owns its descriptors; a copy would close the same numbers a second time.
    FullBacklog(const FullBacklog&) = delete;
    FullBacklog& operator=(const FullBacklog&) = delete;
    ~FullBacklog() {
        for (const int client : m_clients) ::close(client);
        if (m_listener >= 0) ::close(m_listener);
    }

    bool IsFull() const { return m_full; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/x"; }

private:
    int m_listener = -1;
    int m_port = 0;
    bool m_full = false;
    std::vector<int> m_clients;
};

// The second check is needed beside the third: a call that ended 200 ms before the cancel would
// have a latency of -200 ms, which passes the upper bound.
void expectPromptCancel(const CancelOutcome& outcome) {
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_FALSE(outcome.endedBeforeCancel);
    EXPECT_LT(outcome.latency, kPromptly);
}

class InternetCancelTest : public testing::Test {
protected:
    std::string url(const std::string& path) const { return m_server.Url("http", path); }

    LoopbackServer m_server{"http_server.py"};
    CInternetSession m_session;
    StepControl m_control;
};

TEST_F(InternetCancelTest, CancelEndsAnOpenWhateverItWaitsFor) {
    // Stays alive through the loop below, because closing its sockets would end the hanging
    // connect.
    const FullBacklog backlog;
    std::vector<std::pair<std::string, std::string>> cases{
        {"answer that never comes", url("/silent")},
        {"headers that never end", url("/drip-headers?0.5")},
    };
    // Without a full backlog the test is marked as failed, yet the other waits are still tried.
    if (backlog.IsFull())
        cases.emplace_back("connect that never ends", backlog.Url());
    else
        ADD_FAILURE() << "no listening socket with a full backlog could be made";
    for (const auto& [label, address] : cases) {
        SCOPED_TRACE(label);
        // A cancelled control stays cancelled, so each case needs its own. It is declared before
        // the session that points to it and therefore outlives it.
        StepControl control;
        CInternetSession session;
        session.SetStepControl(&control);
        // The whole open, the destruction of its transfer included, ends promptly.
        expectPromptCancel(cancelDuring(control, [&] { session.OpenURL(address.c_str()); }));
    }
}

// No second thread is needed here: the cancel comes first, and the open must throw although the
// address would answer.
TEST_F(InternetCancelTest, OpenWithACancelledControlDoesNotStart) {
    m_control.Cancel();
    m_session.SetStepControl(&m_control);
    EXPECT_THROW(m_session.OpenURL(url("/docs/page.html").c_str()), CCancelledException);
}

TEST_F(InternetCancelTest, CancelEndsAReadWaitingForTheBodyAndTheNextReadGoesOn) {
    // The stream starts with the session's control.
    m_session.SetStepControl(&m_control);
    std::unique_ptr<CStdioFile> file = m_session.OpenURL(url("/drip-body?0.5").c_str());
    ASSERT_NE(file, nullptr);
    char block[100];
    // The loop has no exit but the exception. Reads that return data are followed by another, so
    // the cancel finds the stream waiting for the next piece.
    expectPromptCancel(cancelDuring(m_control, [&] {
        for (;;) file->Read(block, sizeof block);
    }));
    // A cancelled control keeps the stream from waiting; a fresh one lets it go on.
    EXPECT_THROW(file->Read(block, sizeof block), CCancelledException);
    StepControl fresh;
    // Set on the stream and not on the session, since the stream took over the session's control
    // when it was opened.
    file->SetStepControl(&fresh);
    ASSERT_EQ(file->Read(block, 1), 1u);
    EXPECT_EQ(block[0], 'x');
    // The body has not ended, so this times the destruction of a stream whose transfer is still
    // under way.
    const auto started = Clock::now();
    file.reset();
    EXPECT_LT(Clock::now() - started, kPromptly);
}

TEST_F(InternetCancelTest, CancelledReadOfAPausedTransferLosesNothing) {
    const std::size_t size = 8 * 1024 * 1024;
    std::optional<UrlParts> parts = ParseUrl(url("/big/" + std::to_string(size)));
    ASSERT_TRUE(parts);
    // A limit below one chunk of libcurl's: receiving pauses after every chunk.
    TransferSettings settings;
    settings.bufferLimit = 1000;
    CurlTransfer transfer(std::move(parts->url), settings, 1);
    transfer.Open();
    std::string body;
    std::vector<char> block(4096);
    // Reads until receiving is seen to be paused, so that the cancel below meets a transfer in
    // that state. A read of 0 would mean that the body ended first.
    while (!transfer.IsPaused()) {
        const std::size_t n = transfer.Read(block.data(), block.size());
        ASSERT_GT(n, 0u) << "the whole body came without receiving ever pausing";
        body.append(block.data(), n);
    }
    // A slow reader, still reading when the cancel comes.
    transfer.SetStepControl(&m_control);
    // At 4096 bytes a read, 8 MiB take 2048 reads with a sleep of at least 1 ms after each, about
    // two seconds. The cancel after 300 ms therefore comes part way through the body.
    expectPromptCancel(cancelDuring(m_control, [&] {
        // Bytes join the body when a read returns. A cancelled read that had already taken some
        // from the buffer would leave a gap, which the comparison at the end would show.
        while (const std::size_t n = transfer.Read(block.data(), block.size())) {
            body.append(block.data(), n);
            std::this_thread::sleep_for(milliseconds(1));
        }
    }));
    EXPECT_LT(body.size(), size);
    // Detaches the cancelled control, which would otherwise make the next read throw too.
    transfer.SetStepControl(nullptr);
    while (const std::size_t n = transfer.Read(block.data(), 3000)) body.append(block.data(), n);
    EXPECT_EQ(body.size(), size);
    EXPECT_TRUE(body == bigBody(size));
}

TEST_F(InternetCancelTest, StreamsGoPromptlyWhateverTheirTransferDoes) {
    // None of these bodies has been read to its end when the stream goes: one never ends, one
    // trickles in and one is far larger than the 100 bytes read here.
    for (const std::string path : {"/endless", "/drip-body?0.5", "/big/100000000"}) {
        SCOPED_TRACE(path);
        std::unique_ptr<CStdioFile> file = m_session.OpenURL(url(path).c_str());
        ASSERT_NE(file, nullptr);
        char block[100];
        // Data in hand proves that the transfer is running before its destruction is timed.
        ASSERT_GT(file->Read(block, sizeof block), 0u);
        const auto started = Clock::now();
        file.reset();
        EXPECT_LT(Clock::now() - started, kPromptly);
    }
}

}  // namespace
