#pragma once

#include <functional>
#include <memory>

class QMenu;
class QWidget;

// Item flags of AppendMenu.
constexpr unsigned MF_STRING = 0x0000;
constexpr unsigned MF_SEPARATOR = 0x0800;

// A window's menu of commands. Choosing an item hands its command number to the menu's owner.
class CMenu {
public:
    using CommandHandler = std::function<void(unsigned command)>;

    CMenu(QWidget* parent, CommandHandler onCommand);
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;
    ~CMenu();

    // A separator (MF_SEPARATOR; id and text unused) or a text item (MF_STRING) with its
    // command number; "&" marks the mnemonic.
    bool AppendMenu(unsigned flags, unsigned id = 0, const char* text = nullptr);

    QMenu* GetQMenu() const { return m_menu.get(); }

private:
    std::unique_ptr<QMenu> m_menu;
    CommandHandler m_onCommand;
};
