/*
 * Checks BlockScanner against a byte-by-byte model that is slow but easy to verify by eye. One
 * table of generated texts feeds three of the four tests, which compare the scan's stop and tally,
 * the survey of bytes before the stop, and the plain count of line breaks. The texts put breaks,
 * NULs and stop bytes on both sides of multiples of 64, where a scanner taking wide steps changes
 * from one step to the next or to its tail. The last test uses NUL itself as the stop byte.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/text/BlockScanner.h"

namespace {

// The generated fillers never contain this value, so it ends a scan only where a case places it.
constexpr char kStop = 26;

// The walk written out plainly, one byte at a time.
struct Expected {
    // Offset of the byte that ended the walk, or the size of the text when none did.
    std::size_t stop;
    LineTally tally;
};

Expected model(const std::string& bytes, char stopByte) {
    Expected e{bytes.size(), {}};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\0' || bytes[i] == stopByte) {
            e.stop = i;
            break;
        }
        if (bytes[i] == '\n') {
            e.tally.longest = std::max<std::uint64_t>(e.tally.longest, i - e.tally.lineStart);
            ++e.tally.lines;
            e.tally.lineStart = i + 1;
        }
    }
    e.tally.pos = e.stop;
    return e;
}

struct ScanCase {
    std::string label;
    std::string bytes;
};

std::string repeated(std::size_t lineBytes, std::size_t total) {
    std::string text;
    while (text.size() < total) text += std::string(lineBytes - 1, 'x') + '\n';
    // The cut can leave a last line without its break: 65-byte lines cut at 4096 end in a single
    // 'x' after 63 whole lines.
    return text.substr(0, total);
}

std::string with(std::string text, std::size_t at, char c) {
    // One byte replaces one byte, so the length and the other offsets stay as they were.
    text.replace(at, 1, 1, c);
    return text;
}

std::vector<ScanCase> scanCases() {
    // The fixed seed gives the same texts on each call. The three texts below share the generator,
    // so an extra draw in one changes those after it.
    std::mt19937 random(7);
    std::string noisy(5000, 'x');
    // The modulus is 5 to keep the literal's own terminating NUL out, which would end the scan
    // early.
    for (char& c : noisy) c = "ab\n\r\xe9"[random() % 5];
    std::string longLines;
    while (longLines.size() < 9000) longLines += std::string(random() % 700, 'y') + '\n';
    // Runs of four words where each holds a break beside runs where one holds none.
    std::string aboutAWord;
    while (aboutAWord.size() < 9000) aboutAWord += std::string(40 + random() % 90, 'z') + '\n';
    // In the last case breaks sit at odd offsets, and the replacement wipes those from 21 to 109.
    // The line then runs from 20 to the break at 111, 91 bytes, with breaks left in both the first
    // and the second 64 bytes.
    return {
        {"empty", ""},
        {"no break", std::string(300, 'a')},
        {"one-byte lines", std::string(1000, '\n')},
        {"two-byte lines", repeated(2, 1001)},
        {"64-byte lines", repeated(64, 4096)},
        {"65-byte lines", repeated(65, 4096)},
        {"a break on the last byte of a wide step", with(std::string(200, 'a'), 63, '\n')},
        {"a break on the first byte of a wide step", with(std::string(200, 'a'), 64, '\n')},
        {"NUL in the tail", with(repeated(10, 150), 140, '\0')},
        {"NUL on a wide step's first byte", with(repeated(10, 300), 128, '\0')},
        {"NUL on a wide step's last byte", with(repeated(10, 300), 127, '\0')},
        {"stop byte before a NUL", with(with(repeated(7, 500), 300, '\0'), 200, kStop)},
        {"NUL first", with(repeated(7, 500), 0, '\0')},
        {"high bytes and CRs", noisy},
        {"long lines", longLines},
        {"lines of 41 to 130 bytes", aboutAWord},
        {"a 91-byte line between two words that hold other breaks",
         repeated(2, 512).replace(21, 90, 90, 'x')},
    };
}

TEST(BlockScannerTest, AgreesWithAWalkByteByByte) {
    for (const ScanCase& c : scanCases()) {
        SCOPED_TRACE(c.label);
        const Expected e = model(c.bytes, kStop);
        BlockScanner scanner(kStop);
        EXPECT_EQ(scanner.Scan(c.bytes.data(), c.bytes.size()), e.stop);
        EXPECT_EQ(scanner.Now().pos, e.tally.pos);
        EXPECT_EQ(scanner.Now().lines, e.tally.lines);
        EXPECT_EQ(scanner.Now().lineStart, e.tally.lineStart);
        // Lines under 64 bytes may count for less.
        if (e.tally.longest >= 64) {
            EXPECT_EQ(scanner.Now().longest, e.tally.longest);
        }
        EXPECT_LE(scanner.Now().longest, e.tally.longest);
    }
}

TEST(BlockScannerTest, CarriesItsTallyAcrossBlocksOfAnySize) {
    for (const ScanCase& c : scanCases()) {
        for (const std::size_t block : {1u, 17u, 63u, 64u, 65u, 1000u}) {
            SCOPED_TRACE(c.label + ", blocks of " + std::to_string(block));
            const Expected e = model(c.bytes, kStop);
            // One scanner serves all blocks of a case, since the tally has to carry over.
            BlockScanner scanner(kStop);
            std::size_t at = 0;
            while (at < c.bytes.size()) {
                const std::size_t n = std::min(block, c.bytes.size() - at);
                const std::size_t stop = scanner.Scan(c.bytes.data() + at, n);
                // Scan answers relative to its block, while the tally's pos counts from the first
                // block. With a NUL at 140 and blocks of 64, the third call returns 12 and 128 +
                // 12 gives 140.
                at += stop;
                // A short return means a stopping byte was met, and going on would scan from that
                // byte again.
                if (stop < n) break;
            }
            EXPECT_EQ(at, e.stop);
            EXPECT_EQ(scanner.Now().pos, e.tally.pos);
            EXPECT_EQ(scanner.Now().lines, e.tally.lines);
            EXPECT_EQ(scanner.Now().lineStart, e.tally.lineStart);
            if (e.tally.longest >= 64) {
                EXPECT_EQ(scanner.Now().longest, e.tally.longest);
            }
        }
    }
}

TEST(BlockScannerTest, LooksForCrsAndHighBytesUpToTheStop) {
    std::vector<ScanCase> cases = scanCases();
    cases.push_back({"a CR in the tail", with(std::string(100, 'a'), 97, '\r')});
    cases.push_back({"a CR in a wide step", with(std::string(100, 'a'), 5, '\r')});
    cases.push_back({"a high byte after the stop",
                     with(with(repeated(9, 300), 200, kStop), 250, static_cast<char>(0xE9))});
    cases.push_back({"a high byte in the tail", with(std::string(100, 'a'), 99, '\x80')});
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::size_t stop = model(c.bytes, kStop).stop;
        // The flags are expected to cover these bytes alone, so the high byte at 250 behind the
        // stop at 200 must go unreported.
        const std::string before = c.bytes.substr(0, stop);
        const BlockScanner::Survey survey =
            BlockScanner::Look(c.bytes.data(), c.bytes.size(), kStop);
        EXPECT_EQ(survey.stop, stop);
        EXPECT_EQ(survey.carriageReturns, before.find('\r') != std::string::npos);
        // Where char is signed, bytes from 0x80 up are negative, and without the cast the
        // comparison would never hold.
        EXPECT_EQ(survey.highBytes, std::any_of(before.begin(), before.end(), [](char ch) {
                      return static_cast<unsigned char>(ch) >= 0x80;
                  }));
    }
}

TEST(BlockScannerTest, CountsEveryLineBreakPastNulsAndStops) {
    std::vector<ScanCase> cases = scanCases();
    cases.push_back({"breaks after a NUL", with(repeated(3, 700), 10, '\0')});
    for (const ScanCase& c : cases) {
        // Starting later shifts the breaks against the wide steps: with a skip of 1, a break at 64
        // moves to 63, from the first byte of a step to the last of the one before.
        for (const std::size_t skip : {0u, 1u, 63u}) {
            // Keeps the unsigned subtraction below from wrapping on the empty text.
            if (skip > c.bytes.size()) continue;
            SCOPED_TRACE(c.label + ", from " + std::to_string(skip));
            EXPECT_EQ(
                BlockScanner::CountLineBreaks(c.bytes.data() + skip, c.bytes.size() - skip),
                static_cast<std::uint64_t>(std::count(
                    c.bytes.begin() + static_cast<std::ptrdiff_t>(skip), c.bytes.end(), '\n')));
        }
    }
}

TEST(BlockScannerTest, ANulStopsItWhateverTheStopByte) {
    const std::string bytes = with(std::string(100, 'a'), 70, '\0');
    BlockScanner scanner('\0');
    EXPECT_EQ(scanner.Scan(bytes.data(), bytes.size()), 70u);
    const std::string stopped = with(std::string(100, 'a'), 70, kStop);
    BlockScanner plain('\0');
    EXPECT_EQ(plain.Scan(stopped.data(), stopped.size()), 100u);  // 26 is no stop here
}

}  // namespace
