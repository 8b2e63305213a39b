#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>
#include <span>

#include "platform/ui/DialogTemplate.h"
#include "platform/ui/DialogUnits.h"

// A control as a resizable dialog places it: its rectangle at the template's size, in pixels.
struct AnchoredControl {
    QRect rect;
    Anchor anchor;
};

// Where a control stands when the client area is client rather than the template's size.
QRect AnchoredRect(const AnchoredControl& control, QSize templateSize, QSize client);

// The smallest client area at which no control runs into another or past the window's edge: what
// keeps its place stays clear of what follows the right edge, and what stretches keeps some room
// of its own. It is the least size a person can give the window.
QSize SmallestClientSize(QSize templateSize, std::span<const AnchoredControl> controls,
                         DialogBaseUnits base);

// The client size a resizable dialog opens at: the template's size where it fits the room the
// screen leaves, else that room, never below the smallest size.
QSize OpeningClientSize(QSize templateSize, QSize smallest, QSize room);

// Where a window's client area goes so that its frame, of the given margins, lies within
// available: shrunk to the room, never below least, and moved only as far as that needs. Where
// even the least size does not fit, the frame's top left corner stays on the screen.
QRect FittedClientRect(const QRect& client, const QMargins& frame, QSize least,
                       const QRect& available);
