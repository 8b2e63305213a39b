#include <QTest>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/file/HeldContent.h"
#include "platform/view/ShownOffsets.h"

namespace {

// A text as the box shows it, UTF-8 without CRs: the offsets counted directly are the truth.
class PlainShownText : public ShownText {
public:
    explicit PlainShownText(std::string text) : m_text(std::move(text)) {}

    void replace(std::uint64_t from, std::uint64_t to, const std::string& bytes) {
        m_text.replace(from, to - from, bytes);
        ++m_revision;
    }
    // UTF-16 units before a position, counted over the whole text.
    std::uint64_t units(std::uint64_t position) const {
        return static_cast<std::uint64_t>(
            QString::fromUtf8(m_text.data(), static_cast<qsizetype>(position)).size());
    }

    std::uint64_t size() const override { return m_text.size(); }
    std::uint64_t lineOfPosition(std::uint64_t position) const override {
        return static_cast<std::uint64_t>(std::count(
            m_text.begin(), m_text.begin() + static_cast<std::ptrdiff_t>(position), '\n'));
    }
    std::optional<std::uint64_t> lineStart(std::uint64_t line) const override {
        std::uint64_t start = 0;
        for (std::uint64_t i = 0; i < line; ++i) {
            const std::size_t lf = m_text.find('\n', start);
            if (lf == std::string::npos) return std::nullopt;
            start = lf + 1;
        }
        return start;
    }
    QString textOf(std::uint64_t from, std::uint64_t to) const override {
        return QString::fromUtf8(m_text.data() + from, static_cast<qsizetype>(to - from));
    }
    std::uint64_t revision() const override { return m_revision; }
    std::shared_ptr<const Content> snapshot() const override {
        return std::make_shared<HeldContent>(m_text);
    }

private:
    std::string m_text;
    std::uint64_t m_revision = 0;
};

// Lines of one, two, three and four bytes a character, to more than two reads of marks.
std::string mixedLines(std::size_t lines) {
    std::string text;
    for (std::size_t i = 0; i < lines; ++i)
        text += "ligne \xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\n";
    return text;
}

// The start of the line before a position, three bytes in ("lig"): a character's start.
std::uint64_t spotNear(const std::string& text, std::uint64_t position) {
    return text.rfind('\n', position) + 4;
}

}  // namespace

class ShownOffsetsTest : public QObject {
    Q_OBJECT

private slots:
    // Counting far in leaves marks; later counts, near or far, start from them and agree with
    // a count from the start, and a position comes back from its offset.
    void offsetsAgreeWithACountFromTheStart() {
        const std::string text = mixedLines(120'000);
        PlainShownText shown(text);
        ShownOffsets offsets;
        for (const double share : {0.9, 0.1, 0.5, 0.95, 0.3}) {
            const std::uint64_t spot = spotNear(
                text, static_cast<std::uint64_t>(share * static_cast<double>(text.size())));
            QCOMPARE(offsets.unitsBefore(shown, spot), shown.units(spot));
            QCOMPARE(offsets.positionOf(shown, shown.units(spot)), spot);
        }
    }

    // An edit keeps what was counted before it and drops what was counted after it.
    void anEditRecountsWhatFollowsIt() {
        const std::string text = mixedLines(120'000);
        PlainShownText shown(text);
        ShownOffsets offsets;
        const std::uint64_t end = shown.size();
        QCOMPARE(offsets.unitsBefore(shown, end), shown.units(end));
        const std::uint64_t at = spotNear(text, text.size() / 3);
        shown.replace(at, at + 1, "\xf0\x9f\x98\x80\xf0\x9f\x98\x80");
        offsets.edited(shown, at);
        QCOMPARE(offsets.unitsBefore(shown, shown.size()), shown.units(shown.size()));
        const std::uint64_t before = spotNear(text, text.size() / 4);
        QCOMPARE(offsets.unitsBefore(shown, before), shown.units(before));
    }
};

QTEST_MAIN(ShownOffsetsTest)
#include "ShownOffsetsTest.moc"
