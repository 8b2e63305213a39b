/*
 * Turns bytes that arrive in pieces into UTF-8 text for a sink, many lines at once where they need
 * no change, else line by line. Feed holds an unfinished line in m_pending until its LF comes or
 * it grows too long. Finish must follow the last Feed, or that rest is not given out.
 */
#include "platform/text/PlainText.h"

#include "platform/text/TextDecoder.h"

void PlainText::line(std::string_view bytes, bool ended) {
    m_out.clear();
    text_decoder::AppendUtf8(bytes, text_decoder::IsValidUtf8(bytes), m_out);
    if (ended) m_out.push_back('\n');
    // The view is into m_out, which the next call overwrites: a sink that keeps the text must copy
    // it.
    m_sink(m_out);
}

void PlainText::Feed(std::string_view bytes) {
    // Whole lines that are UTF-8 with no CR are their own text: out in one go.
    if (m_pending.empty()) {
        const std::size_t lastLf = bytes.rfind('\n');
        if (lastLf != std::string_view::npos) {
            const std::string_view lines = bytes.substr(0, lastLf + 1);
            if (lines.find('\r') == std::string_view::npos && text_decoder::IsValidUtf8(lines)) {
                m_sink(lines);
                bytes.remove_prefix(lines.size());
            }
        }
    }
    while (!bytes.empty()) {
        const std::size_t lf = bytes.find('\n');
        if (lf == std::string_view::npos) {
            m_pending.append(bytes);
            break;
        }
        std::string_view text = bytes.substr(0, lf);
        bytes.remove_prefix(lf + 1);
        if (!m_pending.empty()) {
            m_pending.append(text);
            text = m_pending;
        }
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        line(text, true);
        // Cleared only after the call, as text may be a view into m_pending.
        m_pending.clear();
    }
    if (m_pending.size() < kLineBytes) return;
    // A long line goes out in parts, each ending on a whole character, a last CR kept back.
    std::size_t cut = m_pending.size() - 1;
    // With E2 82 AC last, cut steps back from AC to E2, so the three bytes wait together for the
    // next part.
    while (cut > 0 && m_pending.size() - cut < 4 &&
           !text_decoder::StartsCharacter(static_cast<unsigned char>(m_pending[cut])))
        --cut;
    line(std::string_view(m_pending).substr(0, cut), false);
    m_pending.erase(0, cut);
}

void PlainText::Finish() {
    // A CR at the very end stays, since no LF came after it.
    if (!m_pending.empty()) line(m_pending, false);
    m_pending.clear();
}

std::string PlainText::Of(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    PlainText plain([&text](std::string_view utf8) { text.append(utf8); });
    plain.Feed(bytes);
    plain.Finish();
    return text;
}
