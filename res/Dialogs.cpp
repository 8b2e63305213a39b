/*
 * Describes the About box and the main dialog as constant tables, laid out like Win32 dialog
 * templates. Style shorthands go into the rows of two item arrays, and the templates at the end
 * join such an array to a title, size, font and window style. An item gives its left, top, width
 * and height in dialog units, counted from the dialog's top left corner.
 */
#include "res/Dialogs.h"

#include "res/Resource.h"
#include "res/Version.h"

namespace {

constexpr std::uint32_t kChildVisible = ws::kChild | ws::kVisible;
// kAutoHScroll lets a line run on past the box's right edge. The content box spells out its own
// styles, having many lines and a vertical scroll bar.
constexpr std::uint32_t kEditBox =
    kChildVisible | ws::kBorder | ws::kTabStop | es::kLeft | es::kAutoHScroll;
constexpr std::uint32_t kLabel = kChildVisible | ws::kGroup | ss::kLeft;
constexpr std::uint32_t kButton = kChildVisible | ws::kTabStop | bs::kPushButton;

// clang-format off
constexpr DialogItem kAboutBoxItems[] = {
    {-1, "", ControlClass::Static, "", 11, 17, 20, 20, kChildVisible | ss::kIcon, 0, IDR_MAINFRAME},
    {-1, "", ControlClass::Static, kAboutVersionLine, 40, 10, 119, 8, kLabel | ss::kNoPrefix},
    {-1, "", ControlClass::Static, "Local or on the web, it finds it.", 40, 25, 119, 8, kLabel},
    {IDOK, "IDOK", ControlClass::Button, "OK", 178, 7, 50, 16,
     kChildVisible | ws::kGroup | ws::kTabStop | bs::kDefPushButton},
};

// The content box takes the room a larger window gives, and gives up what a smaller one lacks;
// the name box widens, GO stays beside it, and the right-hand column keeps to the right edge.
constexpr DialogItem kAmbrikDialogItems[] = {
    {IDC_NAME, "IDC_NAME", ControlClass::Edit, "", 7, 7, 138, 14, kEditBox, 0, 0, Anchor::Widen},
    {IDC_CONTENT, "IDC_CONTENT", ControlClass::Edit, "", 7, 83, 426, 229,
     kChildVisible | ws::kBorder | ws::kVScroll | ws::kTabStop | es::kLeft | es::kMultiLine |
         es::kAutoVScroll | es::kAutoHScroll,
     ws::kExLeftScrollBar, 0, Anchor::Grow},
    {IDC_GO, "IDC_GO", ControlClass::Button, "GO", 146, 7, 32, 15, kButton, 0, 0,
     Anchor::FollowWidened},
    {-1, "", ControlClass::Button, "Infos", 333, 7, 186, 58, kChildVisible | bs::kGroupBox, 0, 0,
     Anchor::Right},
    {-1, "", ControlClass::Static, "Taille", 342, 23, 17, 8, kLabel, 0, 0, Anchor::Right},
    {IDC_SIZE, "IDC_SIZE", ControlClass::Edit, "", 409, 23, 69, 12, kEditBox, 0, 0, Anchor::Right},
    {IDC_FILENAME, "IDC_FILENAME", ControlClass::Edit, "", 409, 42, 70, 12, kEditBox, 0, 0,
     Anchor::Right},
    {-1, "", ControlClass::Static, "Nom du fichier", 341, 42, 49, 13, kLabel, 0, 0, Anchor::Right},
    {IDC_SHOW_CONTENT, "IDC_SHOW_CONTENT", ControlClass::Button, "Voir contenu", 433, 83, 76, 31,
     kButton, 0, 0, Anchor::Right},
    {IDC_LOCATION, "IDC_LOCATION", ControlClass::Edit, "", 93, 47, 62, 14, kEditBox},
    {-1, "", ControlClass::Static, "Location", 55, 47, 28, 8, kLabel},
};
// clang-format on

}  // namespace

// The width leaves an even margin: OK starts at 178 and is 50 wide, so it ends at 228, 7 short of
// 235. There is no kThickFrame to resize the box by, and its items name no anchor.
const DialogTemplate kAboutBoxTemplate = {
    IDD_ABOUTBOX,
    "About Ambrik",
    235,
    55,
    "MS Shell Dlg",
    8,
    0,
    false,
    ws::kPopup | ws::kCaption | ws::kSysMenu | ds::kModalFrame | ds::kSetFont | ds::kFixedSys,
    kAboutBoxItems,
};

// kThickFrame and kMaximizeBox let the window change size, which is what the items' anchors answer
// to. At this size the content box ends at 83 + 229 = 312, 7 above the bottom edge.
const DialogTemplate kAmbrikDialogTemplate = {
    IDD_AMBRIK_DIALOG,
    "Devoir 3, MVR3307 Fall 2004",
    557,
    319,
    "MS Shell Dlg",
    8,
    0,
    false,
    ws::kPopup | ws::kVisible | ws::kCaption | ws::kSysMenu | ws::kThickFrame | ws::kMaximizeBox |
        ds::kModalFrame | ds::kSetFont | ds::kFixedSys,
    kAmbrikDialogItems,
};
