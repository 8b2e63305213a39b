/*
 * Shortens the pieces of a text that are too wide by splitting it at a separator, eliding each on
 * its own and joining them with the same separator, so line breaks and spaces between pieces
 * survive.
 */
#include "platform/ui/ElideText.h"

#include <QFontMetrics>
#include <QScreen>
#include <QStringList>
#include <QWidget>

namespace {

QString elideEach(const QString& text, QChar separator, const QFontMetrics& metrics, int width) {
    QStringList parts = text.split(separator);
    for (QString& part : parts) {
        if (metrics.horizontalAdvance(part) > width) {
            part = metrics.elidedText(part, Qt::ElideMiddle, width);
        }
    }
    return parts.join(separator);
}

}  // namespace

int WidestLineOnScreen(const QWidget& widget) {
    const QScreen* screen = widget.screen();
    return screen != nullptr ? screen->availableGeometry().width() / 2 : 0;
}

QString ElideLines(const QString& text, const QFont& font, int width) {
    return elideEach(text, QLatin1Char('\n'), QFontMetrics(font), width);
}

QString ElideLongWords(const QString& text, const QFont& font, int width) {
    const QFontMetrics metrics(font);
    QStringList lines = text.split(QLatin1Char('\n'));
    // Lines are taken apart first: split at spaces alone, the last word of one line and the first
    // of the next would be measured as one.
    for (QString& line : lines) line = elideEach(line, QLatin1Char(' '), metrics, width);
    return lines.join(QLatin1Char('\n'));
}
