#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "located/LateWords.h"
#include "located/LocatedFile.h"
#include "platform/text/Content.h"
#include "res/Resource.h"
#include "res/Strings.h"
#include "tests/platform/decode/DecodeTestSupport.h"
#include "tests/support/ReadContent.h"
#include "tests/support/TempDir.h"

namespace {

using decode_test::output;
using decode_test::readFile;
using decode_test::sampleText;
using decode_test::shell;

constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

// What "Voir contenu" hands the box for a local file: its whole text once decoding ended, and
// the words said after it, if any.
struct Shown {
    std::string text;
    std::string words;
    TakenContent::End end = TakenContent::End::complete;
};

Shown show(const std::string& path, bool wordsDue = false) {
    LocatedFile located(path);
    TakenContent taken = located.TakeContent(nullptr, kNoLimit);
    Shown shown;
    shown.end = taken.end;
    // The decoding runs on the content's own thread: wait for it to end.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (taken.content->MayGrow() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(taken.content->MayGrow()) << path;
    shown.text = ReadContent(*taken.content);
    if (taken.later) {
        std::promise<std::string> heard;
        std::future<std::string> words = heard.get_future();
        taken.later->Listen([&heard](const std::string& text) { heard.set_value(text); });
        // Words are told only when there are some: an end without them leaves the listener
        // waiting.
        if (words.wait_for(std::chrono::seconds(wordsDue ? 30 : 0)) == std::future_status::ready)
            shown.words = words.get();
    } else {
        shown.words = taken.failure;
    }
    return shown;
}

class DecodedRestTest : public testing::Test {
protected:
    std::string file(const std::string& name, const std::string& bytes) {
        return m_dir.write(name, bytes);
    }
    std::string path(const std::string& name) const { return (m_dir.path() / name).string(); }

