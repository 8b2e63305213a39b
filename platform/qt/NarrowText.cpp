#include "platform/qt/NarrowText.h"

#include <QByteArray>
#include <algorithm>

#include "platform/text/Utf8Encoder.h"

QString FromNarrow(std::string_view text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToNarrow(const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Narrow is UTF-8 here, as the toolkit's own local encoding is on this system.
std::size_t NarrowCapacity(QStringView text) {
    return Utf8Room(static_cast<std::size_t>(text.size()));
}

std::size_t NarrowParts::operator()(char* out, std::size_t room) {
    // Parts small enough to be counted while still in the cache.
    constexpr std::size_t kPartUnits = 32 * 1024;
    auto units =
        std::min({static_cast<std::size_t>(m_rest.size()), room / Utf8Room(1), kPartUnits});
    // Never between the two units of a pair.
    if (units > 0 && units < static_cast<std::size_t>(m_rest.size()) &&
        m_rest[static_cast<qsizetype>(units) - 1].isHighSurrogate()) {
        --units;
    }
    if (units == 0) return 0;
    const Utf8Step step = EncodeUtf8UpToNul(std::u16string_view(m_rest.utf16(), units), out);
    // A NUL ends the text: nothing after it is written.
    m_rest = step.read < units ? QStringView() : m_rest.sliced(static_cast<qsizetype>(units));
    return step.written;
}
