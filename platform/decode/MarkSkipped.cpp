/*
 * Presents a wrapped text with its offsets moved past a leading UTF-8 mark. The size, both reads
 * and StopAt first ask markBytes, which looks at the text's head until it can decide and then
 * answers from an atomic. While undecided, the size and reads give 0 and StopAt passes nothing on.
 */
#include "platform/decode/MarkSkipped.h"

#include <cstring>

int MarkSkipped::markBytes() const {
    const int known = m_mark.load(std::memory_order_acquire);
    if (known != kUnknown) return known;
    // MayGrow first: once it fails, the size read after it is the last.
    const bool whole = !m_text->MayGrow();
    if (m_text->Size() < 3 && !whole) return kUnknown;
    char head[3] = {};
    const std::size_t n = m_text->ReadAt(0, head, sizeof head);
    // The read can still come short after the size check. Nothing is stored then, so the next call
    // looks again; a whole text of two bytes goes on and gets mark 0.
    if (n < 3 && !whole) return kUnknown;
    const int mark = n == 3 && std::memcmp(head, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    m_mark.store(mark, std::memory_order_release);
    return mark;
}

std::uint64_t MarkSkipped::Size() const {
    const int mark = markBytes();
    if (mark == kUnknown) return 0;
    const std::uint64_t size = m_text->Size();
    // With a mark of 3, a size of 10 shows as 7 and a size of 3 as 0.
    return size > static_cast<std::uint64_t>(mark) ? size - static_cast<std::uint64_t>(mark) : 0;
}

std::size_t MarkSkipped::ReadAt(std::uint64_t offset, char* out, std::size_t count) const {
    const int mark = markBytes();
    if (mark == kUnknown) return 0;
    return m_text->ReadAt(offset + static_cast<std::uint64_t>(mark), out, count);
}

std::size_t MarkSkipped::ReadUncheckedAt(std::uint64_t offset, char* out, std::size_t count) const {
    const int mark = markBytes();
    if (mark == kUnknown) return 0;
    return m_text->ReadUncheckedAt(offset + static_cast<std::uint64_t>(mark), out, count);
}

void MarkSkipped::StopAt(std::uint64_t offset) const {
    const int mark = markBytes();
    if (mark != kUnknown) m_text->StopAt(offset + static_cast<std::uint64_t>(mark));
}