    TempDir m_dir;
};

struct FormatCase {
    std::string label;
    std::string pack;    // makes the file from the text, as "pack < text > file"
    std::string unpack;  // the format's own tool, as "unpack < file"
};

// French as Windows exports it: Latin letters but for a 'К' (1A 04 in UTF-16LE) now and then,
// so that UTF-16 without a mark is told by its zero bytes.
std::string frenchText(std::size_t size) {
    std::string text;
    for (unsigned line = 0; text.size() < size; ++line) {
        text += "ligne " + std::to_string(line) + " : l'\xC3\xA9l\xC3\xA8ve na\xC3\xAFve " +
                (line % 16 == 0 ? "\xD0\x9A" : "") + "et son ma\xC3\xAEtre\n";
    }
    return text;
}

TEST_F(DecodedRestTest, PackedAndUtf16FilesShowWhatTheirToolsGive) {
    const std::string plain = file("plain.txt", frenchText(300 * 1024));
    const std::vector<FormatCase> cases = {
        {"gzip", "gzip -c", "zcat"},
        {"gzip, several members", "sh -c 'gzip -c; echo fin | gzip -c'", "zcat"},
        {"xz", "xz -c", "xzcat"},
        {"zstd", "zstd -q -c", "zstdcat"},
        {"bzip2", "bzip2 -c", "bzcat"},
        {"lz4", "lz4 -q -c", "lz4cat"},
        {"UTF-16LE, no mark", "iconv -f UTF-8 -t UTF-16LE", "iconv -f UTF-16LE -t UTF-8"},
        {"UTF-16BE, no mark", "iconv -f UTF-8 -t UTF-16BE", "iconv -f UTF-16BE -t UTF-8"},
        {"UTF-16LE with its mark", "sh -c \"printf '\\377\\376'; iconv -f UTF-8 -t UTF-16LE\"",
         "iconv -f UTF-16 -t UTF-8"},
        {"UTF-16BE with its mark", "sh -c \"printf '\\376\\377'; iconv -f UTF-8 -t UTF-16BE\"",
         "iconv -f UTF-16 -t UTF-8"},
        {"gzip of UTF-16LE: unpacked only", "sh -c 'iconv -f UTF-8 -t UTF-16LE | gzip -c'", "zcat"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string packed = path("packed");
        shell(c.pack + " < '" + plain + "' > '" + packed + "'");
        const std::string expected = output(c.unpack, packed);
        ASSERT_GT(expected.size(), 1000u);
        const Shown shown = show(packed);
        EXPECT_EQ(shown.end, TakenContent::End::complete);
        EXPECT_EQ(shown.words, "");
        EXPECT_EQ(shown.text.size(), expected.size());
        EXPECT_TRUE(shown.text == expected);
    }
}

TEST_F(DecodedRestTest, PackedFileKeepsItsOwnSizeAndNameAndRawBytes) {
    const std::string plain = file("plain.txt", sampleText(5000));
    shell("gzip -k '" + plain + "'");
    const std::string packed = plain + ".gz";
    const std::string raw = readFile(packed);
    LocatedFile located(packed);
    EXPECT_EQ(located.GetSizeText(), std::to_string(raw.size()));
    EXPECT_EQ(located.GetFileNameText(), "plain.txt.gz");
    // The stream's bytes: the raw archive, never its text.
    EXPECT_EQ(located.GetContent().substr(0, 3), raw.substr(0, 3));
}

TEST_F(DecodedRestTest, Utf16TextEndsAtUPlus0000AndNeverAtAByte26) {
    // 'К' is 1A 04 in UTF-16LE: no text-mode end of file inside it.
    std::string le("\x1A\x04\n\0", 4);
    for (const char c : std::string("abcdefghijklmnopqrstuvwxyz")) le += std::string{c, '\0'};
    le += std::string("\0\0z\0", 4);
    const std::string text = "\xD0\x9A\nabcdefghijklmnopqrstuvwxyz";
    EXPECT_EQ(show(file("le.txt", le)).text, text);
    std::string be;
    for (std::size_t i = 0; i + 1 < le.size(); i += 2) be += std::string{le[i + 1], le[i]};
    EXPECT_EQ(show(file("be.txt", be)).text, text);
}

// A packed text that starts with a UTF-8 mark shows without it, as a plain file does, whether
// it is read at random (gzip) or streamed; a text shorter than a mark shows whole.
TEST_F(DecodedRestTest, APackedTextShowsWithoutItsUtf8Mark) {
    const struct {
        const char* label;
        std::string text;
        std::string shown;
    } texts[] = {
        {"a mark, then text", "\xEF\xBB\xBFpremi\xC3\xA8re ligne\nseconde\n",
         "premi\xC3\xA8re ligne\nseconde\n"},
        {"a mark alone", "\xEF\xBB\xBF", ""},
        {"a mark inside is text", "a\xEF\xBB\xBF", "a\xEF\xBB\xBF"},
        {"shorter than a mark", "ab", "ab"},
    };
    for (const auto& t : texts) {
        for (const char* pack : {"gzip -c", "xz -c", "zstd -q -c"}) {
            SCOPED_TRACE(std::string(t.label) + ", " + pack);
            const std::string plain = file("plain.txt", t.text);
            const std::string packed = path("packed");
            shell(std::string(pack) + " < '" + plain + "' > '" + packed + "'");
            const Shown shown = show(packed);
            EXPECT_EQ(shown.end, TakenContent::End::complete);
            EXPECT_EQ(shown.text, t.shown);
        }
    }
}

struct DamageCase {
    std::string label;
    std::string pack;
    bool cut;  // cut short, else bytes overwritten from damageAt
    unsigned cause;
    double damageAt = 0.5;  // of the archive's size
};

TEST_F(DecodedRestTest, DamagedArchiveShowsWhatDecodedThenSaysWhy) {
    // Several blocks of every format, so that a cut leaves whole ones before it.
    const std::string text = sampleText(2500 * 1024);
    const std::string plain = file("plain.txt", text);
    const std::vector<DamageCase> cases = {
        {"gzip, cut", "gzip -c", true, IDS_CAUSE_ARCHIVE_CUT},
        {"gzip, damaged", "gzip -c", false, IDS_CAUSE_ARCHIVE_DAMAGED},
        {"xz, cut", "xz -c", true, IDS_CAUSE_ARCHIVE_CUT},
        // Garbage decoded from a damaged block may hold a NUL, where the text ends quietly:
        // the damage is put in the index after the text.
        {"xz, damaged", "xz -c", false, IDS_CAUSE_ARCHIVE_DAMAGED, 0.9999},
        {"zstd, cut", "zstd -q -c", true, IDS_CAUSE_ARCHIVE_CUT},
        {"bzip2, cut", "bzip2 -c", true, IDS_CAUSE_ARCHIVE_CUT},
        {"lz4, cut", "lz4 -q -B4 -c", true, IDS_CAUSE_ARCHIVE_CUT},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string whole = path("whole");
        shell(c.pack + " < '" + plain + "' > '" + whole + "'");
        std::string bytes = readFile(whole);
        if (c.cut) {
            bytes.resize(bytes.size() * 2 / 3);
        } else {
            const auto from =
                static_cast<std::size_t>(static_cast<double>(bytes.size()) * c.damageAt);
            for (std::size_t i = from; i < std::min(from + 64, bytes.size()); ++i) bytes[i] = 'x';
        }
        const Shown shown = show(file("damaged", bytes), true);
        // A damaged block may decode to garbage before its check fails: what comes before it is
        // the text.
        const std::size_t before = 64 * 1024;
        ASSERT_GT(shown.text.size(), before);
        EXPECT_TRUE(text.compare(0, before, shown.text, 0, before) == 0);
        if (c.cut) {
            EXPECT_TRUE(text.compare(0, shown.text.size(), shown.text) == 0);
        }
        EXPECT_EQ(shown.words, FormatResString(IDS_READ_STOPPED, std::to_string(shown.text.size()),
                                               LoadResString(c.cause)));
    }
}

}  // namespace
