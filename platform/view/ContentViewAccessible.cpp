/*
 * Answers a screen reader's questions about the content box. A call brings int offsets counted in
 * UTF-16 units; position() turns them into byte positions for ContentView, and offset() turns the
 * box's byte positions back. Reading by character, word, sentence or line goes through around(),
 * which lets Qt's own rules run on a short decoded stretch held in an AccessibleStringText and
 * then shifts the offsets found. Qt gets at all this through the factory that
 * InstallContentViewAccessible registers.
 */
#include "platform/view/ContentViewAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "platform/view/ContentView.h"
#include "platform/view/ContentViewPrivate.h"
#include "platform/view/ShownOffsets.h"

namespace {

// Around an offset, the text Qt's own rules for characters, words, sentences and lines run on:
// the line and its neighbours, cut to this much on each side of the offset in a long one.
constexpr std::uint64_t kAroundBytes = 8 * 1024;

// Qt's interface counts in int, the box in 64 bits. Past 2147483647 each offset reads as that
// number instead of wrapping to a negative one, so it no longer leads back to the exact position.
int clampToInt(std::uint64_t n) {
    return static_cast<int>(std::min<std::uint64_t>(n, std::numeric_limits<int>::max()));
}

}  // namespace

namespace {

// Keeps no copy of the text, caret or selection: answers are read from the widget at the time of
// the call.
class ContentViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ContentViewAccessible(ContentView* view)
        : QAccessibleWidget(view, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The text interface is a second base, at another address than the object itself, so the
        // cast must name it before the pointer becomes void*.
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
        // The object name stands in only for a missing accessible name; the other kinds of text
        // keep Qt's answer.
        if (t == QAccessible::Name && QAccessibleWidget::text(t).isEmpty()) {
            return view()->objectName();
        }
        return QAccessibleWidget::text(t);
    }

    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        // There is at most one selection, so another index, or an empty selection, reads as 0 to
        // 0.
        if (index == 0 && view()->selectionStart() != view()->selectionEnd()) {
            *start = offset(view()->selectionStart());
            *end = offset(view()->selectionEnd());
        }
    }
    int selectionCount() const override {
        return view()->selectionStart() != view()->selectionEnd() ? 1 : 0;
    }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    // Setting the caret where it already stands, without keeping the anchor, drops the selection
    // and moves nothing.
    void removeSelection(int) override { view()->setCursorPosition(view()->cursorPosition()); }
    // The index is ignored, so adding a selection replaces the one there is. The start becomes the
    // anchor and the end the caret.
    void setSelection(int, int start, int end) override {
        view()->setSelection(position(start), position(end));
    }
    int cursorPosition() const override { return offset(view()->cursorPosition()); }
    void setCursorPosition(int at) override { view()->setCursorPosition(position(at)); }
    QString text(int startOffset, int endOffset) const override {
        return view()->textOf(position(startOffset), position(endOffset));
    }
    // Qt's own versions of these read the whole text; these read around the offset.
    QString textBeforeOffset(int at, QAccessible::TextBoundaryType type, int* startOffset,
                             int* endOffset) const override {
        return around(at, type, startOffset, endOffset,
                      &QAccessibleTextInterface::textBeforeOffset);
    }
    QString textAfterOffset(int at, QAccessible::TextBoundaryType type, int* startOffset,
                            int* endOffset) const override {
        return around(at, type, startOffset, endOffset, &QAccessibleTextInterface::textAfterOffset);
    }
    QString textAtOffset(int at, QAccessible::TextBoundaryType type, int* startOffset,
                         int* endOffset) const override {
        return around(at, type, startOffset, endOffset, &QAccessibleTextInterface::textAtOffset);
    }
    int characterCount() const override { return offset(view()->size()); }
    QRect characterRect(int at) const override {
        const QRect r = view()->cursorRect(position(at));
        // cursorRect gives a null rectangle for a position outside the rows on screen; it is
        // passed on as null, not moved to a place on the desktop.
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

    int offset(std::uint64_t at) const { return AccessibleOffset(box(), at); }

private:
    using Reading = QString (QAccessibleTextInterface::*)(int, QAccessible::TextBoundaryType, int*,
                                                          int*) const;

    ContentView* view() const { return static_cast<ContentView*>(widget()); }
    const ContentViewPrivate& box() const { return ContentViewPrivate::get(*view()); }
    std::uint64_t position(int at) const {
        // A negative offset counts as 0; cast to unsigned as it is, it would become a huge one.
        return box().shownOffsets().positionOf(box(), static_cast<std::uint64_t>(std::max(at, 0)));
    }

    // Qt's reading runs on the lines around the offset (the one before, its own and the one
    // after), cut to kAroundBytes each side in a long line; its offsets are then the text's.
    // Without boundaries that is all it gives of a large text.
    QString around(int at, QAccessible::TextBoundaryType type, int* startOffset, int* endOffset,
                   Reading reading) const {
        *startOffset = *endOffset = -1;
        // In Qt's contract -2 stands for the caret and -1 for the end of the text. Anything lower
        // stays negative and reads as nothing, with both offsets left at -1.
        if (at == -2) at = cursorPosition();
        if (at == -1) at = characterCount();
        if (at < 0) return {};
        const std::uint64_t spot = position(at);
        const std::uint64_t line = box().lineOfPosition(spot);
        // Where the line counts have no answer, the stretch starts at the offset itself or runs to
        // the end of the text, and the cut below bounds it.
        std::uint64_t from = line > 0 ? box().lineStart(line - 1).value_or(spot) : 0;
        std::uint64_t to = box().lineStart(line + 2).value_or(box().size());
        // The inner min keeps the unsigned subtraction from going below zero: a spot at 3000 gives
        // 0, one at 20000 gives 11808.
        from = std::max(from, spot - std::min(spot, kAroundBytes));
        to = std::min({to, spot + kAroundBytes, box().size()});
        // Links the two sets of offsets: with a base of 11000, offset 11005 is 5 in the stretch,
        // and a word found there at 3 to 8 is reported as 11003 to 11008.
        const auto base = static_cast<int>(offset(from));
        const AccessibleStringText stretch(box().textOf(from, to));
        const int local = std::clamp(at - base, 0, stretch.characterCount());
        // At the very end, Qt's own reading of a word or a sentence never returns: there is
        // none there.
        if (reading == &QAccessibleTextInterface::textAtOffset &&
            local == stretch.characterCount() &&
            (type == QAccessible::WordBoundary || type == QAccessible::SentenceBoundary)) {
            return {};
        }
        const QString read = (stretch.*reading)(local, type, startOffset, endOffset);
        // A -1 from Qt means nothing was found and must stay -1; shifted by the base it would look
        // like a real offset.
        if (*startOffset >= 0) *startOffset += base;
        if (*endOffset >= 0) *endOffset += base;
        return read;
    }
};

