#include "platform/ui/Edit.h"

#include <QLineEdit>
#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/file/HeldContent.h"
#include "platform/qt/NarrowText.h"
#include "platform/view/ContentView.h"

namespace {

// Bytes of a text that fit in limit without cutting a character; Qt's local code page is UTF-8.
std::size_t wholeCharacters(const std::string& text, std::size_t limit) {
    if (text.size() <= limit) return text.size();
    std::size_t n = limit;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return n;
}

}  // namespace

void CEdit::SetWindowText(const char* text) {
    const std::string_view narrow(text != nullptr ? text : "");
    if (auto* line = qobject_cast<QLineEdit*>(m_pWnd)) {
        line->setText(FromNarrow(narrow));
    } else if (auto* multi = qobject_cast<ContentView*>(m_pWnd)) {
        // The box shows the bytes as they are, each line as UTF-8 or byte by byte.
        multi->setContent(std::make_unique<HeldContent>(narrow));
    }
}

void CEdit::SetContent(std::unique_ptr<Content> content) {
    if (auto* multi = qobject_cast<ContentView*>(m_pWnd)) multi->setContent(std::move(content));
}

std::string CEdit::GetWindowText() const {
    QString text;
    if (auto* line = qobject_cast<QLineEdit*>(m_pWnd)) {
        text = line->text();
    } else if (auto* multi = qobject_cast<ContentView*>(m_pWnd)) {
        text = multi->toPlainText();
        text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    }
    return ToNarrow(text);
}

int CEdit::GetWindowText(char* buf, int maxCount) const {
    if (buf == nullptr || maxCount <= 0) return 0;
    const std::string text = GetWindowText();
    const std::size_t n = wholeCharacters(text, static_cast<std::size_t>(maxCount) - 1);
    std::memcpy(buf, text.data(), n);
    buf[n] = '\0';
    return static_cast<int>(n);
}
