/*
 * Opens http, https, ftp, gopher and file addresses through a session and checks what comes back:
 * the type of the stream, its name, size and bytes, or the code of the failure. The base fixture
 * owns the session, and the fixtures derived from it add a loopback server for one protocol. A
 * failure at the open is turned into a value by openFailure, while one in mid-body is caught
 * around a read loop that keeps the bytes that came before it. The tests of pausing and of the
 * buffer's cap drive a CurlTransfer directly, because they need its settings and counters.
 */
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/AppName.h"
#include "platform/file/FileException.h"
#include "platform/inet/CurlTransfer.h"
#include "platform/inet/GopherFile.h"
#include "platform/inet/HttpFile.h"
#include "platform/inet/InternetException.h"
#include "platform/inet/InternetFailure.h"
#include "platform/inet/InternetSession.h"
#include "platform/inet/UrlParts.h"
#include "tests/servers/LoopbackServer.h"
#include "tests/support/InetTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using inet_test::bigBody;
using inet_test::readAll;
using std::chrono::milliseconds;

// Both texts must match the server script byte for byte; this one is 43 bytes long and is also
// what the redirect and early-hints routes lead to.
const std::string kPage = "<html><body>\n<p>Bonjour</p>\n</body></html>\n";
const std::string kErrorPage = "<h1>Pas ici</h1>\n";

class InternetSessionTest : public testing::Test {
protected:
    std::unique_ptr<CStdioFile> open(const std::string& address) {
        return m_session.OpenURL(address.c_str());
    }

    // The error code of the internet failure that opening the address raises.
    std::optional<unsigned long> openFailure(const std::string& address) {
        // The opened stream is dropped at once, and an empty result means that the open succeeded.
        // Exceptions of other types, such as CFileException, pass through and fail the test.
        try {
            open(address);
        } catch (const CInternetException& e) {
            return e.m_dwError;
        }
        return std::nullopt;
    }

    CInternetSession m_session;
};

class HttpSessionTest : public InternetSessionTest {
protected:
    std::string url(const std::string& path) const { return m_server.Url("http", path); }

    LoopbackServer m_server{"http_server.py"};
};

TEST_F(HttpSessionTest, PageOpensAsHttpFileWithItsBody) {
    const std::unique_ptr<CStdioFile> file = open(url("/docs/page.html"));
    ASSERT_NE(file, nullptr);
    const auto* http = dynamic_cast<CHttpFile*>(file.get());
    ASSERT_NE(http, nullptr);
    EXPECT_EQ(http->GetVerb(), "GET");
    EXPECT_EQ(http->GetServerName(), "127.0.0.1");
    EXPECT_EQ(http->GetContext(), 1u);
    EXPECT_EQ(file->GetFileName(), "page.html");
    // An upper bound, as part of the body may still be on its way at this point.
    EXPECT_LE(file->GetLength(), kPage.size());
    EXPECT_EQ(readAll(*file), kPage);
    char byte = 0;
    // Reading past the end keeps returning 0 and does not throw, however often it is repeated.
    EXPECT_EQ(file->Read(&byte, 1), 0u);
    EXPECT_EQ(file->Read(&byte, 1), 0u);
}

