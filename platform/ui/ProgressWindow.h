#pragma once

#include <QPointer>
#include <QProgressDialog>

class QWidget;

// A progress window of the program's over owner, which owns it: not modal (a window it blocked
// would lose its close requests and its keys before any filter saw them), its cancel button
// labelled cancel, shown at once when asked, left open at its end.
QProgressDialog* MakeProgressWindow(QWidget* owner, const QString& cancel);

// Hides the progress window of a step or a transfer and lets it go. The window it took the
// keyboard from (tookKeyboard) takes it back, unless another of ours has it now (a message
// the work brought up).
void CloseProgressWindow(QPointer<QProgressDialog>& progress, bool tookKeyboard, QWidget* owner);
