#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <string>

class QMimeData;
class QWidget;

// The name a drop carries: from a list of addresses, the first one, a local file as its path
// and any other address as it was given; else a text of one line that is an address with a
// scheme or an absolute path. None for anything else, such as a word dragged from a box.
std::optional<QString> DroppedName(const QMimeData& data);

// Takes drops of names anywhere on a window, its controls included, ahead of their own
// handling, and hands each name on. Drops that carry no name are left to the controls.
class DropCatcher : public QObject {
public:
    using Handler = std::function<void(const std::string& name)>;

    // Watches window and the widgets in it when constructed; owned by window.
    DropCatcher(QWidget* window, Handler onDrop);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Handler m_onDrop;
};
