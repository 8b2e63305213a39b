#include "platform/ui/PathCompleter.h"

#include <QCompleter>
#include <QFileSystemModel>
#include <QLineEdit>

void CompleteLocalPaths(QLineEdit* edit) {
    // The completer is owned by the edit box, the model by the completer. The model gathers
    // each folder's entries on a thread of its own.
    auto* completer = new QCompleter(edit);
    auto* model = new QFileSystemModel(completer);
    model->setRootPath(QString());
    completer->setModel(model);
    edit->setCompleter(completer);
}
