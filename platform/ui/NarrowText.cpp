/*
 * Converts between Qt strings and bytes in the system's local encoding, through a temporary
 * QByteArray or straight into a buffer the caller has sized with NarrowCapacity.
 */
#include "platform/ui/NarrowText.h"

#include <QByteArray>
#include <QStringEncoder>

QString FromNarrow(std::string_view text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToNarrow(const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Worked out from the length alone, so ToNarrowInto may return fewer bytes.
std::size_t NarrowCapacity(QStringView text) {
    QStringEncoder encoder(QStringEncoder::System);
    return static_cast<std::size_t>(encoder.requiredSpace(text.size()));
}

std::size_t ToNarrowInto(QStringView text, char* out) {
    QStringEncoder encoder(QStringEncoder::System);
    return static_cast<std::size_t>(encoder.appendToBuffer(out, text) - out);
}
