/*
 * Centres the icon, rounding halves up: width 101 less 32 gives 35.
 */
#include "app/MinimizedIcon.h"

QPoint MinimizedIconPosition(QSize clientSize, QSize iconSize) {
    return {(clientSize.width() - iconSize.width() + 1) / 2,
            (clientSize.height() - iconSize.height() + 1) / 2};
}
