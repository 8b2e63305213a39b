/*
 * Checks three functions that treat names as text: one takes the last component, one tells an
 * address with a scheme from a path, and one makes a name absolute. The starting directory is
 * passed in, so /cwd/dir need not exist.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file/PathName.h"

namespace {

struct TextCase {
    std::string label;
    std::string input;
    std::string expected;
};

// A slash at the very end does not separate, so /docs/ gives docs/ and not an empty name.
TEST(PathName, FindFileNameTakesTheLastComponent) {
    const std::vector<TextCase> cases = {
        {"plain path", "/docs/page.html", "page.html"},
        {"no directory", "page.html", "page.html"},
        {"trailing slash keeps it", "/docs/", "docs/"},
        {"root", "/", "/"},
        {"empty", "", ""},
        {"doubled slashes", "/a//b", "b"},
        {"backslash is a name byte here", "/a/b\\c", "b\\c"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(FindFileName(c.input), c.expected) << c.label;
}

TEST(PathName, UrlSchemeNeedsTwoCharactersAndSlashes) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"http://example.invalid/", true},
        {"ftp://h", true},
        {"svn+ssh://h/x", true},
        {"a1.b-c://x", true},
        {"x://y", false},
        {"1http://x", false},
        {"http:/x", false},
        {"http:x", false},
        {"ht tp://x", false},
        {"/http://x", false},
        {"", false},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(HasUrlScheme(name), expected) << name;
}

// Four steps up from the two levels of /cwd/dir use up both and drop the rest, giving /b. An empty
// result means failure.
TEST(PathName, ResolveLexicallyFoldsDotsWithoutTheFileSystem) {
    const std::vector<TextCase> cases = {
        {"relative", "a/b.txt", "/cwd/dir/a/b.txt"},
        {"dot", "./b.txt", "/cwd/dir/b.txt"},
        {"dot dot", "../b.txt", "/cwd/b.txt"},
        {"above root stays at root", "../../../../b", "/b"},
        {"absolute ignores cwd", "/etc//x/./y/..", "/etc/x"},
        {"just dot dot", "..", "/cwd"},
        {"root", "/", "/"},
        {"empty fails", "", ""},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(ResolveLexically("/cwd/dir", c.input), c.expected) << c.label;
    }
    EXPECT_EQ(ResolveLexically("", "rel"), "") << "relative name without a directory";
}

}  // namespace