TEST_F(HttpSessionTest, OneByteReadsDeliverTheSameBytes) {
    const std::unique_ptr<CStdioFile> file = open(url("/docs/page.html"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(readAll(*file, 1), kPage);
}

// HTTP bodies come as raw bytes, unlike the local file stream further down, whose text mode turns
// CR LF into LF.
TEST_F(HttpSessionTest, CrLfLineEndsComeUnchanged) {
    const std::unique_ptr<CStdioFile> file = open(url("/crlf.txt"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(readAll(*file), "one\r\ntwo\r\nthree\r\n");
}

TEST_F(HttpSessionTest, ErrorPageBodyIsTheContent) {
    // An error answer is no failure of the open: its page is delivered like any other body.
    const std::unique_ptr<CStdioFile> file = open(url("/no/such/page"));
    ASSERT_NE(dynamic_cast<CHttpFile*>(file.get()), nullptr);
    EXPECT_EQ(file->GetFileName(), "page");
    EXPECT_EQ(readAll(*file), kErrorPage);
}

TEST_F(HttpSessionTest, InformationalAnswerIsSkipped) {
    // An interim answer precedes the final one, and neither its status nor its headers may be
    // taken for the real answer.
    const std::unique_ptr<CStdioFile> file = open(url("/early-hints"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(readAll(*file), kPage);
}

TEST_F(HttpSessionTest, AgentIsTheApplicationName) {
    EXPECT_EQ(m_session.GetAgent(), ApplicationName());
    const std::unique_ptr<CStdioFile> file = open(url("/agent"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(readAll(*file), ApplicationName());
}

TEST_F(HttpSessionTest, RedirectIsFollowedAndTheTypedPathNamesTheFile) {
    const std::unique_ptr<CStdioFile> file = open(url("/redirect"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetFileName(), "redirect");
    EXPECT_EQ(readAll(*file), kPage);
}

// Tests both sides of the limit: the tenth redirect must still work, and one more must raise the
// error.
TEST_F(HttpSessionTest, TenRedirectsAreFollowedButNotEleven) {
    const std::unique_ptr<CStdioFile> file = open(url("/chain/10"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(readAll(*file), "end of chain\n");
    EXPECT_EQ(openFailure(url("/chain/11")), CURLE_TOO_MANY_REDIRECTS);
}

TEST_F(HttpSessionTest, RedirectToFileAddressFails) {
    const TempDir folder;
    // The file really exists and can be read, so a failure of the open cannot be put down to a
    // missing target.
    const std::string secret = folder.write("secret.txt", "not for the web\n");
    EXPECT_TRUE(openFailure(url("/redirect-to?file://" + secret)));
}

TEST_F(HttpSessionTest, RedirectToAnotherInternetSchemeFails) {
    const std::string closed = std::to_string(LoopbackServer::ClosedPort());
    EXPECT_TRUE(openFailure(url("/redirect-to?ftp://127.0.0.1:" + closed + "/x")));
    EXPECT_TRUE(openFailure(url("/redirect-to?gopher://127.0.0.1:" + closed + "/")));
}

TEST_F(HttpSessionTest, LargeResourceIsNotFetchedAtOpen) {
    std::unique_ptr<CStdioFile> file = open(url("/big/1073741824"));
    ASSERT_NE(file, nullptr);
    // The buffer may pass its limit by one chunk, since receiving pauses after a chunk has been
    // taken in. The bound is tiny beside the 1 GiB of the resource.
    EXPECT_LE(file->GetLength(), CurlTransfer::kBufferLimit + inet_limits::kReceiveChunk);
    char head[64];
    ASSERT_EQ(file->Read(head, sizeof head), sizeof head);
    // These 64 bytes are the first line of the body: 63 digits and the LF.
    EXPECT_EQ(std::string(head, sizeof head), bigBody(64));
    // Closing twice is allowed, and a read after it reports the end of the stream instead of
    // throwing.
    file->Close();
    file->Close();
    EXPECT_EQ(file->Read(head, sizeof head), 0u);
}

TEST_F(HttpSessionTest, BodyLargerThanTheBufferArrivesWholeAndInOrder) {
    // 17 bytes more than a whole number of 64-byte lines, so the body ends inside a line.
    const std::size_t size = 5 * 1024 * 1024 + 17;
    const std::unique_ptr<CStdioFile> file = open(url("/big/" + std::to_string(size)));
    ASSERT_NE(file, nullptr);
    // Odd read sizes, so that reads and arrivals never line up.
    std::string body;
    std::vector<char> block(80'000);  // larger than any count below
    // The count grows by 4,099 from 1 to 73,783, then wraps: 73,783 % 70,000 + 4,099 = 7,882. It
    // can never exceed 69,999 + 4,099 = 74,098, which is why a block of 80,000 is enough.
    for (unsigned count = 1;; count = count % 70'000 + 4'099) {
        const unsigned n = file->Read(block.data(), count);
        if (n == 0) break;
        body.append(block.data(), n);
    }
    EXPECT_TRUE(body == bigBody(size));
}

// One server behaviour with the two bounds set for it. atLeast lies a little under the bound that
// should fire, to leave room for timer granularity.
struct OpenTimeoutCase {
    std::string label;
    std::string path;
    milliseconds stall;
    milliseconds open;
    milliseconds atLeast;  // what the open must wait before it gives up
};

TEST_F(HttpSessionTest, OpenThatGetsNoAnswerFailsAfterItsBound) {
    // In each case the other bound is kept from firing: 60 s for the open against a stall of 300
    // ms, then a stall of 500 ms against header lines that come every 100 ms.
    const std::vector<OpenTimeoutCase> cases{
        {"silent server, after the stall time-out", "/silent", milliseconds(300),
         milliseconds(60'000), milliseconds(250)},
        // One header line every 100 ms keeps the no-data clock from ever running out.
        {"headers that never end, after the open's bound", "/drip-headers?0.1", milliseconds(500),
         milliseconds(1000), milliseconds(900)},
    };
    for (const OpenTimeoutCase& c : cases) {
        SCOPED_TRACE(c.label);
        CInternetSession session;
        session.SetStallTimeout(c.stall);
        session.SetOpenTimeout(c.open);
        const auto started = std::chrono::steady_clock::now();
        try {
            session.OpenURL(url(c.path).c_str());
            ADD_FAILURE() << "the open returned";
        } catch (const CInternetException& e) {
            // Both bounds raise the same code, so it is the time taken that tells which of them
            // ended the open.
            EXPECT_EQ(e.m_dwError, CURLE_OPERATION_TIMEDOUT);
        }
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_GE(took, c.atLeast);
        // Far below the 60 s open bound of the first case, so passing it means that the stall
        // time-out did the work.
        EXPECT_LT(took, std::chrono::seconds(10));
    }
}

struct PartFailureCase {
    std::string label;
    std::string path;
    std::string received;  // what the server sent before it failed
    unsigned long error;
};

TEST_F(HttpSessionTest, BodyThatFailsPartWayDeliversEveryByteThatCameThenFails) {
    // The stall sends ten digits and then nothing more. The two cuts hang up early, one after many
    // chunks and one so soon that the failure may be known before the first read.
    const std::vector<PartFailureCase> cases{
        {"stall", "/stall", "0123456789", CURLE_OPERATION_TIMEDOUT},
        {"cut", "/cut?100000", bigBody(100'000), CURLE_PARTIAL_FILE},
        {"cut within the first chunk", "/cut?1000", bigBody(1000), CURLE_PARTIAL_FILE},
    };
    for (const PartFailureCase& c : cases) {
        SCOPED_TRACE(c.label);
        CInternetSession session;
        // Short, so that the stall case ends quickly; the cut cases fail by the closed connection.
        session.SetStallTimeout(milliseconds(300));
        const std::unique_ptr<CStdioFile> file = session.OpenURL(url(c.path).c_str());
        ASSERT_NE(file, nullptr);
        std::string body;
        char block[100];
        // Bytes that arrived before the failure must all be handed out first; the exception takes
        // the place of the 0 that would mark a complete body.
        try {
            while (const unsigned n = file->Read(block, sizeof block)) body.append(block, n);
            ADD_FAILURE() << "the failed body ended as if complete";
        } catch (const CInternetException& e) {
            EXPECT_EQ(e.m_dwError, c.error);
        }
        EXPECT_TRUE(body == c.received) << body.size() << " bytes of " << c.received.size();
        // The failure stays: a further read throws again, so a caller that retries cannot mistake
        // the cut body for a complete one.
        EXPECT_THROW(file->Read(block, sizeof block), CInternetException);
    }
}

// The server's answer is "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nX-Note: a\r\n\r\n" and a
// body of ten digits; /cut-headers?N sends its first N bytes and hangs up.
TEST_F(HttpSessionTest, HeadersCutShortFailTheOpenAsACutConnection) {
    const std::vector<std::pair<std::string, int>> cases{
        {"inside the status line", 12},
        {"inside a header's name", 27},
        {"after a whole header line", 37},
        {"inside the blank line", 49},
    };
    for (const auto& [label, sent] : cases) {
        SCOPED_TRACE(label);
        const std::optional<unsigned long> error =
            openFailure(url("/cut-headers?" + std::to_string(sent)));
        EXPECT_TRUE(error) << "the cut answer opened as a complete one";
        // Compares the kind of failure and not one libcurl code. With no error at all, value_or
        // supplies CURLE_OK, so that the empty optional is not read.
        EXPECT_EQ(InternetFailureOf(error.value_or(CURLE_OK)), InternetFailure::connectionCut)
            << error.value_or(CURLE_OK);
    }
}

TEST_F(HttpSessionTest, PackedTransferEncodingIsRefusedAtOnce) {
    const auto started = std::chrono::steady_clock::now();
    try {
        open(url("/gzip-te?2000000"));
        ADD_FAILURE() << "a gzip transfer encoding was taken";
    } catch (const CInternetException& e) {
        EXPECT_EQ(e.m_dwError, CURLE_BAD_CONTENT_ENCODING);
        // A damaged content coding raises the same code, so the message has to tell the two apart.
        EXPECT_NE(e.GetErrorMessage().find("transfer encoding"), std::string::npos)
            << e.GetErrorMessage();
    }
    // The refusal must come from the headers alone, without working through the body first.
    EXPECT_LT(std::chrono::steady_clock::now() - started, inet_test::kPromptly);
}

TEST_F(HttpSessionTest, ExpectedSizeIsTheAnnouncedLength) {
    // The size is the announced one and not a count of what arrived: /cut?1000 announces 2000
    // bytes and sends half of them. Where no length is announced, the size is 0.
    const std::vector<std::pair<std::string, std::uint64_t>> cases{
        {"/big/12345", 12345},
        {"/docs/page.html", kPage.size()},
        {"/cut?1000", 2000},
        {"/drip-body?0.1", 0},  // no length announced
    };
    for (const auto& [path, size] : cases) {
        SCOPED_TRACE(path);
        const std::unique_ptr<CStdioFile> file = open(url(path));
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->GetExpectedSize(), size);
    }
}

TEST_F(HttpSessionTest, DataBeyondTheCapFailsTheTransferAfterWhatFits) {
    // A cap below the limit where receiving pauses, so that the server's first chunks pass it.
    std::optional<UrlParts> parts = ParseUrl(url("/big/100000"));
    ASSERT_TRUE(parts);
    TransferSettings settings;
    // Unlike bufferLimit, which pauses receiving, passing bufferCap makes the transfer fail.
    settings.bufferCap = 10'000;
    CurlTransfer transfer(std::move(parts->url), settings, 1);
    transfer.Open();
    std::string body;
    char block[1000];
    try {
        while (const std::size_t n = transfer.Read(block, sizeof block)) body.append(block, n);
        ADD_FAILURE() << "the transfer passed its cap";
    } catch (const CInternetException& e) {
        // libcurl reports a write error when its write callback takes less than it was offered;
        // the message checked next gives the actual reason.
        EXPECT_EQ(e.m_dwError, CURLE_WRITE_ERROR);
        EXPECT_NE(e.GetErrorMessage().find("more at once than was asked for"), std::string::npos)
            << e.GetErrorMessage();
    }
    // Exactly as many bytes as the cap allows are delivered, so the part that fitted is kept and
    // comes out before the exception.
    EXPECT_TRUE(body == bigBody(10'000)) << body.size();
}

TEST_F(HttpSessionTest, ClosedSessionOpensNothing) {
    // A second Close does no harm, and an open afterwards raises an internet failure though the
    // server is running.
    m_session.Close();
    m_session.Close();
    EXPECT_TRUE(openFailure(url("/docs/page.html")));
}

TEST_F(InternetSessionTest, ClosedPortFails) {
    const std::string closed = std::to_string(LoopbackServer::ClosedPort());
    EXPECT_EQ(openFailure("http://127.0.0.1:" + closed + "/x"), CURLE_COULDNT_CONNECT);
}

TEST_F(InternetSessionTest, TextWithoutSchemeFailsBeforeAnyConnection) {
    // libcurl alone would guess http and connect (here: to a closed loopback port).
    const std::string closed = std::to_string(LoopbackServer::ClosedPort());
    // A connection attempt to this port would give CURLE_COULDNT_CONNECT, as in the test above, so
    // this code shows that none was made.
    EXPECT_EQ(openFailure("127.0.0.1:" + closed + "/x"), CURLE_UNSUPPORTED_PROTOCOL);
}

TEST_F(InternetSessionTest, SchemesThisProgramDoesNotSpeakFail) {
    const std::string hostPort = "127.0.0.1:" + std::to_string(LoopbackServer::ClosedPort());
    // The list mixes schemes that libcurl can be built to speak, such as dict, telnet, scp and
    // gophers, with ones it does not know, such as news and xyz. Any internet failure code will
    // do.
    for (const std::string& address :
         {"news://" + hostPort + "/comp.lang", "dict://" + hostPort + "/d:word",
          "telnet://" + hostPort + "/", "scp://" + hostPort + "/x", "gophers://" + hostPort + "/",
          "xyz://" + hostPort + "/", std::string("mailto:joe@example.org")}) {
        SCOPED_TRACE(address);
        EXPECT_TRUE(openFailure(address));
    }
}

TEST_F(InternetSessionTest, FileAddressOpensTheLocalFile) {
    const TempDir folder;
    folder.write("local file.txt", "a\r\nb\n");
    // The space is written as %20 here and must be decoded to find the file; GetFileName returns
    // the decoded form.
    const std::string address = "file://" + (folder.path() / "local%20file.txt").string();
    const std::unique_ptr<CStdioFile> file = open(address);
    ASSERT_NE(file, nullptr);
    // typeid asks for the exact class, where a dynamic_cast would also accept the internet streams
    // derived from it.
    EXPECT_EQ(typeid(*file), typeid(CStdioFile));
    EXPECT_EQ(file->GetFileName(), "local file.txt");
    // Counts the bytes on disk, a CR LF b LF, while the text read below has one character less.
    EXPECT_EQ(file->GetLength(), 5u);
    EXPECT_EQ(readAll(*file), "a\nb\n");  // the local stream's text mode
}

TEST_F(InternetSessionTest, MissingFileAddressRaisesFileFailure) {
    const TempDir folder;
    const std::string address = "file://" + (folder.path() / "missing.txt").string();
    // openFailure would not serve here, because it catches internet failures and a file address
    // raises CFileException.
    EXPECT_THROW(open(address), CFileException);
    // %00 decodes to a NUL, at which a C string would end, and the path would silently become
    // /tmp/a.
    EXPECT_THROW(open("file:///tmp/a%00b"), CFileException);
}

TEST_F(InternetSessionTest, FileAddressThatIsNoLocalPathNamesTheCause) {
    // The local open refuses an empty path before asking the system: its record says nothing.
    try {
        // What remains of this address as a local path is empty, so no file system call can supply
        // the error.
        open("file:../");
        ADD_FAILURE() << "an empty local path opened";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::badPath);
        // With an empty path there is no name to show, so the message speaks of an unnamed file.
        EXPECT_EQ(e.GetErrorMessage(), "an unnamed file contains an invalid path.");
    }
}

// The order of the members matters: the log's path is made from the folder, and the server gets
// that path as its argument. Destruction runs the other way, so the server goes before the folder
// it logs into.
class GopherSessionTest : public InternetSessionTest {
protected:
    TempDir m_folder;
    fs::path m_log = m_folder.path() / "requests.log";
    LoopbackServer m_server{"gopher_server.py", {m_log.string()}};
};

TEST_F(GopherSessionTest, TextOpensAsGopherFile) {
    const std::unique_ptr<CStdioFile> file = open(m_server.Url("gopher", "/0/hello.txt"));
    const auto* gopher = dynamic_cast<CGopherFile*>(file.get());
    ASSERT_NE(gopher, nullptr);
    // A gopher stream has neither a locator nor a file name, even when the address ends in one.
    EXPECT_EQ(gopher->GetLocator(), "");
    EXPECT_EQ(file->GetFileName(), "");
    // The line ends stay CR LF, as with HTTP.
    EXPECT_EQ(readAll(*file), "Hello from gopher\r\nsecond line\r\n");
}

TEST_F(GopherSessionTest, SelectorWithLineBreakIsRefusedBeforeAnyRequest) {
    // A line break ends a gopher request, so a decoded one inside the selector would start a
    // second request. The cases cover CR LF, a lone LF in lower-case hex and a lone CR behind a
    // question mark.
    for (const std::string path : {"/1sel%0D%0Ainjected", "/1sel%0ainjected", "/1sel?x%0d"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(openFailure(m_server.Url("gopher", path)), CURLE_URL_MALFORMAT);
    }
    // One plain request follows, so that the log has something to show; its empty selector is sent
    // as a bare CR LF.
    const std::unique_ptr<CStdioFile> file = open(m_server.Url("gopher", "/"));
    ASSERT_NE(file, nullptr);
    // Reading to the end lets the server finish with the request before its log is looked at.
    readAll(*file);
    std::ifstream log(m_log, std::ios::binary);
    // The extra parentheses keep this from being parsed as the declaration of a function.
    const std::string requests((std::istreambuf_iterator<char>(log)), {});
    // A single CR LF is the whole log, so none of the refused addresses reached the server.
    EXPECT_EQ(requests, "\r\n");
}

// The folder is declared first because the server is given its path to serve from, and it is still
// there when the server is destroyed.
class FtpSessionTest : public InternetSessionTest {
protected:
    TempDir m_folder;
    LoopbackServer m_server{"ftp_server.py", {m_folder.path().string()}};
};

TEST_F(FtpSessionTest, FileOpensAsInternetFileInTextMode) {
    // The line ends are mixed on purpose: both the lone LF and the CR LF must be read back as LF.
    m_folder.write("notes.txt", "alpha\nbeta\r\n");
    const std::unique_ptr<CStdioFile> file = open(m_server.Url("ftp", "/notes.txt"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(typeid(*file), typeid(CInternetFile));
    EXPECT_EQ(file->GetFileName(), "notes.txt");
    // The server sends CR LF line ends in text mode; the client delivers LF.
    EXPECT_EQ(readAll(*file), "alpha\nbeta\n");
}

TEST_F(FtpSessionTest, EmptyFileOpensAndEnds) {
    m_folder.write("empty.txt", "");
    const std::unique_ptr<CStdioFile> file = open(m_server.Url("ftp", "/empty.txt"));
    ASSERT_NE(file, nullptr);
    // The first read already returns 0, and an empty body must not be taken for a failure.
    EXPECT_EQ(readAll(*file), "");
}

TEST_F(FtpSessionTest, LargeCrLfTextArrivesIntactThroughPausedReceiving) {
    // Mostly empty lines among short ones: nearly every other byte is a CR, so many chunks end
    // between a CR and its LF, the case that a line-end conversion done twice gets wrong.
    std::string text;
    std::string expected;
    for (int line = 0; text.size() < 4 * 1024 * 1024; ++line) {
        const std::size_t length = line % 5 == 0 ? static_cast<std::size_t>(line % 13) : 0;
        const std::string body(length, static_cast<char>('a' + line % 26));
        text += body + "\r\n";
        expected += body + "\n";
    }
    m_folder.write("big.txt", text);
    std::optional<UrlParts> parts = ParseUrl(m_server.Url("ftp", "/big.txt"));
    ASSERT_TRUE(parts);
    // A limit below one chunk of libcurl's: receiving pauses after every chunk, whatever the
    // pace of the server.
    TransferSettings settings;
    settings.bufferLimit = 1000;
    CurlTransfer transfer(std::move(parts->url), settings, 1);
    transfer.Open();
    // Receiving really paused: libcurl never handed over much more than was read, and the
    // buffer kept to its limit.
    constexpr std::size_t kMostAhead = 1000 + inet_limits::kReceiveChunk;
    // Of the counters below, mostAhead is the largest amount seen waiting in the buffer, and
    // pausedAfterReads tells how many reads left receiving paused.
    std::string received;
    char block[1000];
    std::uint64_t mostAhead = 0;
    unsigned pausedAfterReads = 0;
    while (const std::size_t n = transfer.Read(block, sizeof block)) {
        received.append(block, n);
        // What libcurl handed over less what was read is what still waits in the buffer. The
        // subtraction cannot wrap below zero, as a byte is received before it can be read.
        mostAhead = std::max(mostAhead, transfer.Received() - received.size());
        pausedAfterReads += transfer.IsPaused() ? 1 : 0;
    }
    EXPECT_LE(mostAhead, kMostAhead);
    // At least two pauses mean that receiving was resumed after the first and then paused again.
    EXPECT_GE(transfer.Pauses(), 2u);
    EXPECT_GT(pausedAfterReads, 0u);
    // Equals the size with LF line ends, so Received counts bytes after the conversion and not
    // those sent over the wire.
    EXPECT_EQ(transfer.Received(), expected.size());
    EXPECT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected);
}

TEST_F(FtpSessionTest, ExpectedSizeIsTheFileSize) {
    // The content has no line ends, so its size does not depend on any conversion of them.
    m_folder.write("sized.bin", std::string(5000, 'z'));
    const std::unique_ptr<CStdioFile> file =
        m_session.OpenURL(m_server.Url("ftp", "/sized.bin").c_str(), 1, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetExpectedSize(), 5000u);
}

TEST_F(FtpSessionTest, TransferGoesPromptlyWhileReceivingIsPaused) {
    m_folder.write("big.bin", std::string(4 * 1024 * 1024, 'q'));
    std::optional<UrlParts> parts = ParseUrl(m_server.Url("ftp", "/big.bin"));
    ASSERT_TRUE(parts);
    TransferSettings settings;
    settings.bufferLimit = 1000;
    // Held by pointer so that the destruction can be started, and timed, at a chosen moment.
    auto transfer = std::make_unique<CurlTransfer>(std::move(parts->url), settings, 1);
    transfer->Open();
    char block[100];
    while (!transfer->IsPaused()) ASSERT_GT(transfer->Read(block, sizeof block), 0u);
    // Nothing reads any more, so the destructor has to end a paused transfer by itself, with most
    // of the 4 MiB still unread.
    const auto started = std::chrono::steady_clock::now();
    transfer.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, inet_test::kPromptly);
}

TEST_F(FtpSessionTest, MissingFileFails) {
    EXPECT_TRUE(openFailure(m_server.Url("ftp", "/missing.txt")));
}

TEST_F(InternetSessionTest, SelfSignedCertificateFails) {
    // The certificate is made afresh for each run, so without the openssl command the test is
    // skipped and not failed.
    if (std::system("command -v openssl >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no openssl command to make a certificate";
    const TempDir folder;
    const std::string cert = (folder.path() / "cert.pem").string();
    const std::string key = (folder.path() / "key.pem").string();
    const std::string make =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 "
        "-nodes -days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 "
        "-keyout '" +
        key + "' -out '" + cert + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    const LoopbackServer server("http_server.py", {"--tls", cert, key});
    const std::optional<unsigned long> failure =
        openFailure(server.Url("https", "/docs/page.html"));
    // Ends the test here when the open succeeded, since the next line reads the optional's value.
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, CURLE_PEER_FAILED_VERIFICATION);
}

}  // namespace
