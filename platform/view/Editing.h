#pragma once

#include <QClipboard>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/text/Document.h"
#include "platform/view/Caret.h"

// Edits of the box's text and its clipboard: replacing the selection, undo and redo, copy, cut
// and paste, on the document and caret the box gives. Typing goes on one undo step while the
// caret moves only by typing. A read-only box takes no edit; it still copies.
class Editing {
public:
    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    // The next typing starts an undo step of its own.
    void endTyping() { m_typing = false; }

    // Each returns where the text changed from, or nothing when it did not change.
    std::optional<std::uint64_t> replace(Document& document, Caret& caret, std::string_view text,
                                         bool typing);
    std::optional<std::uint64_t> undo(Document& document, Caret& caret);
    std::optional<std::uint64_t> redo(Document& document, Caret& caret);
    std::optional<std::uint64_t> paste(Document& document, Caret& caret);
    // Offers the selection to the clipboard (or the X11 primary selection), its pieces frozen:
    // no text is made until asked.
    static void copy(const Document& document, const Caret& caret,
                     QClipboard::Mode mode = QClipboard::Clipboard);

private:
    bool m_readOnly = false;
    bool m_typing = false;
};
