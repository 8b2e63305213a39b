#pragma once

#include <QBasicTimer>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text/Content.h"
#include "platform/text/Document.h"
#include "platform/text/LineIndex.h"
#include "platform/text/RowRule.h"
#include "platform/text/TextDecoder.h"
#include "platform/view/Caret.h"
#include "platform/view/ContentView.h"
#include "platform/view/Editing.h"
#include "platform/view/FileFollower.h"
#include "platform/view/GlyphInk.h"
#include "platform/view/Highlights.h"
#include "platform/view/LineSeeker.h"
#include "platform/view/NoticeBar.h"
#include "platform/view/ScreenRows.h"
#include "platform/view/ScreenRowsEstimate.h"
#include "platform/view/ShownOffsets.h"

class QMenu;
class QPainter;

// The content box's state and workings, behind its widget. The finder and the screen reader's
// interface reach it through get().
class ContentViewPrivate : public ShownText {
public:
    using Texts = ContentView::Texts;
    using Row = RowRule::Row;

    ContentViewPrivate(ContentView* view, bool wantReturn);
    ~ContentViewPrivate() override;
    // What needs the widget and this both made.
    void init();

    static ContentViewPrivate& get(ContentView& view) { return *view.d; }
    static const ContentViewPrivate& get(const ContentView& view) { return *view.d; }

    // What the line pass has learnt, taken in on the window's thread.
    void onIndexProgress();

    ContentView* widget() const { return q; }
    // Glyph masks kept, for tests.
    std::size_t inkMasks() const { return m_ink.maskCount(); }

    void setContent(std::shared_ptr<Content> content);
    void followFile(const std::string& path);
    void setEncoding(text_decoder::Encoding encoding);
    text_decoder::Encoding encoding() const { return m_encoding; }
    // The content has more bytes, or has learnt that none more come.
    void takeInGrowth();
    void setTexts(const Texts& texts) { m_texts = texts; }
    void setNoticeTexts(const ContentView::NoticeTexts& texts) { m_noticeTexts = texts; }
    QString toPlainText() const;
    void setPlainText(const QString& text);
    bool isReadOnly() const { return m_editing.isReadOnly(); }
    void setReadOnly(bool readOnly) { m_editing.setReadOnly(readOnly); }
    bool wordWrap() const { return m_screen->wordWrap(); }
    void setWordWrap(bool wrap);

    std::uint64_t size() const override { return m_document->Size(); }
    std::uint64_t cursorPosition() const { return m_caret.position(); }
    void setCursorPosition(std::uint64_t position, bool keepAnchor);
    void setSelection(std::uint64_t anchor, std::uint64_t caret);
    std::uint64_t selectionStart() const { return m_caret.start(); }
    std::uint64_t selectionEnd() const { return m_caret.end(); }
    QString selectedText() const;
    QString textOf(std::uint64_t from, std::uint64_t to) const override;
    std::shared_ptr<const Content> snapshot() const override { return m_document->Snapshot(); }

    std::uint64_t lineOfPosition(std::uint64_t position) const override;
    std::optional<std::uint64_t> lineStart(std::uint64_t line) const override;
    std::uint64_t lineCount() const { return m_document->LineCount(); }
    bool isIndexed() const { return m_indexed; }
    // Goes up with every change of the text.
    std::uint64_t revision() const override { return m_document->Revision(); }
    // Goes up when bytes already shown move or go; not when more come at the end.
    std::uint64_t offsetsRevision() const { return m_document->OffsetsRevision(); }

    QRect cursorRect(std::uint64_t position) const { return m_screen->cursorRect(position); }
    std::uint64_t positionAt(QPoint point) const { return m_screen->positionAt(point); }
    std::uint64_t firstVisiblePosition() const { return m_screen->topPosition(); }
    std::pair<std::uint64_t, std::uint64_t> visibleRange() const {
        return m_screen->visibleRange();
    }
    std::vector<ScreenRows::Stretch> shownStretches() const { return m_screen->shownStretches(); }
    void scrollToPosition(std::uint64_t position, bool centreIfOffScreen);
    QString preeditText() const { return m_preedit; }

    // Ranges painted in a highlight colour, under the selection.
    void setHighlights(std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges);
    std::span<const Highlights::Range> highlights() const {
        return m_highlights.within(0, std::numeric_limits<std::uint64_t>::max());
    }
    // A panel (such as a find bar) shown at the bottom of the box, owned by the box.
    void setBottomPanel(QWidget* panel);
    // A notice in a thin bar at the top of the box, until hidden or closed.
    void showNotice(const QString& text);
    void hideNotice();
    // Finds where a line (from 0) starts before the line pass has got there, in the background;
    // found gets it unless the seek is cancelled or the content goes first.
    void seekLine(std::uint64_t line, std::function<void(std::uint64_t)> found);
    // Where a screen reader's offsets are counted and kept.
    ShownOffsets& shownOffsets() const;

    void undo();
    void redo();
    void cut();
    void copy();
    void paste();
    void selectAll();
    void deleteSelection();

