#pragma once

#include <string>

class QWidget;

// The application message box: a modal QMessageBox with the warning icon, one OK button, the
// caption as title and owner as its parent. A word too wide for the screen, such as a long
// name, is shortened in the middle. Returns when the user pressed OK.
void ShowQtMessageBox(QWidget* owner, const std::string& caption, const std::string& text);