QAccessibleInterface* accessibleFactory(const QString& className, QObject* object) {
    // The name and widget checks come before the unchecked downcast, which view() relies on later
    // too. A null return leaves the object to Qt's other factories.
    if (className == QLatin1String("ContentView") && object->isWidgetType()) {
        return new ContentViewAccessible(static_cast<ContentView*>(object));
    }
    return nullptr;
}

}  // namespace

void InstallContentViewAccessible() {
    // A local static is initialised once, even with calls from several threads, so further calls
    // do nothing.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    static_cast<void>(installed);
}

int AccessibleOffset(const ContentViewPrivate& view, std::uint64_t position) {
    return clampToInt(view.shownOffsets().unitsBefore(view, position));
}

QString AccessibleStringText::text(int start, int end) const {
    // mid takes a length, not an end: 3 to 8 asks for five units from 3.
    return m_text.mid(start, end - start);
}
int AccessibleStringText::characterCount() const { return static_cast<int>(m_text.size()); }
// From here on the answers are fixed: the base class declares these methods pure virtual, so they
// must exist for the class to be created.
void AccessibleStringText::selection(int, int* start, int* end) const { *start = *end = 0; }
int AccessibleStringText::selectionCount() const { return 0; }
void AccessibleStringText::addSelection(int, int) {}
void AccessibleStringText::removeSelection(int) {}
void AccessibleStringText::setSelection(int, int, int) {}
int AccessibleStringText::cursorPosition() const { return 0; }
void AccessibleStringText::setCursorPosition(int) {}
QRect AccessibleStringText::characterRect(int) const { return {}; }
int AccessibleStringText::offsetAtPoint(const QPoint&) const { return -1; }
void AccessibleStringText::scrollToSubstring(int, int) {}
QString AccessibleStringText::attributes(int, int* start, int* end) const {
    *start = *end = 0;
    return {};
}
