// Key events of the Windows console as PC keys: what ReadConsoleInputW reports for a key
// (virtual-key code, character, state of the modifier keys) becomes the character or
// extended key (PC_EXTENDED | scan code) that the PC keyboard gives for it. Plain code with
// the console's values spelled out here, so that every key is checked by a table on any
// build machine.
//
// A key that the PC keyboard does not have (F11, Ctrl+Up, Shift+Ctrl+F1, Alt+Enter) and the
// release of a key are dropped, never read as another key.
#pragma once

#include <cstdint>

// The fields of KEY_EVENT_RECORD that decide the key.
struct ConsoleKeyEvent {
  bool key_down = true;
  std::uint16_t virtual_key = 0;  // wVirtualKeyCode
  char16_t character = 0;         // uChar.UnicodeChar (0: none)
  std::uint32_t control_state = 0;  // dwControlKeyState
};

// dwControlKeyState bits.
namespace console_state {
inline constexpr std::uint32_t RIGHT_ALT = 0x0001;
inline constexpr std::uint32_t LEFT_ALT = 0x0002;
inline constexpr std::uint32_t RIGHT_CTRL = 0x0004;
inline constexpr std::uint32_t LEFT_CTRL = 0x0008;
inline constexpr std::uint32_t SHIFT = 0x0010;
inline constexpr std::uint32_t NUM_LOCK = 0x0020;
inline constexpr std::uint32_t ENHANCED = 0x0100;
}  // namespace console_state

// Virtual-key codes the mapping looks at.
namespace console_vk {
inline constexpr std::uint16_t BACK = 0x08;
inline constexpr std::uint16_t TAB = 0x09;
inline constexpr std::uint16_t RETURN = 0x0D;
inline constexpr std::uint16_t SHIFT = 0x10;
inline constexpr std::uint16_t CONTROL = 0x11;
inline constexpr std::uint16_t MENU = 0x12;  // Alt
inline constexpr std::uint16_t ESCAPE = 0x1B;
inline constexpr std::uint16_t SPACE = 0x20;
inline constexpr std::uint16_t PRIOR = 0x21;  // PgUp
inline constexpr std::uint16_t NEXT = 0x22;   // PgDn
inline constexpr std::uint16_t END = 0x23;
inline constexpr std::uint16_t HOME = 0x24;
inline constexpr std::uint16_t LEFT = 0x25;
inline constexpr std::uint16_t UP = 0x26;
inline constexpr std::uint16_t RIGHT = 0x27;
inline constexpr std::uint16_t DOWN = 0x28;
inline constexpr std::uint16_t INSERT = 0x2D;
inline constexpr std::uint16_t DELETE_KEY = 0x2E;
inline constexpr std::uint16_t KEY_0 = 0x30;
inline constexpr std::uint16_t KEY_A = 0x41;
inline constexpr std::uint16_t F1 = 0x70;
inline constexpr std::uint16_t F10 = 0x79;
inline constexpr std::uint16_t F12 = 0x7B;
}  // namespace console_vk

// The PC key of a console key event, or -1 when it gives none.
int console_key(const ConsoleKeyEvent& event);
