/*
 * Runs LocatedFile on addresses, most of them on a loopback HTTP server, and checks its flags, its
 * texts and the messages shown. The fixture holds the server and a message recorder, so a test
 * builds an address, constructs the object and then looks at both the object and the recorder. A
 * failed fetch normally ends in one message and an object that is neither local nor remote, while
 * a missing file behind a file address throws. Reading the content uses up the stream, so the
 * order of reads matters.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "located/LocatedFile.h"
#include "platform/AppName.h"
#include "platform/MessageBox.h"
#include "platform/file/FileException.h"
#include "platform/inet/InternetSession.h"
#include "tests/servers/LoopbackServer.h"
#include "tests/support/ExpandLineFeeds.h"
#include "tests/support/RecordedMessages.h"
#include "tests/support/TempDir.h"

namespace {

using std::chrono::milliseconds;

// Head of the failure message; the tests append the name in the form it should be shown.
const std::string kCannotFetch = "Jsais pas comment aller chercher ca sur le web: ";

class LocatedFileRemoteTest : public testing::Test {
protected:
    std::string url(const std::string& path) const { return m_server.Url("http", path); }

    std::string closedAddress(const std::string& authority = "") const {
        return "http://" + authority + "127.0.0.1:" + std::to_string(LoopbackServer::ClosedPort()) +
               "/docs/page.html";
    }

    std::vector<std::string> texts() const { return m_recorded.Texts(); }

    // After a failed fetch the object stays usable: its texts and content are empty, and asking
    // for them does not throw.
    void expectNowhere(LocatedFile& located) {
        EXPECT_FALSE(located.IsLocal());
        EXPECT_FALSE(located.IsRemote());
        EXPECT_EQ(located.GetSizeText(), "");
        EXPECT_EQ(located.GetFileNameText(), "");
        EXPECT_EQ(located.GetContent(), "");
    }

    LoopbackServer m_server{"http_server.py"};
    RecordedMessages m_recorded;
    // A reference into m_recorded, so it also sees messages added later; it has to be declared
    // after m_recorded, as members are initialised in declaration order.
    const std::vector<RecordedMessages::Message>& m_messages = m_recorded.messages;
};

TEST_F(LocatedFileRemoteTest, PageIsRemoteWithSizeAndFileNameTexts) {
    const std::string page = "<html><body>\n<p>Bonjour</p>\n</body></html>\n";
    LocatedFile located(url("/docs/page.html"));
    EXPECT_TRUE(located.IsRemote());
    EXPECT_FALSE(located.IsLocal());
    EXPECT_EQ(located.GetFileNameText(), "page.html");
    // The bytes at hand right after the open: at most the page.
    const std::string size = located.GetSizeText();
    // Has to stop the test, because std::stoul below throws on an empty text.
    ASSERT_FALSE(size.empty());
    EXPECT_EQ(size.find_first_not_of("0123456789"), std::string::npos) << size;
    EXPECT_LE(std::stoul(size), page.size());
    EXPECT_TRUE(located.HasSession());
    EXPECT_EQ(located.GetContent(), ExpandLineFeeds(page));
    // The first call read the body to its end, so nothing is left for a second one.
    EXPECT_EQ(located.GetContent(), "");
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(LocatedFileRemoteTest, CrLfPageExpandsToCrCrLf) {
    LocatedFile located(url("/crlf.txt"));
    ASSERT_TRUE(located.IsRemote());
    // The CR of a web body is kept and each LF still gains one, so "one\r\n" becomes "one\r\r\n".
    EXPECT_EQ(located.GetContent(), "one\r\r\ntwo\r\r\nthree\r\r\n");
}

// An error page is a successful fetch here: the object is remote, the page's body is its content
// and no message appears.
TEST_F(LocatedFileRemoteTest, ErrorPageBodyIsTheContent) {
    LocatedFile located(url("/no/such/page.html"));
    ASSERT_TRUE(located.IsRemote());
    EXPECT_EQ(located.GetFileNameText(), "page.html");
    EXPECT_EQ(located.GetContent(), "<h1>Pas ici</h1>\r\n");
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(LocatedFileRemoteTest, UnreachableHostTellsTheNameAsTypedAndKeepsNoSession) {
    const std::string name = closedAddress();
    LocatedFile located(name);
    expectNowhere(located);
    EXPECT_FALSE(located.HasSession());
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].text, kCannotFetch + name);
    EXPECT_EQ(m_messages[0].caption, ApplicationName());
}

// Only the password is replaced, and by four stars although "s3cret" has six letters. The
// separator stays as typed, so "%3A" is not shown as a colon.
TEST_F(LocatedFileRemoteTest, PasswordInTheNameIsShownAsStars) {
    struct PasswordCase {
        std::string label;
        std::string authority;
        std::string shown;
    };
    const std::vector<PasswordCase> cases = {
        {"typed colon", "joe:s3cret@", "joe:****@"},
        {"encoded colon, which libcurl decodes", "joe%3As3cret@", "joe%3A****@"},
    };
    for (const PasswordCase& c : cases) {
        // The recorder lives for the whole test; without this the second case would also see the
        // first one's message.
        m_recorded.messages.clear();
        const std::string name = closedAddress(c.authority);
        LocatedFile located(name);
        expectNowhere(located);
        std::string shown = name;
        shown.replace(shown.find(c.authority), c.authority.size(), c.shown);
        EXPECT_EQ(texts(), std::vector<std::string>{kCannotFetch + shown}) << c.label;
    }
}

TEST_F(LocatedFileRemoteTest, NameShownAsTheCallerHidIt) {
    // No "@" follows the password, so the name itself does not mark where it ends. The third
    // constructor argument is what the message must show, and none of the 240 letters may appear.
    const std::string name = "http://bob:s3cret" + std::string(240, 'T');
    LocatedFile located(name, nullptr, "http://bob:****");
    expectNowhere(located);
    EXPECT_EQ(texts(), std::vector<std::string>{kCannotFetch + "http://bob:****"});
}

TEST_F(LocatedFileRemoteTest, SchemeThisProgramDoesNotSpeakTellsTheName) {
    // The port belongs to the running server, so the failure comes from the scheme and not from an
    // unreachable host.
    const std::string name = "news://127.0.0.1:" + std::to_string(m_server.Port()) + "/comp.lang";
    LocatedFile located(name);
    expectNowhere(located);
    EXPECT_EQ(texts(), std::vector<std::string>{kCannotFetch + name});
}

TEST_F(LocatedFileRemoteTest, RedirectIsFollowed) {
    LocatedFile located(url("/redirect"));
    ASSERT_TRUE(located.IsRemote());
    EXPECT_EQ(located.GetContent(),
              ExpandLineFeeds("<html><body>\n<p>Bonjour</p>\n</body></html>\n"));
}

TEST_F(LocatedFileRemoteTest, RedirectToFileAddressIsAnInternetFailure) {
    const TempDir dir;
    // The target exists, so the fetch cannot fail merely because the file is missing.
    const std::string secret = dir.write("secret.txt", "not for the web\n");
    const std::string name = url("/redirect-to?file://" + secret);
    LocatedFile located(name);
    expectNowhere(located);
    EXPECT_EQ(texts(), std::vector<std::string>{kCannotFetch + name});
    EXPECT_FALSE(located.HasSession());
}

TEST_F(LocatedFileRemoteTest, FileAddressOfAnExistingFileIsRemoteWithLocalDetails) {
    const TempDir dir;
    const std::string path = dir.write("notes.txt", "first\r\nsecond\n");
    const LocatedFile local(path);
    LocatedFile located("file://" + path);
    EXPECT_TRUE(located.IsRemote());
    EXPECT_EQ(located.GetSizeText(), local.GetSizeText());
    EXPECT_EQ(located.GetFileNameText(), "notes.txt");
    // The file's CR LF comes out as a single CR LF, unlike the same line end in an HTTP body,
    // which gains a second CR.
    EXPECT_EQ(located.GetContent(), "first\r\nsecond\r\n");
    EXPECT_TRUE(m_messages.empty());
}

// Unlike an unreachable host, a missing file is reported by an exception leaving the constructor,
// with no message shown.
TEST_F(LocatedFileRemoteTest, FileAddressOfAMissingFileLeavesTheConstructor) {
    const TempDir dir;
    const std::string name = "file://" + (dir.path() / "missing.txt").string();
    EXPECT_THROW(LocatedFile located(name), CFileException);
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(LocatedFileRemoteTest, DestroyedWhileTheBodyStillFlows) {
    auto located = std::make_unique<LocatedFile>(url("/big/100000000"));
    EXPECT_TRUE(located->IsRemote());
    EXPECT_TRUE(located->HasSession());
    // Destruction ends the transfer; it never waits for the rest of the body.
    auto destroyed = std::async(std::launch::async, [&located] { located.reset(); });
    // The reset runs on another thread so that this wait can put a bound of ten seconds on it.
    EXPECT_EQ(destroyed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

}  // namespace
