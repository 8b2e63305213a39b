/*
 * Checks LiteralFinder::Find against std::string::find, the reference in both tests. One test
 * steps through the occurrences in picked and noisy texts, the other slides a needle along a text
 * behind near misses of it. Where case is ignored, the finder gets text and needle as they are and
 * the reference gets both lowered; lowering keeps lengths, so the offsets compare directly.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/text/LiteralFinder.h"

namespace {

// Folds the 26 ASCII capitals and nothing else, whatever the locale: neighbours of the letters,
// such as @ and [, stay as they are.
std::string lowered(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return text;
}

struct FindCase {
    std::string label;
    std::string text;
    std::string needle;
    bool anyCase;
};

// The piece must fit between where and the end, or the text grows past size: 94 + 6 = 100 puts
// "needle" flush with the end.
std::string at(std::size_t size, std::size_t where, const std::string& what) {
    std::string text(size, '.');
    text.replace(where, what.size(), what);
    return text;
}

std::vector<FindCase> findCases() {
    std::mt19937 random(11);
    std::string noisy(3000, ' ');
    for (char& c : noisy) c = "aAbB@`[{ \n"[random() % 10];
    // In "only letters fold" the two strings differ by 32 in each byte, so folding by that bit
    // alone would wrongly answer 40; the right answer is 200, where the exact copy starts.
    return {
        {"one byte", at(100, 70, "x"), "x", false},
        {"at the very start", at(100, 0, "needle"), "needle", false},
        {"at the very end", at(100, 94, "needle"), "needle", false},
        {"in the tail the wide loop leaves", at(70, 60, "abcdefghij"), "abcdefghij", false},
        {"across a 32-byte step", at(200, 30, "needle"), "needle", false},
        {"case matters", at(200, 40, "Needle") + "needle", "needle", false},
        {"case does not matter", at(200, 40, "NeEdLe"), "nEEDle", true},
        {"only letters fold", at(200, 40, "@[`{") + "`{@[", "`{@[", true},
        {"not there", std::string(500, 'n'), "needle", true},
        {"longer than the text", "abc", "abcd", false},
        {"noise of near-letters", noisy, "aB@", true},
        {"noise, case matters", noisy, "A`b", false},
    };
}

TEST(LiteralFinderTest, FindsWhatStringFindFinds) {
    for (const FindCase& c : findCases()) {
        SCOPED_TRACE(c.label);
        const LiteralFinder finder(c.needle, c.anyCase);
        const std::string text = c.anyCase ? lowered(c.text) : c.text;
        const std::string needle = c.anyCase ? lowered(c.needle) : c.needle;
        // Every occurrence, from each start in turn.
        std::size_t from = 0;
        while (true) {
            // No match is npos for std::string::find but the text's size for Find; min turns the
            // first into the second.
            const std::size_t expected = std::min(text.find(needle, from), c.text.size());
            const std::size_t found = finder.Find(c.text.data(), c.text.size(), from);
            ASSERT_EQ(found, expected) << "from " << from;
            if (found == c.text.size()) break;
            // Going on from one byte past the start, not past the end, keeps overlapping
            // occurrences in the comparison.
            from = found + 1;
        }
    }
}

// Wherever a needle stands against the 32-byte steps and the end of the text, and whatever its
// length against the 32 bytes compared at once, it is found where std::string::find finds it,
// past near misses that hold its rarest bytes.
TEST(LiteralFinderTest, FindsANeedleAtEveryOffset) {
    struct Needle {
        std::string label;
        std::string text;
        bool anyCase;
    };
    const std::vector<Needle> needles = {
        {"common letters", "eats tea then", false},
        {"common letters, any case", "EATS tea THEN", true},
        {"rare bytes at its ends", "Zone of ~", false},
        {"rare bytes first", "Zq, then the rest", false},
        {"32 bytes", std::string(31, 'e') + "Q", false},
        {"33 bytes, any case", std::string(32, 'E') + "q", true},
        {"40 bytes", "the needle of forty bytes, give or take!", false},
        {"one byte", "q", true},
    };
    for (const Needle& n : needles) {
        // Near misses first: the needle with one of its bytes changed, for each of them.
        std::string misses;
        for (std::size_t i = 0; n.text.size() > 1 && i < n.text.size(); ++i) {
            misses += n.text + " ";
            // The last copy starts at size - 1 - length. With 13 bytes and i = 2, size is 42 and
            // the changed byte is 42 - 1 - 13 + 2 = 30, the third byte of the copy that starts at
            // 28.
            misses[misses.size() - 1 - n.text.size() + i] = '#';
        }
        for (std::size_t where = 0; where < 100; ++where) {
            // With 0 the needle ends the text; with 70 at least two whole 32-byte steps follow it.
            for (const std::size_t tail : {0, 70}) {
                SCOPED_TRACE(n.label + " at " + std::to_string(where) + ", " +
                             std::to_string(tail) + " bytes after it");
                std::string text = misses + std::string(where, 'e');
                for (std::size_t i = misses.size(); i + 4 < text.size(); i += 9) text[i] = ' ';
                text += n.text + std::string(tail, 'e');
                const LiteralFinder finder(n.text, n.anyCase);
                const std::string haystack = n.anyCase ? lowered(text) : text;
                const std::string needle = n.anyCase ? lowered(n.text) : n.text;
                ASSERT_EQ(finder.Find(text.data(), text.size(), 0),
                          std::min(haystack.find(needle), text.size()));
            }
        }
    }
}

}  // namespace
