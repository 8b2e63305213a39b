#pragma once

// The texts the user interface floor shows of its own accord; the program's own texts live in
// res/, which this floor cannot see.

// The standard items of a dialog's window menu.
constexpr const char* kMoveMenuText = "&Move";
constexpr const char* kCloseMenuText = "&Close";

// Shown when the help file cannot be opened.
constexpr const char* kHelpFailedText = "Failed to launch help.";
