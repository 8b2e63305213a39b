#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/inet/BodyStartWatch.h"

namespace {

using Verdict = BodyStartWatch::Verdict;

// Feeds the lines and returns the verdict of each.
std::vector<Verdict> feed(BodyStartWatch& watch, const std::vector<std::string>& lines) {
    std::vector<Verdict> verdicts;
    for (const std::string& line : lines) verdicts.push_back(watch.OnHeaderLine(line));
    return verdicts;
}

TEST(BodyStartWatchTest, HttpAnswerBeginsAtTheBlankLineOfTheFinalHeaders) {
    BodyStartWatch watch("http://h/page");
    EXPECT_EQ(feed(watch, {"HTTP/1.1 200 OK\r\n", "Content-Length: 3\r\n", "\r\n"}),
              (std::vector<Verdict>{Verdict::waiting, Verdict::waiting, Verdict::begun}));
}

TEST(BodyStartWatchTest, InformationalAnswersAreSkipped) {
    BodyStartWatch watch("http://h/page");
    EXPECT_EQ(feed(watch, {"HTTP/1.1 100 Continue\r\n", "\r\n", "HTTP/1.1 103 Early Hints\r\n",
                           "Link: </s.css>\r\n", "\r\n", "HTTP/1.1 404 Not Found\r\n", "\r\n"}),
              (std::vector<Verdict>{Verdict::waiting, Verdict::waiting, Verdict::waiting,
                                    Verdict::waiting, Verdict::waiting, Verdict::waiting,
                                    Verdict::begun}));
}

TEST(BodyStartWatchTest, FollowedRedirectsAreSkippedAndTracked) {
    BodyStartWatch watch("http://h/a");
    EXPECT_EQ(feed(watch, {"HTTP/1.1 301 Moved\r\n", "Location: https://other/b\r\n", "\r\n"}),
              (std::vector<Verdict>{Verdict::waiting, Verdict::waiting, Verdict::waiting}));
    EXPECT_EQ(watch.CurrentUrl(), "https://other/b");
    EXPECT_EQ(feed(watch, {"HTTP/2 200\r\n", "\r\n"}),
              (std::vector<Verdict>{Verdict::waiting, Verdict::begun}));
}

TEST(BodyStartWatchTest, RedirectWithoutLocationIsTheAnswer) {
    BodyStartWatch watch("http://h/a");
    EXPECT_EQ(feed(watch, {"HTTP/1.1 304 Not Modified\r\n", "Location:   \r\n", "\r\n"}),
              (std::vector<Verdict>{Verdict::waiting, Verdict::waiting, Verdict::begun}));
}

TEST(BodyStartWatchTest, StepDownFromHttpsIsRefusedEvenAfterAnEarlierRedirect) {
    BodyStartWatch watch("http://h/a");
    feed(watch, {"HTTP/1.1 302 Found\r\n", "location: https://h/b\r\n", "\r\n"});
    EXPECT_EQ(feed(watch, {"HTTP/1.1 302 Found\r\n", "Location: http://h/c\r\n", "\r\n"}),
              (std::vector<Verdict>{Verdict::waiting, Verdict::waiting, Verdict::refused}));
}

TEST(BodyStartWatchTest, RedirectToAnotherSchemeIsRefused) {
    for (const std::string location : {"file:///etc/passwd", "ftp://h/x", "gopher://h/"}) {
        SCOPED_TRACE(location);
        BodyStartWatch watch("http://h/a");
        EXPECT_EQ(feed(watch, {"HTTP/1.1 302 Found\r\n", "Location: " + location + "\r\n", "\r\n"})
                      .back(),
                  Verdict::refused);
    }
}

TEST(BodyStartWatchTest, FtpDownloadBeginsWhenTheServerAcceptsIt) {
    BodyStartWatch watch("ftp://h/file.txt");
    EXPECT_EQ(feed(watch, {"220 Welcome\r\n", "331 Password?\r\n", "230 Hi\r\n",
                           "227 Entering Passive Mode\r\n", "150 Opening data connection\r\n"}),
              (std::vector<Verdict>{Verdict::waiting, Verdict::waiting, Verdict::waiting,
                                    Verdict::waiting, Verdict::begun}));
    BodyStartWatch other("FTP://h/file.txt");
    EXPECT_EQ(other.OnHeaderLine("125 Data connection already open\r\n"), Verdict::begun);
    EXPECT_EQ(other.OnHeaderLine("1500 not a reply\r\n"), Verdict::waiting);
}

struct EncodingCase {
    std::string label;
    std::vector<std::string> headers;  // between the status line and the blank line
    Verdict verdict;                   // at the blank line, or at the refused line
};

TEST(BodyStartWatchTest, OnlyTheChunkedTransferEncodingIsTaken) {
    const std::vector<EncodingCase> cases{
        {"none", {"Content-Length: 3\r\n"}, Verdict::begun},
        {"chunked", {"Transfer-Encoding: chunked\r\n"}, Verdict::begun},
        {"any case, any blanks", {"transfer-encoding:\t CHUNKED \r\n"}, Verdict::begun},
        {"gzip, chunked", {"Transfer-Encoding: gzip, chunked\r\n"}, Verdict::refused},
        {"gzip", {"Transfer-Encoding: gzip\r\n"}, Verdict::refused},
        {"identity", {"Transfer-Encoding: identity\r\n"}, Verdict::refused},
        {"empty", {"Transfer-Encoding:\r\n"}, Verdict::refused},
        {"chunked twice",
         {"Transfer-Encoding: chunked\r\n", "Transfer-Encoding: chunked\r\n"},
         Verdict::refused},
        {"gzip on a folded line",
         {"Transfer-Encoding: chunked\r\n", " gzip\r\n"},
         Verdict::refused},
        {"folded line after another header", {"X-A: 1\r\n", " 2\r\n"}, Verdict::begun},
    };
    for (const EncodingCase& c : cases) {
        SCOPED_TRACE(c.label);
        BodyStartWatch watch("http://h/page");
        std::vector<std::string> lines{"HTTP/1.1 200 OK\r\n"};
        lines.insert(lines.end(), c.headers.begin(), c.headers.end());
        lines.push_back("\r\n");
        const std::vector<Verdict> verdicts = feed(watch, lines);
        EXPECT_EQ(verdicts.back(), c.verdict);
        EXPECT_EQ(watch.GetRefusal(), c.verdict == Verdict::refused
                                          ? BodyStartWatch::Refusal::encoding
                                          : BodyStartWatch::Refusal::none);
    }
}

TEST(BodyStartWatchTest, EncodingOfAFollowedRedirectCountsOnlyForItself) {
    BodyStartWatch watch("http://h/a");
    EXPECT_EQ(
        feed(watch, {"HTTP/1.1 302 Found\r\n", "Transfer-Encoding: chunked\r\n", "Location: /b\r\n",
                     "\r\n", "HTTP/1.1 200 OK\r\n", "Transfer-Encoding: chunked\r\n", "\r\n"})
            .back(),
        Verdict::begun);
    EXPECT_EQ(watch.CurrentUrl(), "http://h/b");
}

TEST(BodyStartWatchTest, RefusedRedirectSaysSoAndStaysRefused) {
    BodyStartWatch watch("https://h/a");
    EXPECT_EQ(feed(watch, {"HTTP/1.1 302 Found\r\n", "Location: http://h/b\r\n", "\r\n"}).back(),
              Verdict::refused);
    EXPECT_EQ(watch.GetRefusal(), BodyStartWatch::Refusal::redirect);
    EXPECT_EQ(watch.OnHeaderLine("HTTP/1.1 200 OK\r\n"), Verdict::refused);
}

TEST(BodyStartWatchTest, UnparseableAddressWatchesNothing) {
    BodyStartWatch watch("not an address");
    EXPECT_EQ(feed(watch, {"HTTP/1.1 200 OK\r\n", "\r\n"}),
              (std::vector<Verdict>{Verdict::waiting, Verdict::waiting}));
    EXPECT_EQ(watch.CurrentUrl(), "");
}

}  // namespace
