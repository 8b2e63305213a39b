#include "platform/view/Editing.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <algorithm>
#include <memory>

#include "platform/qt/NarrowText.h"
#include "platform/text/TextSnapshot.h"
#include "platform/view/SnapshotMimeData.h"

std::optional<std::uint64_t> Editing::replace(Document& document, Caret& caret,
                                              std::string_view text, bool typing) {
    if (m_readOnly) return std::nullopt;
    const std::uint64_t from = caret.start();
    const std::uint64_t to = caret.end();
    if (from == to && text.empty()) return std::nullopt;
    const bool join = typing && m_typing && from == to;
    document.Replace(from, to, text, caret.selection(), join);
    caret.collapseTo(from + text.size());
    m_typing = typing;
    return from;
}

std::optional<std::uint64_t> Editing::undo(Document& document, Caret& caret) {
    if (m_readOnly) return std::nullopt;
    const auto selection = document.Undo(caret.selection());
    if (!selection) return std::nullopt;
    caret.setPosition(std::min(selection->caret, document.Size()));
    caret.setAnchor(std::min(selection->anchor, document.Size()));
    m_typing = false;
    return std::min(caret.position(), caret.anchor());
}

std::optional<std::uint64_t> Editing::redo(Document& document, Caret& caret) {
    if (m_readOnly) return std::nullopt;
    const auto selection = document.Redo(caret.selection());
    if (!selection) return std::nullopt;
    caret.setPosition(std::min(selection->caret, document.Size()));
    caret.setAnchor(std::min(selection->anchor, document.Size()));
    m_typing = false;
    return std::min(caret.position(), caret.anchor());
}

void Editing::copy(const Document& document, const Caret& caret, QClipboard::Mode mode) {
    if (!caret.hasSelection()) return;
    if (mode == QClipboard::Selection && !QGuiApplication::clipboard()->supportsSelection()) return;
    // A small copy is made into bytes now, so that it stays what was copied whatever its
    // source does; a larger one keeps its pieces and checks its sources when asked.
    const TextSnapshot whole(document.Text().Pieces());
    std::shared_ptr<const TextSnapshot> text =
        TextSnapshot::Copy(whole.Slice(caret.start(), caret.end()));
    QGuiApplication::clipboard()->setMimeData(new SnapshotMimeData(std::move(text)), mode);
}

std::optional<std::uint64_t> Editing::paste(Document& document, Caret& caret) {
    if (m_readOnly) return std::nullopt;
    const QMimeData* offered = QGuiApplication::clipboard()->mimeData();
    const std::uint64_t from = caret.start();
    if (const auto* ours = qobject_cast<const SnapshotMimeData*>(offered)) {
        // Our own copy: its pieces, no byte copied.
        const std::shared_ptr<const TextSnapshot>& text = ours->snapshot();
        document.Replace(from, caret.end(), text->Slice(0, text->Size()), caret.selection());
        caret.collapseTo(from + text->Size());
        m_typing = false;
        return from;
    }
    // Another program's text: written narrow straight into the added bytes, up to a NUL.
    // The offer's own string where it has one: the clipboard's text() would take it through
    // UTF-8 and back first.
    const QString text = offered != nullptr && offered->hasText()
                             ? offered->text()
                             : QGuiApplication::clipboard()->text();
    if (text.isEmpty()) return std::nullopt;
    const std::size_t written = document.Replace(from, caret.end(), NarrowCapacity(text),
                                                 NarrowParts(text), caret.selection());
    caret.collapseTo(from + written);
    m_typing = false;
    return from;
}
