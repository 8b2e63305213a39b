#include "platform/ui/DialogUnits.h"

#include <QByteArray>
#include <QFontMetrics>
#include <QRawFont>
#include <QString>
#include <QtEndian>
#include <cstdint>
#include <cstdlib>

namespace {

// Offsets into the font's tables, as the OpenType format lays them out.
constexpr qsizetype kHeadUnitsPerEm = 18;
constexpr qsizetype kOs2WinAscent = 74;
constexpr qsizetype kOs2WinDescent = 76;

// The font's height as dialog layout measures it: the OS/2 table's usWinAscent and usWinDescent,
// each scaled to the pixel size and rounded. Qt's own height follows other metrics of the font
// (Tahoma gives 11 pixels there against 13), so it serves only for fonts without those tables.
int fontHeightOf(const QFont& font) {
    const QRawFont raw = QRawFont::fromFont(font);
    const QByteArray head = raw.fontTable("head");
    const QByteArray os2 = raw.fontTable("OS/2");
    if (!raw.isValid() || head.size() < kHeadUnitsPerEm + 2 || os2.size() < kOs2WinDescent + 2) {
        return QFontMetrics(font).height();
    }
    const int unitsPerEm = qFromBigEndian<quint16>(head.constData() + kHeadUnitsPerEm);
    const int winAscent = qFromBigEndian<quint16>(os2.constData() + kOs2WinAscent);
    const int winDescent = qFromBigEndian<quint16>(os2.constData() + kOs2WinDescent);
    if (unitsPerEm == 0) return QFontMetrics(font).height();
    const int pixels = qRound(raw.pixelSize());
    return MulDiv(winAscent, pixels, unitsPerEm) + MulDiv(winDescent, pixels, unitsPerEm);
}

}  // namespace

DialogBaseUnits BaseUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Twice the average over 26, plus one, halved: the average over 52 rounded half up.
    return {(letters / 26 + 1) / 2, fontHeightOf(font)};
}

int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) return -1;
    const std::int64_t product = std::int64_t{number} * numerator;
    const std::int64_t half = std::llabs(denominator) / 2;
    const bool negative = (product < 0) != (denominator < 0);
    const std::int64_t magnitude = (std::llabs(product) + half) / std::llabs(denominator);
    return static_cast<int>(negative ? -magnitude : magnitude);
}

QRect MapDialogRect(const QRect& dialogUnits, DialogBaseUnits base) {
    return {MulDiv(dialogUnits.x(), base.x, 4), MulDiv(dialogUnits.y(), base.y, 8),
            MulDiv(dialogUnits.width(), base.x, 4), MulDiv(dialogUnits.height(), base.y, 8)};
}
