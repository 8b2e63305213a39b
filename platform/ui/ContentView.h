#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text/Content.h"
#include "platform/text/Document.h"
#include "platform/text/LineIndex.h"
#include "platform/text/RowRule.h"

class QMenu;
class RowLayout;
class ShownOffsets;

// The multi-line edit box as a view over a content: it reads, lays out and paints only what is
// on screen, so its cost follows the screen, not the content's size. A LF ends a line and each
// line is one row, however long: a long row is laid out only around the part on screen, and the
// view scrolls sideways to follow the caret. With word wrap on, rows break at the box's width.
// A CR is never shown and breaks nothing; the text ends at the first NUL. Each row shows as
// UTF-8 when it is valid UTF-8, byte by byte as Windows-1252 otherwise. Without "want return",
// Enter is left to the dialog; Tab always moves the focus.
//
// Threads: the box, on the window's thread, owns the content, the document over it and the
// line index. The index's thread only reads the content and reports through a queued call; the
// box stops and joins it (LineIndex::Stop, in its destructor) before the content can go. A
// snapshot shares the content and the added bytes, never the document, and may be read on any
// thread. What the index or a short read learns about the content's end is taken in by one
// step (takeInContentEnd) before keys and paints act; painting changes nothing but a memo of
// the layouts it made.
class ContentView : public QAbstractScrollArea {
    Q_OBJECT
    // Line breaks as LF: a CR LF pair reads as LF; a lone CR, part of the text though never
    // shown, reads as CR.
    Q_PROPERTY(QString plainText READ toPlainText WRITE setPlainText)
    Q_PROPERTY(bool readOnly READ isReadOnly WRITE setReadOnly)

public:
    // The texts the box adds to its menu, given by the program.
    struct Texts {
        QString wordWrap;  // the word wrap entry; none without it
    };

    explicit ContentView(bool wantReturn = false, QWidget* parent = nullptr);
    ~ContentView() override;

    // Shows content in place of any text and edits: caret at the start, scrolled to the top.
    void SetContent(std::unique_ptr<Content> content);
    void setTexts(const Texts& texts) { m_texts = texts; }

    QString toPlainText() const;
    void setPlainText(const QString& text);

    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool wordWrap() const { return m_wordWrap; }
    void setWordWrap(bool wrap);

    // Positions are byte offsets into the text as edited.
    std::uint64_t size() const { return m_document->Size(); }
    std::uint64_t cursorPosition() const { return m_caret; }
    void setCursorPosition(std::uint64_t position, bool keepAnchor = false);
    void setSelection(std::uint64_t anchor, std::uint64_t caret);
    std::uint64_t selectionStart() const { return std::min(m_anchor, m_caret); }
    std::uint64_t selectionEnd() const { return std::max(m_anchor, m_caret); }
    QString selectedText() const;
    // The text of the bytes [from, to), decoded as the box shows it.
    QString textOf(std::uint64_t from, std::uint64_t to) const;
    // The text as edited now, immutable, readable from any thread while the box goes on.
    std::shared_ptr<const Content> snapshot() const { return m_document->Snapshot(); }

    // The rectangle, in viewport coordinates, of the caret at a position on screen.
    QRect cursorRect(std::uint64_t position) const;
    // The position nearest a point of the viewport.
    std::uint64_t positionAt(QPoint point) const;
    // What an input method is composing at the caret: shown, not yet part of the text.
    QString preeditText() const { return m_preedit; }
    // The first byte of the top row on screen, and the first and last bytes on screen.
    std::uint64_t firstVisiblePosition() const { return m_top; }
    std::pair<std::uint64_t, std::uint64_t> visibleRange() const;
    // Brings position on screen; centreIfOffScreen puts its row in the middle if it was not.
    void scrollToPosition(std::uint64_t position, bool centreIfOffScreen);
    // Ranges painted in a highlight colour, under the selection.
    void setHighlights(std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges);

    // Lines from 0; exact once the content is indexed, an estimate before.
    std::uint64_t lineOfPosition(std::uint64_t position) const;
    std::optional<std::uint64_t> lineStart(std::uint64_t line) const;
    std::uint64_t lineCount() const { return m_document->LineCount(); }
    // Goes up with every change of the text.
    std::uint64_t revision() const { return m_document->Revision(); }
    // Where a screen reader's offsets are counted and kept.
    ShownOffsets& shownOffsets() const;
    // Whether the pass through the content has counted every line, and the box has taken in
    // what it found.
    bool isIndexed() const { return m_indexed; }

    // A panel (such as a find bar) shown at the bottom of the box, owned by the box.
    void setBottomPanel(QWidget* panel);

public slots:
    void undo();
    void redo();
    void cut();
    void copy();
    void paste();
    void selectAll();
    void deleteSelection();

signals:
    // The pass through the content has counted every line.
    void indexed();
    void cursorPositionChanged();
    // The context menu, with the standard entries, is about to show: others may add theirs.
    void aboutToShowMenu(QMenu* menu);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    using Row = RowRule::Row;
    // A row's stretch placed on screen: x is where the stretch's left edge stands, from the
    // row's start, in the coordinates the horizontal scroll moves through.
    struct Placed {
        std::shared_ptr<const RowLayout> layout;
        qreal x = 0;
    };
    // A row of the screen: a line; with wrap, a line of the layout of a block of a row (a
    // long row wraps block by block, so that none is laid out whole).
    struct ScreenRow {
        Row row;
        std::uint64_t block = 0;  // where the block starts
        int line = 0;
        bool operator==(const ScreenRow&) const = default;
    };

