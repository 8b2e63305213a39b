#pragma once

#include <memory>
#include <string>

#include "platform/text/Content.h"

class QWidget;

// An edit control of a dialog, bound to its window by the dialog's data exchange. Texts are
// narrow and NUL-terminated as they cross.
class CEdit {
public:
    CEdit() = default;
    CEdit(const CEdit&) = delete;
    CEdit& operator=(const CEdit&) = delete;

    void Attach(QWidget* window) { m_pWnd = window; }
    QWidget* GetWindow() const { return m_pWnd; }

    // The whole text, up to text's first NUL.
    void SetWindowText(const char* text);

    // Shows content in a multi-line box, in place of its text; a one-line box ignores it.
    void SetContent(std::unique_ptr<Content> content);

    // Copies at most maxCount - 1 bytes of the text and a terminator into buf; returns the bytes
    // copied, without the terminator. A character is never cut in two. Line breaks of a
    // multi-line box read as CR LF.
    int GetWindowText(char* buf, int maxCount) const;

    // The whole text, as GetWindowText gives it.
    std::string GetWindowText() const;

private:
    QWidget* m_pWnd = nullptr;  // owned by the dialog
};
