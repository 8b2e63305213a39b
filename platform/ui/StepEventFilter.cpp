/*
 * Installed on the application from construction to destruction, the filter sorts events by type:
 * it reports dialogs, turns Escape into a call and drops input to the step's window. Returning
 * true from eventFilter stops an event; whatever it doesn't recognise goes on to its receiver.
 */
#include "platform/ui/StepEventFilter.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QWidget>
#include <utility>

namespace {

// Paint, timer and close events are not listed, so they still reach the step's window.
bool isInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::Drop:
            return true;
        default:
            return false;
    }
}

bool isEscape(const QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) {
        return false;
    }
    const auto* key = static_cast<const QKeyEvent*>(event);
    return key->key() == Qt::Key_Escape &&
           (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// The window of a widget, or of an object such as a shortcut that belongs to one.
QWidget* windowOf(QObject* object) {
    for (; object != nullptr; object = object->parent()) {
        if (auto* widget = qobject_cast<QWidget*>(object)) return widget->window();
    }
    return nullptr;
}

}  // namespace

// All three calls must be set: they are invoked unchecked, and an empty std::function throws.
StepEventFilter::StepEventFilter(QWidget* window, Calls calls)
    : m_window(window), m_calls(std::move(calls)) {
    qApp->installEventFilter(this);
}

StepEventFilter::~StepEventFilter() { qApp->removeEventFilter(this); }

// The null test matters once the window is destroyed: m_window is then null too and would equal a
// null argument.
bool StepEventFilter::isStepWindow(const QWidget* window) const {
    return window != nullptr && (window == m_window || m_calls.isProgress(window));
}

bool StepEventFilter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Show || type == QEvent::Hide) {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (dialog != nullptr && !isStepWindow(dialog))
            m_calls.dialog(dialog, type == QEvent::Show);
        // Reported only, never stopped: the dialog still shows or hides.
        return false;
    }
    if (!isInput(type)) return false;
    QWidget* window = windowOf(watched);
    if (isEscape(event)) {
        if (type == QEvent::ShortcutOverride) {
            // Taken as a key, so that no window's own Escape shortcut runs before it is seen.
            event->accept();
            return true;
        }
        m_calls.escape();
        // Another window, a question the step asks, answers Escape as it always does.
        return isStepWindow(window);
    }
    // A child widget's input is dropped too, since windowOf gives its top-level window. The
    // progress window isn't matched here, so its cancel button still works.
    return window != nullptr && window == m_window;
}
