/*
 * Feeds the header lines of HTTP and FTP answers to a BodyStartWatch and checks the verdict on
 * each: still waiting, body begun, or refused. The watch carries state from line to line, such as
 * the current address, which a followed redirect replaces, so lines go in the order a server sends
 * them and each case starts with a new watch. One table follows whole exchanges with their
 * redirects; the other varies the headers of a single answer to see which transfer encodings are
 * taken.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/inet/BodyStartWatch.h"
#include "tests/support/ParsedUrl.h"

namespace {

using Verdict = BodyStartWatch::Verdict;

// Feeds the lines and returns the verdict of each.
std::vector<Verdict> feed(BodyStartWatch& watch, const std::vector<std::string>& lines) {
    std::vector<Verdict> verdicts;
    // Feeding goes on after a begun or refused verdict, so a case can also show what later lines
    // get.
    for (const std::string& line : lines) verdicts.push_back(watch.OnHeaderLine(line));
    return verdicts;
}

struct LinesCase {
    std::string label;
    std::string address;
    std::vector<std::string> lines;
    std::vector<Verdict> verdicts;  // one for each line
    std::string currentUrl;         // after the last line
    // Defaults to none, so only the cases that end in a refusal have to name a reason.
    BodyStartWatch::Refusal refusal = BodyStartWatch::Refusal::none;
};

// For HTTP the decision falls at the blank line: a Location line by itself still gets waiting,
// even when its target will be refused. FTP has no blank line, so reply 150 or 125 begins the body
// at once.
TEST(BodyStartWatchTest, EachLineGetsItsVerdict) {
    constexpr Verdict W = Verdict::waiting;
    constexpr Verdict B = Verdict::begun;
    constexpr Verdict R = Verdict::refused;
    constexpr BodyStartWatch::Refusal kRedirect = BodyStartWatch::Refusal::redirect;
    const std::string moved = "HTTP/1.1 302 Found\r\n";
    const std::vector<LinesCase> cases{
        {"HTTP answer begins at the blank line of its headers",
         "http://h/page",
         {"HTTP/1.1 200 OK\r\n", "Content-Length: 3\r\n", "\r\n"},
         {W, W, B},
         "http://h/page"},
        {"informational answers are skipped",
         "http://h/page",
         {"HTTP/1.1 100 Continue\r\n", "\r\n", "HTTP/1.1 103 Early Hints\r\n", "Link: </s.css>\r\n",
          "\r\n", "HTTP/1.1 404 Not Found\r\n", "\r\n"},
         {W, W, W, W, W, W, B},
         "http://h/page"},
        {"followed redirects are skipped and tracked",
         "http://h/a",
         {"HTTP/1.1 301 Moved\r\n", "Location: https://other/b\r\n", "\r\n", "HTTP/2 200\r\n",
          "\r\n"},
         {W, W, W, W, B},
         "https://other/b"},
        {"redirect without a location is the answer",
         "http://h/a",
         {"HTTP/1.1 304 Not Modified\r\n", "Location:   \r\n", "\r\n"},
         {W, W, B},
         "http://h/a"},
        {"step down from https refused even after an earlier redirect",
         "http://h/a",
         {moved, "location: https://h/b\r\n", "\r\n", moved, "Location: http://h/c\r\n", "\r\n"},
         {W, W, W, W, W, R},
         "https://h/b",
         kRedirect},
        {"refused redirect stays refused",
         "https://h/a",
         {moved, "Location: http://h/b\r\n", "\r\n", "HTTP/1.1 200 OK\r\n"},
         {W, W, R, R},
         "https://h/a",
         kRedirect},
        {"redirect to a file address",
         "http://h/a",
         {moved, "Location: file:///etc/passwd\r\n", "\r\n"},
         {W, W, R},
         "http://h/a",
         kRedirect},
        {"redirect to ftp",
         "http://h/a",
         {moved, "Location: ftp://h/x\r\n", "\r\n"},
         {W, W, R},
         "http://h/a",
         kRedirect},
        {"redirect to gopher",
         "http://h/a",
         {moved, "Location: gopher://h/\r\n", "\r\n"},
         {W, W, R},
         "http://h/a",
         kRedirect},
        {"encoding of a followed redirect counts only for itself",
         "http://h/a",
         {moved, "Transfer-Encoding: chunked\r\n", "Location: /b\r\n", "\r\n",
          "HTTP/1.1 200 OK\r\n", "Transfer-Encoding: chunked\r\n", "\r\n"},
         {W, W, W, W, W, W, B},
         "http://h/b"},
        {"FTP download begins when the server accepts it",
         "ftp://h/file.txt",
         {"220 Welcome\r\n", "331 Password?\r\n", "230 Hi\r\n", "227 Entering Passive Mode\r\n",
          "150 Opening data connection\r\n"},
         {W, W, W, W, B},
         "ftp://h/file.txt"},
        {"FTP reply 125, any case of scheme",
         "FTP://h/file.txt",
         {"125 Data connection already open\r\n"},
         {B},
         "ftp://h/file.txt"},
        {"four digits are no FTP reply",
         "ftp://h/file.txt",
         {"1500 not a reply\r\n"},
         {W},
         "ftp://h/file.txt"},
        {"unparseable address watches nothing",
         "not an address",
         {"HTTP/1.1 200 OK\r\n", "\r\n"},
         {W, W},
         ""},
    };
    for (const LinesCase& c : cases) {
        SCOPED_TRACE(c.label);
        BodyStartWatch watch(ParsedUrl(c.address));
        EXPECT_EQ(feed(watch, c.lines), c.verdicts);
        EXPECT_EQ(watch.CurrentUrl(), c.currentUrl);
        EXPECT_EQ(watch.GetRefusal(), c.refusal);
    }
}

struct EncodingCase {
    std::string label;
    std::vector<std::string> headers;  // between the status line and the blank line
    Verdict verdict;                   // at the blank line, or at the refused line
};

// The value must be chunked alone, in any case and with blanks around it; even identity or an
// empty value is refused. Repeated headers add up, so chunked given twice is refused too. A line
// starting with a blank continues the header before it: gzip after chunked spoils the encoding,
// while the 2 after X-A has no effect.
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
        BodyStartWatch watch(ParsedUrl("http://h/page"));
        // The status line comes first because it opens the answer, and the blank line last because
        // an accepted body begins only there.
        std::vector<std::string> lines{"HTTP/1.1 200 OK\r\n"};
        lines.insert(lines.end(), c.headers.begin(), c.headers.end());
        lines.push_back("\r\n");
        const std::vector<Verdict> verdicts = feed(watch, lines);
        // A refusal may come before the blank line. As later lines stay refused, the last verdict
        // shows it wherever it fell.
        EXPECT_EQ(verdicts.back(), c.verdict);
        // The reason is checked as well, so that a refusal for a redirect cannot pass for one
        // caused by the encoding.
        EXPECT_EQ(watch.GetRefusal(), c.verdict == Verdict::refused
                                          ? BodyStartWatch::Refusal::encoding
                                          : BodyStartWatch::Refusal::none);
    }
}

}  // namespace
