#pragma once

#include <QFont>
#include <QString>

// The family a font file holds once it is loaded for this process, or fallback when the file
// cannot be loaded.
QString LoadFontFamily(const QString& path, const QString& fallback);

// The family that stands in for the shell dialog font: Tahoma from Wine's fonts folder (outside
// fontconfig's folders, so loaded by path), else Liberation Sans. Loaded once per process.
QString ShellDialogFamily();

// A dialog template's font as a Qt font: the shell dialog face for "MS Shell Dlg" and
// "MS Shell Dlg 2", the points as pixels at 96 DPI, whatever the screen's DPI.
QFont DialogFont(const QString& face, int pointSize, int weight, bool italic);
