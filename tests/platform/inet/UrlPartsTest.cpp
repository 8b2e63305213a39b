#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/inet/UrlParts.h"
#include "tests/support/ParsedUrl.h"

namespace {

// What ParseUrl gives besides the parsed address itself.
struct Split {
    UrlKind kind;
    std::string scheme;
    std::string host;
    std::string path;
};

struct ParseCase {
    std::string label;
    std::string input;
    std::optional<Split> expected;
};

TEST(UrlPartsTest, SplitsAddressesIntoKindHostAndPath) {
    const std::vector<ParseCase> cases{
        {"http page", "http://example.org/docs/page.html",
         Split{UrlKind::http, "http", "example.org", "/docs/page.html"}},
        {"https with port, query and fragment", "HTTPS://Example.org:8443/a/b?q=1#top",
         Split{UrlKind::https, "https", "Example.org", "/a/b"}},
        {"ftp with user", "ftp://joe:secret@ftp.example.org/pub/notes.txt",
         Split{UrlKind::ftp, "ftp", "ftp.example.org", "/pub/notes.txt"}},
        {"gopher", "gopher://gopher.example.org/0/hello.txt",
         Split{UrlKind::gopher, "gopher", "gopher.example.org", "/0/hello.txt"}},
        {"file keeps its escapes", "file:///tmp/a%20b.txt",
         Split{UrlKind::file, "file", "", "/tmp/a%20b.txt"}},
        {"news", "news://news.example.org/comp.lang",
         Split{UrlKind::news, "news", "news.example.org", "/comp.lang"}},
        {"other scheme", "xyz://host/x", Split{UrlKind::none, "xyz", "host", "/x"}},
        {"no path", "http://example.org", Split{UrlKind::http, "http", "example.org", "/"}},
        {"IPv6 host", "http://[::1]:8080/x", Split{UrlKind::http, "http", "[::1]", "/x"}},
        {"no scheme", "www.example.org/x", std::nullopt},
        {"mailto has no slashes", "mailto:joe@example.org", std::nullopt},
        {"space in host", "http://a b/", std::nullopt},
        {"NUL inside", std::string("http://a/\0b", 11), std::nullopt},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::optional<UrlParts> parts = ParseUrl(c.input);
        ASSERT_EQ(parts.has_value(), c.expected.has_value());
        if (!parts) continue;
        EXPECT_EQ(parts->kind, c.expected->kind);
        EXPECT_EQ(parts->scheme, c.expected->scheme);
        EXPECT_EQ(parts->host, c.expected->host);
        ASSERT_NE(parts->url, nullptr);
        EXPECT_EQ(parts->path, c.expected->path);
    }
}

TEST(UrlPartsTest, KindOfSchemeIgnoresCase) {
    EXPECT_EQ(KindOfScheme("MailTo"), UrlKind::mailto);
    EXPECT_EQ(KindOfScheme("FTP"), UrlKind::ftp);
    EXPECT_EQ(KindOfScheme("gophers"), UrlKind::none);
    EXPECT_EQ(KindOfScheme(""), UrlKind::none);
}

TEST(UrlPartsTest, FileAddressPathIsDecoded) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"file:///tmp/a%20b.txt", "/tmp/a b.txt"},
        {"file://localhost/etc/x", "/etc/x"},
        {"file:///tmp/a%00b", std::nullopt},
        {"http://host/x", std::nullopt},
    };
    for (const auto& [address, path] : cases) {
        EXPECT_EQ(LocalPathOfFileUrl(ParsedUrl(address).get()), path) << address;
    }
}

struct TextCase {
    std::string label;
    std::string input;
    std::string expected;
};

