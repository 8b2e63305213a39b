#pragma once

#include <QPoint>
#include <QSize>

// Where the minimised window draws an icon of iconSize in a client area of clientSize: centred,
// rounding up, the division truncating toward zero.
QPoint MinimizedIconPosition(QSize clientSize, QSize iconSize);
