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

}  // namespace