TEST(UrlPartsTest, PasswordSentIsHiddenTheHostAskedKept) {
    const std::vector<TextCase> cases{
        {"user and password", "ftp://joe:secret@host/x", "ftp://joe:****@host/x"},
        {"no path", "http://joe:secret@host", "http://joe:****@host"},
        {"empty user", "http://:secret@host/", "http://:****@host/"},
        {"user only", "http://joe@host/x", "http://joe@host/x"},
        {"colon in the password", "http://joe:se:cret@host/", "http://joe:****@host/"},
        {"one slash, which libcurl takes too", "http:/joe:secret@host/", "http:/joe:****@host/"},
        {"a backslash after the slash is the user's", "http:/\\a:b@h/", "http:/\\a:****@h/"},
        {"a backslash user, a colon in the path", "h58:/\\j@b:/k@", "h58:/\\j@b:/k@"},
        {"odd case kept", "HtTp://Joe:S3cret@Host:81/P?Q", "HtTp://Joe:****@Host:81/P?Q"},
        {"IPv6 host", "http://a:b@[::1]:80/", "http://a:****@[::1]:80/"},
        // An '@' after the authority belongs to the path or the query: the host asked stays.
        {"port, then an at sign in the query", "http://127.0.0.1:1/search?from=bob@example.org",
         "http://127.0.0.1:1/search?from=bob@example.org"},
        {"ftp, port, then an at sign", "ftp://127.0.0.1:1/x@example.org",
         "ftp://127.0.0.1:1/x@example.org"},
        {"password and an at sign in the query", "http://user:pw@x:81/?to=a@y",
         "http://user:****@x:81/?to=a@y"},
        {"colon in path only", "http://host/a:b@c", "http://host/a:b@c"},
        {"colon in the query", "http://host?mail=a:b@c", "http://host?mail=a:b@c"},
        {"at sign without colon", "http://host/x?to=a@b", "http://host/x?to=a@b"},
        {"colon after the last at sign", "http://bob@host:81/x", "http://bob@host:81/x"},
        // libcurl decodes the user part and sends what follows its first ':' as a password.
        {"encoded colon", "http://bob%3As3cret@host/", "http://bob%3A****@host/"},
        {"encoded colon, lower case", "http://bob%3as3cret@host/", "http://bob%3a****@host/"},
        {"encoded colon before a typed one", "http://b%3Ao:b@host/", "http://b%3A****@host/"},
        {"encoded colon cut short", "http://bob%3@host/", "http://bob%3@host/"},
        {"twice encoded colon is no colon", "http://bob%253As@host/", "http://bob%253As@host/"},
        // Texts libcurl refuses: what was typed as a password is hidden all the same.
        {"at sign in password", "http://joe:se@cret@host/", "http://joe:****@host/"},
        {"hash in password", "http://bob:s3#cret@host/x", "http://bob:****@host/x"},
        {"slash in password", "http://bob:s3/cret@host/x", "http://bob:****@host/x"},
        {"question mark in password", "http://bob:s3?cret@host/x", "http://bob:****@host/x"},
        {"all three, and an at sign", "ftp://bob:a/b?c#d@e@host", "ftp://bob:****@host"},
        {"no scheme", "joe:secret@host", "joe:secret@host"},
        {"digits as a scheme", "47:/a:b@x/", "47:/a:****@x/"},
        {"backslashes", "ftp:\\\\joe:secret@host", "ftp:\\\\joe:****@host"},
        {"encoded colon, refused", "http://bob%3As3#t@host/", "http://bob%3A****@host/"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(HidePassword(c.input), c.expected);
    }
}

struct PrefixCase {
    std::string label;
    std::string input;
    std::size_t length;
    std::string expected;
};

TEST(UrlPartsTest, PasswordIsHiddenWhereverTheNameIsCut) {
    const std::string typed = "http://bob:s3cret@host/x";
    const std::vector<PrefixCase> cases{
        {"cut before the password", typed, 9, "http://bo"},
        {"cut right after the colon", typed, 11, "http://bob:****"},
        {"cut inside the password", typed, 14, "http://bob:****"},
        {"cut at the at sign", typed, 17, "http://bob:****"},
        {"cut after the at sign", typed, 20, "http://bob:****@ho"},
        {"not cut", typed, typed.size(), "http://bob:****@host/x"},
        {"longer than the text", typed, 1000, "http://bob:****@host/x"},
        {"encoded colon, cut inside", "http://bob%3As3cret@host/", 16, "http://bob%3A****"},
        {"a long password cut", "http://bob:s3cret" + std::string(250, 'T') + "@host/", 254,
         "http://bob:****"},
        {"at sign in the query, cut after it", "http://u:pw@x/?a=b@y", 19, "http://u:****@x/?a=b@"},
        {"no password, cut in the query", "http://x:1/?from=b@y.org", 20, "http://x:1/?from=b@y"},
    };
    for (const PrefixCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(HidePasswordOfPrefix(c.input, c.length), c.expected);
    }
}

struct RedirectCase {
    std::string from;
    std::string to;
    bool allowed;
};

TEST(UrlPartsTest, RedirectsGoOnlyToWebSchemesAndNeverDown) {
    const std::vector<RedirectCase> cases{
        {"http", "http", true},   {"http", "https", true},   {"https", "https", true},
        {"https", "http", false}, {"http", "file", false},   {"https", "file", false},
        {"http", "ftp", false},   {"http", "gopher", false}, {"http", "", false},
        {"HTTPS", "HTTP", false}, {"HTTP", "HTTPS", true},
    };
    for (const RedirectCase& c : cases) {
        SCOPED_TRACE(c.from + " -> " + c.to);
        EXPECT_EQ(IsRedirectAllowed(c.from, c.to), c.allowed);
    }
}

struct LocationCase {
    std::string base;
    std::string location;
    std::string expected;
};

TEST(UrlPartsTest, LocationsResolveAgainstTheCurrentAddress) {
    const std::vector<LocationCase> cases{
        {"http://h/a/b", "/c", "http://h/c"},
        {"http://h/a/b", "c", "http://h/a/c"},
        {"https://h/a", "//other/x", "https://other/x"},
        {"https://h/a", "http://other/x", "http://other/x"},
        {"http://h/a", "file:///etc/passwd", "file:///etc/passwd"},
        {"http://h/a", "/with space", "http://h/with%20space"},
    };
    for (const LocationCase& c : cases) {
        SCOPED_TRACE(c.base + " + " + c.location);
        const UrlHandle url = ParsedUrl(c.base);
        ASSERT_TRUE(url && ResolveLocationIn(url.get(), c.location));
        EXPECT_EQ(UrlText(url.get()), c.expected);
    }
}

TEST(UrlPartsTest, GopherSelectorWithLineBreakIsUnsafe) {
    const std::vector<std::pair<std::string, bool>> cases{
        {"gopher://h/1sel", false},           {"gopher://h/", false},
        {"gopher://h/1sel?query", false},     {"gopher://h/1sel%0D%0Ainjected", true},
        {"gopher://h/1sel%0ainjected", true}, {"gopher://h/1sel%0dinjected", true},
        {"gopher://h/1sel?q%0A", true},       {"gopher://h/1sel%00", true},
    };
    for (const auto& [address, unsafe] : cases) {
        SCOPED_TRACE(address);
        EXPECT_EQ(GopherSelectorIsUnsafe(ParsedUrl(address).get()), unsafe);
    }
}

TEST(UrlPartsTest, SchemeOfIsLowerCase) {
    EXPECT_EQ(SchemeOf(ParsedUrl("HTTPS://h/").get()), "https");
}

}  // namespace
