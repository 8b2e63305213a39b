#pragma once

#include <string>

class QWidget;

// How a message box holds the other windows while it is up.
enum class BoxModality {
    application,  // every other window waits for it
    none,         // a step's question: the step keeps its window from taking input, and a cancel
                  // answers the box
};

// The application message box: a QMessageBox with the warning icon, one OK button, the caption
// as title and owner as its parent. A word too wide for the screen, such as a long name, is
// shortened in the middle. Returns when the user pressed OK. Window's thread only.
void ShowQtMessageBox(QWidget* owner, const std::string& caption, const std::string& text,
                      BoxModality modality = BoxModality::application);
