/*
 * Sees drag and drop events ahead of the widgets they are sent to and turns a dropped address or
 * path into one narrow string for the handler. Drag steps and the drop itself go through
 * DroppedName, so what lets a drag in is the same test that decides the drop. Events that yield no
 * name return false and go on to the widget.
 */
#include "platform/ui/DropCatcher.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include "platform/qt/NarrowText.h"

namespace {

const char* const kUriListType = "text/uri-list";

// The first address of a text/uri-list, as it was written: lines starting with # are comments.
std::optional<QString> firstListedAddress(const QMimeData& data) {
    const QString list = QString::fromUtf8(data.data(QString::fromLatin1(kUriListType)));
    for (const QString& line : list.split(QLatin1Char('\n'))) {
        const QString address = line.trimmed();
        if (!address.isEmpty() && !address.startsWith(QLatin1Char('#'))) return address;
    }
    return std::nullopt;
}

QString localPathOr(const QString& address) {
    const QUrl url(address);
    return url.isLocalFile() ? url.toLocalFile() : address;
}

bool isName(const QString& text) {
    if (text.isEmpty() || text.contains(QLatin1Char('\n'))) return false;
    if (text.startsWith(QLatin1Char('/'))) return true;
    const QUrl url(text, QUrl::StrictMode);
    // A scheme alone is not enough: "mailto:a" is a valid URL with one, and only the test for
    // "://" turns it down.
    return url.isValid() && !url.scheme().isEmpty() && text.contains(QLatin1String("://"));
}

// Only the name is taken, never the data: a copy, where the source allows one.
void acceptAsCopy(QDropEvent* event) {
    if (event->possibleActions() & Qt::CopyAction) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->acceptProposedAction();
    }
}

}  // namespace

std::optional<QString> DroppedName(const QMimeData& data) {
    if (data.hasFormat(QString::fromLatin1(kUriListType))) {
        // A list holding nothing but comments and blank lines falls through to the plain text.
        if (std::optional<QString> address = firstListedAddress(data)) return localPathOr(*address);
    }
    if (data.hasText()) {
        const QString text = data.text().trimmed();
        if (isName(text)) return localPathOr(text);
    }
    return std::nullopt;
}

DropCatcher::DropCatcher(QWidget* window, Handler onDrop)
    : QObject(window), m_onDrop(std::move(onDrop)) {
    window->setAcceptDrops(true);
    window->installEventFilter(this);
    // A child that accepts drops gets them in place of the window, so the children need the filter
    // too. The controls must exist by now to be found.
    for (QWidget* widget : window->findChildren<QWidget*>()) widget->installEventFilter(this);
}

bool DropCatcher::eventFilter(QObject* /*watched*/, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Qt derives the enter and move events from QDropEvent, so one cast serves both.
            auto* drag = static_cast<QDropEvent*>(event);
            if (drag->mimeData() == nullptr || !DroppedName(*drag->mimeData())) return false;
            acceptAsCopy(drag);
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const std::optional<QString> name =
                drop->mimeData() != nullptr ? DroppedName(*drop->mimeData()) : std::nullopt;
            if (!name) return false;
            acceptAsCopy(drop);
            m_onDrop(ToNarrow(*name));
            return true;
        }
        default:
            return false;
    }
}
