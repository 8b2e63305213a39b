#pragma once

#include <cstdint>
#include <span>

// Window and control style bits, with the values a dialog template stores.
namespace ws {
constexpr std::uint32_t kPopup = 0x80000000;
constexpr std::uint32_t kChild = 0x40000000;
constexpr std::uint32_t kVisible = 0x10000000;
constexpr std::uint32_t kBorder = 0x00800000;
constexpr std::uint32_t kDlgFrame = 0x00400000;
constexpr std::uint32_t kCaption = kBorder | kDlgFrame;
constexpr std::uint32_t kVScroll = 0x00200000;
constexpr std::uint32_t kHScroll = 0x00100000;
constexpr std::uint32_t kSysMenu = 0x00080000;
constexpr std::uint32_t kThickFrame = 0x00040000;  // the window can be resized
// A window's maximise box shares its bit with a control's tab stop.
constexpr std::uint32_t kMaximizeBox = 0x00010000;
constexpr std::uint32_t kGroup = 0x00020000;
constexpr std::uint32_t kTabStop = 0x00010000;

constexpr std::uint32_t kExLeftScrollBar = 0x00004000;
}  // namespace ws

namespace ds {
constexpr std::uint32_t kFixedSys = 0x0008;
constexpr std::uint32_t kSetFont = 0x0040;
constexpr std::uint32_t kModalFrame = 0x0080;
}  // namespace ds

namespace es {
constexpr std::uint32_t kLeft = 0x0000;
constexpr std::uint32_t kMultiLine = 0x0004;
constexpr std::uint32_t kAutoVScroll = 0x0040;
constexpr std::uint32_t kAutoHScroll = 0x0080;
constexpr std::uint32_t kReadOnly = 0x0800;
constexpr std::uint32_t kWantReturn = 0x1000;
}  // namespace es

namespace bs {
constexpr std::uint32_t kPushButton = 0x0;
constexpr std::uint32_t kDefPushButton = 0x1;
constexpr std::uint32_t kGroupBox = 0x7;
constexpr std::uint32_t kTypeMask = 0xF;
}  // namespace bs

namespace ss {
constexpr std::uint32_t kLeft = 0x00;
constexpr std::uint32_t kIcon = 0x03;
constexpr std::uint32_t kTypeMask = 0x1F;
constexpr std::uint32_t kNoPrefix = 0x80;
}  // namespace ss

// The control numbers of the two standard commands.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// The window class a control item names; with its style word it gives the control's kind.
enum class ControlClass { Button, Edit, Static };

// How a control of a resizable dialog follows the client area when it is larger or smaller than
// the template's size.
enum class Anchor {
    None,          // keeps its place and size
    Right,         // moves with the right edge
    Grow,          // stretches with the right and the bottom edges
    Widen,         // stretches with the right edge, only past the template's width
    FollowWidened  // moves with the right edge, only past the template's width
};

// One control of a dialog template. Positions and sizes are in dialog units.
struct DialogItem {
    int id;            // -1 for none
    const char* name;  // the control's symbolic name, empty for none
    ControlClass windowClass;
    const char* text;  // the window text; empty for an icon
    int x, y, cx, cy;
    std::uint32_t style;
    std::uint32_t exStyle = 0;
    int iconId = 0;  // the icon resource of a static icon
    Anchor anchor = Anchor::None;
};

// A dialog template held as data: the window, its font and its controls in template order. The
// size is in dialog units; where the window stands is left to the window system. With a thick
// frame the size is where the window starts, and its controls follow their anchors.
struct DialogTemplate {
    int id;
    const char* caption;
    int cx, cy;
    const char* fontFace;
    int pointSize;
    int weight;
    bool italic;
    std::uint32_t style;
    std::span<const DialogItem> items;
};
