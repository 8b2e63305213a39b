#pragma once

#include <QAbstractScrollArea>
#include <QRect>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/text/Content.h"
#include "platform/text/TextDecoder.h"

class ContentViewPrivate;
class QMenu;

// The multi-line edit box as a view over a content: it reads, lays out and paints only what is
// on screen, so its cost follows the screen, not the content's size. A LF ends a line and each
// line is one row, however long: a long row is laid out only around the part on screen, and the
// view scrolls sideways to follow the caret. With word wrap on, rows break at the box's width.
// A CR is never shown and breaks nothing; the text ends at the first NUL. Each row shows as
// UTF-8 when it is valid UTF-8, byte by byte as Windows-1252 otherwise. Without "want return",
// Enter is left to the dialog; Tab always moves the focus.
//
// Which threads read what the box owns, and how each ends: docs/threads.md.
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
        // The encoding submenu and its entries, in the order of text_decoder::kEncodings; no
        // submenu without them.
        QString encodingMenu = {};
        std::vector<QString> encodings = {};
    };
    // What the box's notice bar says, given by the program.
    struct NoticeTexts {
        QString fileChanged;  // the file followed changed on disk after the text was edited
        QString copyGone;     // a paste of a copy whose source changed since
        QString seekingLine;  // %1: how far a go to line has got, in percent
    };

    explicit ContentView(bool wantReturn = false, QWidget* parent = nullptr);
    ~ContentView() override;

    // Shows content in place of any text and edits: caret at the start, scrolled to the top.
    void setContent(std::unique_ptr<Content> content);
    // Re-reads the content shown in an encoding chosen by hand (automatic: as given), until
    // the next content; edits are dropped.
    void setEncoding(text_decoder::Encoding encoding);
    text_decoder::Encoding encoding() const;
    // The same with a content another owner fills as it is shown (a body arriving).
    void setSharedContent(std::shared_ptr<Content> content);
    // The content has more bytes, or has learnt that none more come: takes them in, the line
    // pass following. An edited text takes nothing more in.
    void contentGrew();
    void setTexts(const Texts& texts);
    void setNoticeTexts(const NoticeTexts& texts);
    // Follows the local file at path, which the content was read from from its start, until
    // the content is replaced: what is appended joins the text, a shrink or another file at
    // the name shows the file as it now is.
    void followFile(const std::string& path);

    QString toPlainText() const;
    void setPlainText(const QString& text);
    bool isReadOnly() const;
    void setReadOnly(bool readOnly);
    bool wordWrap() const;
    void setWordWrap(bool wrap);

    // Positions are byte offsets into the text as edited.
    std::uint64_t size() const;
    std::uint64_t cursorPosition() const;
    void setCursorPosition(std::uint64_t position, bool keepAnchor = false);
    void setSelection(std::uint64_t anchor, std::uint64_t caret);
    std::uint64_t selectionStart() const;
    std::uint64_t selectionEnd() const;
    QString selectedText() const;
    // The text of the bytes [from, to), decoded as the box shows it.
    QString textOf(std::uint64_t from, std::uint64_t to) const;
    // The text as edited now, immutable, readable from any thread while the box goes on.
    std::shared_ptr<const Content> snapshot() const;

    // Lines from 0; exact once the content is indexed, an estimate before.
    std::uint64_t lineOfPosition(std::uint64_t position) const;
    std::optional<std::uint64_t> lineStart(std::uint64_t line) const;
    std::uint64_t lineCount() const;
    // Whether the pass through the content has counted every line, and the box has taken in
    // what it found.
    bool isIndexed() const;

    // The rectangle, in viewport coordinates, of the caret at a position on screen.
    QRect cursorRect(std::uint64_t position) const;
    // The position nearest a point of the viewport.
    std::uint64_t positionAt(QPoint point) const;
    // The first byte of the top row on screen, and the first and last bytes on screen.
    std::uint64_t firstVisiblePosition() const;
    std::pair<std::uint64_t, std::uint64_t> visibleRange() const;
    // Brings position on screen; centreIfOffScreen puts its row in the middle if it was not.
    void scrollToPosition(std::uint64_t position, bool centreIfOffScreen);
    // What an input method is composing at the caret: shown, not yet part of the text.
    QString preeditText() const;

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
    bool viewportEvent(QEvent* event) override;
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
    friend class ContentViewPrivate;
    std::unique_ptr<ContentViewPrivate> d;
    Q_PRIVATE_SLOT(d, void onIndexProgress())
};
