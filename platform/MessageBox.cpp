#include "platform/MessageBox.h"

#include <cstdio>
#include <mutex>
#include <utility>

#include "platform/AppName.h"

namespace {

// The presenter is set on the window's thread and read by any thread that has something to say.
struct Presenter {
    std::mutex mutex;
    MessagePresenter present;
};

Presenter& currentPresenter() {
    static Presenter presenter;
    return presenter;
}

}  // namespace

MessagePresenter SetMessagePresenter(MessagePresenter presenter) {
    Presenter& current = currentPresenter();
    const std::lock_guard lock(current.mutex);
    return std::exchange(current.present, std::move(presenter));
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
    MessagePresenter presenter;
    {
        // A copy, called outside the lock: the message waits for the user.
        Presenter& current = currentPresenter();
        const std::lock_guard lock(current.mutex);
        presenter = current.present;
    }
    if (presenter) {
        presenter(caption, text);
    } else {
        ShowMessageOnStandardError(caption, text);
    }
}
