/*
 * Builds a template's font as a QFont: the two shell face names go through a family loaded from a
 * font file, with a fixed fallback, while other faces pass unchanged.
 */
#include "platform/ui/DialogFont.h"

#include <QFontDatabase>
#include <QStringList>

#include "platform/ui/DialogUnits.h"

namespace {

const char* const kTahomaPath = "/usr/share/wine/fonts/tahoma.ttf";
const char* const kFallbackFamily = "Liberation Sans";

// The logical DPI the templates were laid out for.
constexpr int kTemplateDpi = 96;

// Template weights (0 = don't care, 400 = normal) on Qt's scale.
QFont::Weight weightOf(int weight) {
    if (weight <= 0) return QFont::Normal;
    return static_cast<QFont::Weight>(weight);
}

}  // namespace

QString LoadFontFamily(const QString& path, const QString& fallback) {
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0) return fallback;
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    // A file can load and still list no family, so that case ends in the fallback too.
    return families.isEmpty() ? fallback : families.first();
}

QString ShellDialogFamily() {
    // Whatever the first call finds, the fallback included, stands for the rest of the process.
    static const QString family =
        LoadFontFamily(QString::fromLatin1(kTahomaPath), QString::fromLatin1(kFallbackFamily));
    return family;
}

QFont DialogFont(const QString& face, int pointSize, int weight, bool italic) {
    const bool shellFont = face.compare(QLatin1String("MS Shell Dlg"), Qt::CaseInsensitive) == 0 ||
                           face.compare(QLatin1String("MS Shell Dlg 2"), Qt::CaseInsensitive) == 0;
    QFont font(shellFont ? ShellDialogFamily() : face);
    // Nine points give 9 * 96 / 72 = 12 pixels; setPointSize would follow the screen's DPI
    // instead.
    font.setPixelSize(MulDiv(pointSize, kTemplateDpi, 72));
    font.setWeight(weightOf(weight));
    font.setItalic(italic);
    return font;
}
