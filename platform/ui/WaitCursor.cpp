/*
 * Construction pushes onto Qt's override cursor stack and destruction pops it, so lifetimes can
 * nest.
 */
#include "platform/ui/WaitCursor.h"

#include <QApplication>

CWaitCursor::CWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

CWaitCursor::~CWaitCursor() { QApplication::restoreOverrideCursor(); }
