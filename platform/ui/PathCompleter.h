#pragma once

class QLineEdit;

// Completes local paths as they are typed into edit, from the folders they name. The folders are
// read off the window's thread; nothing is stored.
void CompleteLocalPaths(QLineEdit* edit);