    void takeInContentEnd();
    void onIndexProgress();
    void startIndex();

    // A stretch of a row laid out, memoised: moving, painting and scrolling lay out the same
    // rows again and again. The memo goes with any change of the text or the font.
    std::shared_ptr<const RowLayout> layOut(const Row& row, std::uint64_t from, std::uint64_t to,
                                            bool withPreedit) const;
    // The rule's rows, memoised likewise: finding a long row's ends asks the line counts.
    Row rowAt(std::uint64_t position) const;
    Row nextRow(const Row& row) const;
    Row previousRow(const Row& row) const;
    bool isLong(const Row& row) const;
    // The old box's document margin, around the text.
    static constexpr int kMargin = 4;
    std::uint64_t blockEnd(const Row& row, std::uint64_t block) const;
    std::uint64_t blockOf(const Row& row, std::uint64_t position) const;
    std::uint64_t wrapBlockStart(const Row& row, std::uint64_t k) const;
    std::uint64_t wrapBlockIndex(const Row& row, std::uint64_t block) const;
    // The stretch of a screen row's row that is laid out, placed.
    Placed place(const ScreenRow& row, bool withPreedit = false) const;
    Placed placeAround(const Row& row, std::uint64_t position) const;
    qreal xOf(std::uint64_t position) const;
    std::uint64_t positionAtX(const ScreenRow& row, qreal x) const;
    qreal charWidth() const;
    qreal wrapWidth() const;

    ScreenRow screenRowAt(std::uint64_t position) const;
    ScreenRow nextScreenRow(const ScreenRow& row) const;
    ScreenRow previousScreenRow(const ScreenRow& row) const;
    bool isLastScreenRow(const ScreenRow& row) const;
    std::uint64_t screenRowStart(const ScreenRow& row) const;

    std::uint64_t nextPosition(std::uint64_t position) const;
    std::uint64_t previousPosition(std::uint64_t position) const;
    std::uint64_t nextWord(std::uint64_t position) const;
    std::uint64_t previousWord(std::uint64_t position) const;
    std::uint64_t rowEndPosition(const Row& row) const;
    std::uint64_t rowFirstPosition(const Row& row) const;

    int lineHeight() const;
    int pageRows() const;
    void scrollRows(std::int64_t count);
    void ensureCaretVisible();
    void restartBlink();
    void followCaretSideways();
    void setLeft(qreal left);
    void announceCaret();
    void announceEdit(std::uint64_t at, const QString& removed, const QString& inserted, bool told);
    void updateScrollBars();
    void onVerticalMoved(int value);
    void onHorizontalMoved(int value);
    void dragScroll();

    void moveCaret(std::uint64_t position, bool keepAnchor);
    void moveVertically(std::int64_t rows, bool keepAnchor);
    void replaceSelection(std::string_view text, bool typing);
    void afterEdit(std::uint64_t editAt);
    std::unique_ptr<QMenu> makeContextMenu();
    void paintRow(QPainter& painter, const ScreenRow& screenRow, int y);

    bool m_wantReturn;
    bool m_readOnly = false;
    bool m_wordWrap = false;
    Texts m_texts;
    std::shared_ptr<Content> m_content;  // shared with snapshots
    std::unique_ptr<LineIndex> m_index;  // stopped before the content it reads goes
    std::unique_ptr<Document> m_document;
    std::unique_ptr<RowRule> m_rows;
    bool m_indexPending = false;
    bool m_indexed = false;

    ScreenRow m_topRow;       // the top row on screen
    std::uint64_t m_top = 0;  // where it starts
    qreal m_left = 0;         // the horizontal scroll, in pixels
    qreal m_hScale = 1;       // pixels per step of the horizontal bar
    std::uint64_t m_caret = 0;
    std::uint64_t m_anchor = 0;
    qreal m_preferredX = -1;
    bool m_selecting = false;
    QPoint m_dragPoint;
    QBasicTimer m_dragTimer;
    QString m_preedit;  // what an input method is composing, not yet text
    int m_preeditCaret = 0;
    QBasicTimer m_blink;
    bool m_caretOn = true;
    bool m_settingScrollBar = false;
    int m_shownRowValue = 0;
    bool m_typing = false;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> m_highlights;
    struct Memo {
        Row row;
        std::uint64_t from = 0;
        std::uint64_t to = 0;
        bool wrap = false;
        int width = 0;
        std::uint64_t revision = 0;
        std::shared_ptr<const RowLayout> layout;
    };
    mutable std::vector<Memo> m_memo;  // the latest last
    mutable std::vector<Row> m_rowMemo;
    mutable std::uint64_t m_rowMemoRevision = 0;
    // A screen reader's offsets, made on its first look; counting only, never the text.
    mutable std::unique_ptr<ShownOffsets> m_shownOffsets;
    QPointer<QWidget> m_bottomPanel;
};
