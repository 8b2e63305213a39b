#include "platform/MessageBox.h"

#include <cstdio>
#include <utility>

#include "platform/AppName.h"

namespace {

MessagePresenter& currentPresenter() {
    static MessagePresenter presenter;
    return presenter;
}

}  // namespace

MessagePresenter SetMessagePresenter(MessagePresenter presenter) {
    return std::exchange(currentPresenter(), std::move(presenter));
}

void ShowMessageOnStandardError(const std::string& caption, const std::string& text) {
    // Written as data, never as a format string: the text may hold a typed name.
    std::fwrite(caption.data(), 1, caption.size(), stderr);
    std::fputs(": ", stderr);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
}

void AppMessageBox(const std::string& text) {
    const std::string caption = ApplicationName();
    if (const MessagePresenter& presenter = currentPresenter()) {
        presenter(caption, text);
    } else {
        ShowMessageOnStandardError(caption, text);
    }
}
