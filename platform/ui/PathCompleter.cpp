#include "platform/ui/PathCompleter.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCompleter>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>

namespace {

// A press on a button outside the open list of names closes the list and clicks the button.
// Alone, the completer swallows that press and Qt the release after it, so the first click on
// GO only closed the list.
class ClickThroughList : public QObject {
public:
    ClickThroughList(QAbstractItemView* list, QLineEdit* edit) : QObject(list), m_edit(edit) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonPress || m_edit == nullptr) return false;
        const auto* press = static_cast<const QMouseEvent*>(event);
        if (press->button() != Qt::LeftButton) return false;
        auto* list = static_cast<QWidget*>(watched);
        const QPoint global = press->globalPosition().toPoint();
        if (list->rect().contains(list->mapFromGlobal(global))) return false;
        QWidget* window = m_edit->window();
        auto* button =
            qobject_cast<QAbstractButton*>(window->childAt(window->mapFromGlobal(global)));
        if (button == nullptr || !button->isEnabled()) return false;
        list->setAttribute(Qt::WA_NoMouseReplay);
        list->hide();
        // Clicked once the press has been handled: the button's command may run a step.
        QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
        return true;
    }

private:
    QPointer<QLineEdit> m_edit;
};

}  // namespace

void CompleteLocalPaths(QLineEdit* edit) {
    // The completer is owned by the edit box, the model by the completer. The model gathers
    // each folder's entries on a thread of its own.
    auto* completer = new QCompleter(edit);
    auto* model = new QFileSystemModel(completer);
    model->setRootPath(QString());
    completer->setModel(model);
    edit->setCompleter(completer);
    // Installed after the completer's own filter, so it sees a press first.
    QAbstractItemView* list = completer->popup();
    list->installEventFilter(new ClickThroughList(list, edit));
}
