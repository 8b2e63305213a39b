/*
 * Computes, in pixels, where a resizable dialog's controls and window go. SmallestClientSize finds
 * how far the template's size can shrink under the movements AnchoredRect makes, so the two must
 * agree on each anchor. Its result is the floor that OpeningClientSize and FittedClientRect keep
 * to, even when the screen has less room.
 */
#include "platform/ui/DialogLayout.h"

#include <algorithm>

namespace {

// In dialog units: the least gap left between controls, and the least a stretching control
// keeps each way.
constexpr int kLeastGap = 4;
constexpr int kLeastStretched = 32;

bool movesLeftWhenNarrower(Anchor anchor) { return anchor == Anchor::Right; }

// Widen and FollowWidened count as staying because AnchoredRect ignores a negative width change
// for them; Grow is absent because it shrinks.
bool staysWhenNarrower(Anchor anchor) {
    return anchor == Anchor::None || anchor == Anchor::Widen || anchor == Anchor::FollowWidened;
}

// QRect's bottom() is the last row inside, so rectangles that only touch, rows 0 to 9 and 10 to
// 19, are not side by side.
bool sideBySide(const QRect& a, const QRect& b) {
    return a.top() <= b.bottom() && b.top() <= a.bottom();
}

}  // namespace

QRect AnchoredRect(const AnchoredControl& control, QSize templateSize, QSize client) {
    const int dx = client.width() - templateSize.width();
    const int dy = client.height() - templateSize.height();
    const int wider = std::max(dx, 0);
    switch (control.anchor) {
        case Anchor::None:
            return control.rect;
        case Anchor::Right:
            return control.rect.translated(dx, 0);
        case Anchor::Grow:
            return control.rect.adjusted(0, 0, dx, dy);
        case Anchor::Widen:
            return control.rect.adjusted(0, 0, wider, 0);
        case Anchor::FollowWidened:
            return control.rect.translated(wider, 0);
    }
    return control.rect;
}

QSize SmallestClientSize(QSize templateSize, std::span<const AnchoredControl> controls,
                         DialogBaseUnits base) {
    const QSize leastGap = MapDialogRect(QRect(0, 0, kLeastGap, kLeastGap), base).size();
    const QSize leastStretched =
        MapDialogRect(QRect(0, 0, kLeastStretched, kLeastStretched), base).size();
    // These hold the pixels the client may lose each way; every control can only lower them.
    int narrower = templateSize.width();
    int shorter = templateSize.height();
    for (const AnchoredControl& moving : controls) {
        if (moving.anchor == Anchor::Grow) {
            narrower = std::min(narrower, moving.rect.width() - leastStretched.width());
            shorter = std::min(shorter, moving.rect.height() - leastStretched.height());
        } else {
            // What keeps its height keeps clear of the bottom edge.
            shorter = std::min(
                shorter, templateSize.height() - (moving.rect.bottom() + 1) - leastGap.height());
        }
        if (staysWhenNarrower(moving.anchor)) {
            narrower = std::min(
                narrower, templateSize.width() - (moving.rect.right() + 1) - leastGap.width());
        }
        if (!movesLeftWhenNarrower(moving.anchor)) continue;
        narrower = std::min(narrower, moving.rect.left() - leastGap.width());
        for (const AnchoredControl& staying : controls) {
            if (!staysWhenNarrower(staying.anchor) || !sideBySide(moving.rect, staying.rect))
                continue;
            // With the moving control's left at 200 and the staying one's right() at 149, the gap
            // is 50; a least gap of 6 lets the window lose 44.
            const int gap = moving.rect.left() - (staying.rect.right() + 1);
            // A negative gap means the staying control reaches past the moving one's left edge,
            // and sets no limit here.
            if (gap >= 0) narrower = std::min(narrower, gap - leastGap.width());
        }
    }
    // A template already tighter than the gaps gives a negative allowance; taken as zero, it keeps
    // the result from exceeding the template's size.
    return {templateSize.width() - std::max(narrower, 0),
            templateSize.height() - std::max(shorter, 0)};
}

QSize OpeningClientSize(QSize templateSize, QSize smallest, QSize room) {
    // The floor is applied last so that it wins: template 600, room 500 and smallest 520 give 520.
    return templateSize.boundedTo(room).expandedTo(smallest);
}

namespace {

// The start of a span of length that lies within [low, high), moved no more than needed; low
// where it cannot fit.
int keptWithin(int start, int length, int low, int high) {
    // In the range 0 to 1000, a start of 900 with length 300 becomes 700; length 1200 gives -200,
    // which low raises to 0.
    return std::max(low, std::min(start, high - length));
}

}  // namespace

QRect FittedClientRect(const QRect& client, const QMargins& frame, QSize least,
                       const QRect& available) {
    const QSize size = client.size().boundedTo(available.size().shrunkBy(frame)).expandedTo(least);
    const QSize outer = size.grownBy(frame);
    // Positions are fitted for the outer frame, then the margins are added back to return the
    // client area.
    const int left = keptWithin(client.left() - frame.left(), outer.width(), available.left(),
                                available.right() + 1);
    const int top = keptWithin(client.top() - frame.top(), outer.height(), available.top(),
                               available.bottom() + 1);
    return {QPoint(left + frame.left(), top + frame.top()), size};
}
