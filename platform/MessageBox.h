#pragma once

#include <functional>
#include <string>

// Shows one message to the user and returns when it was acknowledged.
using MessagePresenter = std::function<void(const std::string& caption, const std::string& text)>;

// Installs the presenter that AppMessageBox hands its messages to; returns the previous one.
// Without a presenter, messages go to standard error, one line each.
MessagePresenter SetMessagePresenter(MessagePresenter presenter);

// The presenter of last resort: writes "caption: text" as one line to standard error.
void ShowMessageOnStandardError(const std::string& caption, const std::string& text);

// The application's message box: OK, exclamation icon, the application name as caption,
// the main window as owner. Every message of the program goes through here.
void AppMessageBox(const std::string& text);
