/*
 * Offers a frozen text to the clipboard as plain text, converting it only when a program first
 * asks. Requests for either format share one cached UTF-8 array, and its null state means nothing
 * was converted yet.
 */
#include "platform/view/SnapshotMimeData.h"

#include <algorithm>
#include <string>

#include "platform/text/HugePages.h"
#include "platform/text/PlainText.h"
#include "platform/text/Prefault.h"

namespace {

constexpr std::size_t kReadBytes = 1 << 20;

bool isText(const QString& mimeType) {
    return mimeType == QLatin1String("text/plain") ||
           mimeType == QLatin1String("text/plain;charset=utf-8");
}

}  // namespace

SnapshotMimeData::SnapshotMimeData(std::shared_ptr<const TextSnapshot> text)
    : m_text(std::move(text)) {}

bool SnapshotMimeData::hasFormat(const QString& mimeType) const { return isText(mimeType); }

QStringList SnapshotMimeData::formats() const {
    return {QStringLiteral("text/plain"), QStringLiteral("text/plain;charset=utf-8")};
}

const QByteArray& SnapshotMimeData::utf8() const {
    if (!m_utf8.isNull()) return m_utf8;
    // One pass through the pieces, the text written straight into what is handed out.
    QByteArray text;
    // Allocated up front because the next two calls work on the capacity, while the size is still
    // 0.
    text.reserve(static_cast<qsizetype>(m_text->Size()));
    AdviseHugePages(text.data(), static_cast<std::size_t>(text.capacity()));
    PrefaultInParallel(text.data(), static_cast<std::size_t>(text.capacity()));
    PlainText plain([&text](std::string_view part) {
        text.append(part.data(), static_cast<qsizetype>(part.size()));
    });
    std::string buffer(kReadBytes, '\0');
    for (std::uint64_t at = 0; at < m_text->Size();) {
        const std::size_t n = m_text->ReadAt(at, buffer.data(), buffer.size());
        // A read that gives nothing leaves the offset unchanged, so going on would loop forever.
        if (n == 0) break;
        plain.Feed(std::string_view(buffer.data(), n));
        at += n;
    }
    plain.Finish();
    // An empty result must not stay null, or made() would remain false and each request would
    // convert again.
    if (text.isNull()) text = QByteArray("");
    m_utf8 = std::move(text);
    return m_utf8;
}

QVariant SnapshotMimeData::retrieveData(const QString& mimeType, QMetaType type) const {
    if (!isText(mimeType)) return {};
    // Callers wanting bytes get the cached array itself; other types get a decoded string.
    if (type.id() == QMetaType::QByteArray) return utf8();
    return QString::fromUtf8(utf8());
}
