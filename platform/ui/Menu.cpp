/*
 * Fills a Qt menu owned by the window and routes each chosen item's number to the handler. The
 * QPointer turns null when Qt deletes the menu, which the methods check or pass on.
 */
#include "platform/ui/Menu.h"

#include <QAction>
#include <QMenu>
#include <string_view>
#include <utility>

#include "platform/qt/NarrowText.h"

CMenu::CMenu(QWidget* parent, CommandHandler onCommand)
    : m_menu(new QMenu(parent)), m_onCommand(std::move(onCommand)) {}

// Leaves the Qt menu to its parent.
CMenu::~CMenu() = default;

bool CMenu::AppendMenu(unsigned flags, unsigned id, const char* text) {
    if (m_menu.isNull()) return false;
    if ((flags & MF_SEPARATOR) != 0) {
        m_menu->addSeparator();
        return true;
    }
    if (text == nullptr) return false;
    QAction* action = m_menu->addAction(FromNarrow(std::string_view(text)));
    action->setData(id);
    // The item holds its own copy of the handler: the Qt menu may outlive this object.
    QObject::connect(action, &QAction::triggered, m_menu.data(), [onCommand = m_onCommand, id] {
        // Calling an empty std::function would throw.
        if (onCommand) onCommand(id);
    });
    return true;
}

QMenu* CMenu::GetQMenu() const { return m_menu.data(); }
