#pragma once

#include <QApplication>

// The Qt application the program runs on: an exception that would leave an event handler (a
// key, a click, a paint) stops at this edge and is handed to the application object's
// ProcessWndProcException, so that the person is told and the program goes on.
class GuardedApplication : public QApplication {
public:
    GuardedApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};
