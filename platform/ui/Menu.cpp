#include "platform/ui/Menu.h"

#include <QAction>
#include <QMenu>
#include <string_view>

#include "platform/ui/NarrowText.h"

CMenu::CMenu(QWidget* parent, CommandHandler onCommand)
    : m_menu(std::make_unique<QMenu>(parent)), m_onCommand(std::move(onCommand)) {}

CMenu::~CMenu() = default;

bool CMenu::AppendMenu(unsigned flags, unsigned id, const char* text) {
    if ((flags & MF_SEPARATOR) != 0) {
        m_menu->addSeparator();
        return true;
    }
    if (text == nullptr) return false;
    QAction* action = m_menu->addAction(FromNarrow(std::string_view(text)));
    action->setData(id);
    QObject::connect(action, &QAction::triggered, m_menu.get(), [this, id] {
        if (m_onCommand) m_onCommand(id);
    });
    return true;
}
