#pragma once

#include <string>

class QWidget;

// The application message box: a modal QMessageBox with the warning icon, one OK button, the
// caption as title and owner as its parent. Returns when the user pressed OK.
void ShowQtMessageBox(QWidget* owner, const std::string& caption, const std::string& text);
