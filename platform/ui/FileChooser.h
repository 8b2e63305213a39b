#pragma once

#include <optional>
#include <string>

class QWidget;

// Asks, in the desktop's file chooser over owner, for a file to open; its path, or none when
// the chooser was cancelled. The chooser keeps no history: nothing is stored.
std::optional<std::string> ChooseFileToOpen(QWidget* owner);
