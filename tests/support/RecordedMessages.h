#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/MessageBox.h"

// Collects the messages the program shows instead of putting them on a screen, for as long as
// the object lives.
class RecordedMessages {
public:
    struct Message {
        std::string caption;
        std::string text;
    };

    RecordedMessages() {
        m_previous =
            SetMessagePresenter([this](const std::string& caption, const std::string& text) {
                messages.push_back({caption, text});
            });
    }
    RecordedMessages(const RecordedMessages&) = delete;
    RecordedMessages& operator=(const RecordedMessages&) = delete;
    ~RecordedMessages() { SetMessagePresenter(std::move(m_previous)); }

    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const Message& m : messages) texts.push_back(m.text);
        return texts;
    }

    std::vector<Message> messages;

private:
    MessagePresenter m_previous;
};
