#pragma once

#include <QApplication>

// The Qt application the program runs on. A failure that one of our widgets stopped at its own
// event entry (AtHandlerEdge) comes here and is handed to the application object's
// ProcessWndProcException, so that the person is told and the program goes on. A failure that
// got past every edge is stopped at notify as a last resort: by then it has crossed Qt's frames.
class GuardedApplication : public QApplication {
public:
    GuardedApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

protected:
    bool event(QEvent* event) override;
};
