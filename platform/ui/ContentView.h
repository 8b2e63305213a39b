#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/Content.h"
#include "platform/text/LineIndex.h"
#include "platform/text/PieceTable.h"

class QMenu;

// The multi-line edit box as a view over a content: it reads, lays out and paints only the rows
// on screen, so its cost follows the screen, not the content's size. A LF ends a line; a CR is
// never shown and breaks nothing; the text ends at the first NUL. A line longer than
// 1 KiB goes on over several rows, cut at fixed offsets, so no layout
// ever holds more than a row of that size. Each row shows as UTF-8 when it is valid UTF-8, and
// byte by byte as Windows-1252 otherwise. Edits go into a piece table over the content.
// Without "want return", Enter is left to the dialog; Tab always moves the focus.
class ContentView : public QAbstractScrollArea {
    Q_OBJECT
    // Line breaks as LF: a CR LF pair reads as LF; a lone CR, part of the text though never
    // shown, reads as CR.
    Q_PROPERTY(QString plainText READ toPlainText WRITE setPlainText)
    Q_PROPERTY(bool readOnly READ isReadOnly WRITE setReadOnly)

public:
    explicit ContentView(bool wantReturn = false, QWidget* parent = nullptr);
    ~ContentView() override;

    // Shows content in place of any text and edits: caret at the start, scrolled to the top.
    void SetContent(std::unique_ptr<Content> content);

    QString toPlainText() const;
    void setPlainText(const QString& text);

    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }

    // Positions are byte offsets into the text as edited.
    std::uint64_t size() const { return m_text ? m_text->Size() : 0; }
    std::uint64_t cursorPosition() const { return m_caret; }
    void setCursorPosition(std::uint64_t position, bool keepAnchor = false);
    std::uint64_t selectionStart() const { return std::min(m_anchor, m_caret); }
    std::uint64_t selectionEnd() const { return std::max(m_anchor, m_caret); }
    QString selectedText() const;
    // The text of the bytes [from, to), decoded as the box shows it.
    QString textOf(std::uint64_t from, std::uint64_t to) const;
    // The rectangle, in viewport coordinates, of the caret at a position on screen.
    QRect cursorRect(std::uint64_t position) const;
    // The position nearest a point of the viewport.
    std::uint64_t positionAt(QPoint point) const;
    // What an input method is composing at the caret: shown, not yet part of the text.
    QString preeditText() const { return m_preedit; }
    // The first byte of the top row on screen.
    std::uint64_t firstVisiblePosition() const { return m_top; }
    // Whether the pass through the content has counted every row, and the box has taken in
    // what it found.
    bool isIndexed() const { return m_indexed; }

public slots:
    void undo();
    void cut();
    void copy();
    void paste();
    void selectAll();
    void deleteSelection();

signals:
    // The pass through the content has counted every row.
    void indexed();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    struct Row {
        std::uint64_t start = 0;
        std::uint64_t end = 0;   // before its LF, or at a cut, or at the text's end
        std::uint64_t next = 0;  // where the next row starts
        bool last = true;
    };
    // A row as shown: its text and, for each UTF-16 unit, the byte where its character starts.
    struct Shown {
        Row row;
        QString text;
        std::vector<std::uint64_t> starts;
        std::uint64_t contentEnd = 0;  // after the last character shown
        std::uint64_t firstPosition() const { return starts.empty() ? contentEnd : starts[0]; }
    };
    struct UndoStep {
        std::vector<PieceTable::Piece> pieces;
        std::uint64_t caret;
        std::uint64_t anchor;
        std::vector<std::pair<std::uint64_t, std::int64_t>> edits;
    };

    std::string bytes(std::uint64_t from, std::uint64_t to) const;
    void cutOriginalAt(std::uint64_t end) const;
    Row rowFrom(std::uint64_t start) const;
    Row rowAt(std::uint64_t position) const;
    Row previousRow(const Row& row) const;
    Shown shown(const Row& row) const;
    std::uint64_t nextPosition(std::uint64_t position) const;
    std::uint64_t previousPosition(std::uint64_t position) const;
    std::uint64_t nextWord(std::uint64_t position) const;
    std::uint64_t previousWord(std::uint64_t position) const;
    void restartBlink();
    std::uint64_t positionInRow(const Row& row, qreal x) const;
    qreal xOf(std::uint64_t position) const;

    int lineHeight() const;
    int pageRows() const;
    std::uint64_t totalRows() const;
    std::uint64_t rowNumberOf(std::uint64_t rowStart) const;
    void scrollRows(std::int64_t count);
    void ensureCaretVisible();
    void announceCaret();
    void announceEdit(std::uint64_t at, const QString& removed, const QString& inserted, bool told);
    void updateScrollBars();
    void onVerticalMoved(int value);
    void onIndexProgress();
    bool exactRows() const;
    void startIndex();

    void moveCaret(std::uint64_t position, bool keepAnchor);
    void moveVertically(std::int64_t rows, bool keepAnchor);
    void replaceSelection(std::string_view text, bool typing);
    std::int64_t countRowBreaks(std::uint64_t from, std::uint64_t to) const;
    void afterEdit();
    std::unique_ptr<QMenu> makeContextMenu();

    bool m_wantReturn;
    bool m_readOnly = false;
    std::unique_ptr<Content> m_content;
    std::unique_ptr<PieceTable> m_text;
    std::unique_ptr<LineIndex> m_index;  // stopped before the content it reads goes
    bool m_indexPending = false;
    bool m_indexed = false;

    // Positions the text's end can move under when the content learns it ends sooner.
    mutable std::uint64_t m_top = 0;  // a row start
    mutable std::uint64_t m_caret = 0;
    mutable std::uint64_t m_anchor = 0;
    qreal m_preferredX = -1;
    bool m_selecting = false;
    QString m_preedit;  // what an input method is composing, not yet text
    int m_preeditCaret = 0;
    QBasicTimer m_blink;
    bool m_caretOn = true;
    bool m_settingScrollBar = false;
    int m_shownRowValue = 0;
    qreal m_widest = 0;
    // Where each edit was, and the rows it added to what the index counted.
    std::vector<std::pair<std::uint64_t, std::int64_t>> m_edits;

    mutable std::vector<UndoStep> m_undo;
    bool m_typing = false;

    // The bytes read last, as a window of the text.
    mutable std::uint64_t m_cacheStart = 0;
    mutable std::string m_cache;
};
