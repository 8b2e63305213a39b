#pragma once

#include <QPointer>
#include <QProgressDialog>

class QWidget;

// Hides the progress window of a step or a transfer and lets it go. The window it took the
// keyboard from (tookKeyboard) takes it back, unless another of ours has it now (a message
// the work brought up).
void CloseProgressWindow(QPointer<QProgressDialog>& progress, bool tookKeyboard, QWidget* owner);