    bool event(QEvent* event);
    void paintEvent(QPaintEvent* event);
    void resizeEvent(QResizeEvent* event);
    void keyPressEvent(QKeyEvent* event);
    // A key that moves the caret, or edits: true when it was one.
    bool moveByKey(const QKeyEvent* event);
    bool editByKey(QKeyEvent* event);
    // Where Home and End take the caret on its row.
    std::uint64_t rowHome();
    std::uint64_t rowEnd();
    void mousePressEvent(QMouseEvent* event);
    void mouseMoveEvent(QMouseEvent* event);
    void mouseReleaseEvent(QMouseEvent* event);
    void mouseDoubleClickEvent(QMouseEvent* event);
    void wheelEvent(QWheelEvent* event);
    void contextMenuEvent(QContextMenuEvent* event);
    void inputMethodEvent(QInputMethodEvent* event);
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const;
    void focusInEvent(QFocusEvent* event);
    void focusOutEvent(QFocusEvent* event);
    void timerEvent(QTimerEvent* event);
    void changeEvent(QEvent* event);

private:
    friend class FileFollower;
    friend class LineSeeker;
    using ScreenRow = ScreenRows::ScreenRow;

    // Shows content in place of the text, its following kept.
    void loadContent(std::shared_ptr<Content> content);
    using Placed = ScreenRows::Placed;
    static constexpr int kMargin = ScreenRows::kMargin;

    void takeInContentEnd();
    // A content that may still grow (a file being unpacked) is looked at while it does.
    void followGrowth(bool mayGrow, std::uint64_t begun);
    // Looks at a growing content's size on the poll's beat.
    void pollGrowth();
    // Shows content, the one given or the same re-read in an encoding chosen by hand.
    void showContent(std::shared_ptr<Content> content);
    void addEncodingMenu(QMenu& menu);
    void startIndex();

    CaretSteps steps() const { return CaretSteps(*m_screen, m_document->Text()); }

    void scrollRows(std::int64_t count);
    void ensureCaretVisible();
    void restartBlink();
    void setLeft(qreal left);
    void announceCaret();
    void announceEdit(std::uint64_t at, const QString& removed, const QString& inserted, bool told);
    void updateScrollBars();
    bool countsWrappedRows();
    void onVerticalMoved(int value);
    void onHorizontalMoved(int value);
    void dragScroll();

    void moveCaret(std::uint64_t position, bool keepAnchor);
    void moveVertically(std::int64_t rows, bool keepAnchor);
    void replaceSelection(std::string_view text, bool typing);
    // text (UTF-8) as the line at the selection reads: nothing where that cannot be.
    std::optional<std::string> inLineEncoding(std::string_view text) const;
    void afterEdit(std::uint64_t editAt);
    std::unique_ptr<QMenu> makeContextMenu();
    void paintRow(QPainter& painter, const ScreenRow& screenRow, int y);
    // The masks most text's glyphs take, made while the window waits, before a first screen.
    void warmInk();

    ContentView* const q;
    bool m_wantReturn;
    Texts m_texts;
    ContentView::NoticeTexts m_noticeTexts;
    std::shared_ptr<Content> m_original;  // as given; m_content re-reads it in m_encoding
    text_decoder::Encoding m_encoding = text_decoder::Encoding::automatic;
    std::shared_ptr<Content> m_content;  // shared with snapshots
    std::unique_ptr<LineIndex> m_index;  // stopped before the content it reads goes
    std::unique_ptr<Document> m_document;
    std::unique_ptr<RowRule> m_rows;
    std::unique_ptr<ScreenRows> m_screen;  // over the document and its rows
    GlyphInk m_ink;
    std::unique_ptr<ScreenRowsEstimate> m_rowsEstimate;  // over the document and its index
    bool m_indexPending = false;
    bool m_indexed = false;
    std::uint64_t m_breaksSeen = 0;  // the line breaks the pass had found at its last notice

    qreal m_hScale = 1;          // pixels per step of the horizontal bar
    std::uint64_t m_vScale = 1;  // lines, or wrapped rows, per step of the vertical bar
    Caret m_caret;
    Editing m_editing;
    bool m_selecting = false;
    QPoint m_dragPoint;
    QBasicTimer m_dragTimer;
    QString m_preedit;  // what an input method is composing, not yet text
    int m_preeditCaret = 0;
    QBasicTimer m_blink;
    bool m_caretOn = true;
    bool m_settingScrollBar = false;
    int m_shownRowValue = 0;
    Highlights m_highlights;
    // A screen reader's offsets, made on its first look; counting only, never the text.
    mutable std::unique_ptr<ShownOffsets> m_shownOffsets;
    QPointer<QWidget> m_bottomPanel;
    QPointer<NoticeBar> m_notice;  // made on first use
    // Both go before the content and the index they read.
    std::unique_ptr<FileFollower> m_follower;
    std::unique_ptr<LineSeeker> m_seeker;
    QPointer<QTimer> m_growthPoll;   // a child of the box
    std::uint64_t m_polledSize = 0;  // the content's size at the poll's last look
    QPointer<QObject> m_panelWatch;  // the panel's, telling its showing and hiding
};
