#pragma once

#include <QPointer>
#include <functional>

class QMenu;
class QWidget;

// Item flags of AppendMenu.
constexpr unsigned MF_STRING = 0x0000;
constexpr unsigned MF_SEPARATOR = 0x0800;

// A window's menu of commands. Choosing an item hands its command number to the menu's owner.
// The Qt menu belongs to the window, as its child: it pops up as the window's own transient
// popup, and it goes with the window, so no item can reach a window that is gone.
class CMenu {
public:
    using CommandHandler = std::function<void(unsigned command)>;

    // parent, the window, owns the Qt menu; it must not be null.
    CMenu(QWidget* parent, CommandHandler onCommand);
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;
    ~CMenu();

    // A separator (MF_SEPARATOR; id and text unused) or a text item (MF_STRING) with its
    // command number; "&" marks the mnemonic. False once the window is gone.
    bool AppendMenu(unsigned flags, unsigned id = 0, const char* text = nullptr);

    // The Qt menu, or null once its window is gone.
    QMenu* GetQMenu() const;

private:
    QPointer<QMenu> m_menu;
    CommandHandler m_onCommand;
};
