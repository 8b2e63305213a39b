#pragma once

#include <QFont>
#include <QString>

class QWidget;

// Long names are shortened in the middle with "…", so that a window showing one fits its screen
// and neither end of the name is lost.

// The widest a line of text may be in a window of widget's screen: half its available width.
int WidestLineOnScreen(const QWidget& widget);

// Each line of text, when wider than width pixels in font, shortened in the middle to fit.
QString ElideLines(const QString& text, const QFont& font, int width);

// Each word of text (what lies between spaces and line breaks), when wider than width pixels
// in font, shortened in the middle to fit; the rest is left for the window to wrap.
QString ElideLongWords(const QString& text, const QFont& font, int width);
