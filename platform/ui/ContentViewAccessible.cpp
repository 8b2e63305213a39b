/*
 * Presents the edit box to screen readers, turning the box's byte positions into the int offsets
 * Qt's accessibility text interface works with, and back. A Qt factory makes the accessible object
 * for a box; that object keeps no text or offsets of its own and asks the view on each call.
 * Positions going out pass through unitsBefore and are clamped to int; offsets coming in go
 * through positionOf, which searches for the position by calling unitsBefore again. The two
 * directions must therefore keep the same counting rule. The factory has to be installed before Qt
 * can use it.
 */
#include "platform/ui/ContentViewAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <algorithm>
#include <limits>

#include "platform/ui/ContentView.h"

namespace {

// Up to here offsets are counted exactly from the text's start; past it, from the start of
// the line, that line's start taken at its byte offset (a count from the start would read the
// whole text).
constexpr std::uint64_t kExactBytes = 1 << 20;

// Larger counts all become 2,147,483,647, as a plain cast could turn them negative.
int clampToInt(std::uint64_t n) {
    return static_cast<int>(std::min<std::uint64_t>(n, std::numeric_limits<int>::max()));
}

// Counts QString's UTF-16 units. Past the limit, with a line starting at byte 3,000,000 and 12
// bytes before position holding four two-byte and four plain letters, the result is 3,000,008. If
// the line's start is not known, position itself is returned.
std::uint64_t unitsBefore(const ContentView& view, std::uint64_t position) {
    position = std::min(position, view.size());
    if (position <= kExactBytes) return static_cast<std::uint64_t>(view.textOf(0, position).size());
    const std::uint64_t start = view.lineStart(view.lineOfPosition(position)).value_or(position);
    return start + static_cast<std::uint64_t>(view.textOf(start, position).size());
}

// The first position whose offset is at least offset.
std::uint64_t positionOf(const ContentView& view, int offset) {
    // A negative offset counts as 0, the text's start.
    const auto units = static_cast<std::uint64_t>(std::max(offset, 0));
    std::uint64_t low = 0;
    std::uint64_t high = std::min(view.size(), kExactBytes);
    if (unitsBefore(view, high) < units) {
        // Far: within the line about there. A character is one to four bytes and one or two
        // units, so the position lies within these bounds.
        const std::uint64_t start =
            view.lineStart(view.lineOfPosition(std::min(units, view.size()))).value_or(0);
        low = std::min(std::max(start, units / 2), view.size());
        // For a line starting at 2,000,000 and offset 2,000,010, the search runs from 2,000,000 to
        // 2,000,040. The next line keeps the range from turning inside out.
        high = std::min(view.size(), start + 4 * (units > start ? units - start : 0));
        high = std::max(high, low);
    }
    // Each probe decodes text again, so the narrow range matters. Rounding mid down makes the
    // range shrink on every pass, so the loop ends.
    while (low < high) {
        const std::uint64_t mid = low + (high - low) / 2;
        if (unitsBefore(view, mid) < units) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return low;
}

class ContentViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ContentViewAccessible(ContentView* view)
        : QAccessibleWidget(view, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast must come before the conversion to void*: the text interface is the second
        // base, so its address differs from this.
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.multiLine = true;
        s.editable = !view()->isReadOnly();
        s.readOnly = view()->isReadOnly();
        s.selectableText = true;
        return s;
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && QAccessibleWidget::text(t).isEmpty()) {
            return view()->objectName();
        }
        return QAccessibleWidget::text(t);
    }

    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        // Any other index, or an empty selection, leaves both ends at 0.
        if (index == 0 && view()->selectionStart() != view()->selectionEnd()) {
            *start = offset(view()->selectionStart());
            *end = offset(view()->selectionEnd());
        }
    }
    int selectionCount() const override {
        return view()->selectionStart() != view()->selectionEnd() ? 1 : 0;
    }
    // The box has one selection, so adding one replaces it.
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    // The caret stays put; keepAnchor defaults to false, so the anchor is not kept.
    void removeSelection(int) override { view()->setCursorPosition(view()->cursorPosition()); }
    void setSelection(int, int start, int end) override {
        view()->setSelection(position(start), position(end));
    }
    int cursorPosition() const override { return offset(view()->cursorPosition()); }
    void setCursorPosition(int at) override { view()->setCursorPosition(position(at)); }
    QString text(int startOffset, int endOffset) const override {
        return view()->textOf(position(startOffset), position(endOffset));
    }
    // Uses the same count as the caret's offset, so a caret at the end matches it even in long
    // texts, where it is no exact character count.
    int characterCount() const override { return offset(view()->size()); }
    QRect characterRect(int at) const override {
        const QRect r = view()->cursorRect(position(at));
        // Mapping a null rectangle would give it a meaningless place on the screen.
        if (r.isNull()) return {};
        return QRect(view()->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        return offset(view()->positionAt(view()->viewport()->mapFromGlobal(point)));
    }
    void scrollToSubstring(int startIndex, int) override {
        view()->scrollToPosition(position(startIndex), true);
    }
    QString attributes(int at, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = at;
        return {};
    }

private:
    // The cast holds because the constructor takes nothing but a ContentView.
    ContentView* view() const { return static_cast<ContentView*>(widget()); }
    int offset(std::uint64_t at) const { return AccessibleOffset(*view(), at); }
    std::uint64_t position(int at) const { return positionOf(*view(), at); }
};

QAccessibleInterface* accessibleFactory(const QString& className, QObject* object) {
    // Returning null for other classes lets Qt try its other factories.
    if (className == QLatin1String("ContentView") && object->isWidgetType()) {
        return new ContentViewAccessible(static_cast<ContentView*>(object));
    }
    return nullptr;
}

}  // namespace

void InstallContentViewAccessible() {
    // The static's initialiser runs once, so repeated calls install nothing more.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    static_cast<void>(installed);
}

int AccessibleOffset(const ContentView& view, std::uint64_t position) {
    return clampToInt(unitsBefore(view, position));
}
