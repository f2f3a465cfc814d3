// Characters and scan codes of the PC keyboard, as get_char delivers them (an extended key
// is a zero followed by its scan code). Kept apart from the key codes of keyboard.h so that a
// back end can use them beside headers with their own KEY_ names.
#pragma once

inline constexpr int CH_CTRL_C = 3;   // also what a wait for a key gets when the program took a Ctrl+C
inline constexpr int CH_CTRL_E = 5;
inline constexpr int CH_BACKSPACE = 8;
inline constexpr int CH_TAB = 9;
inline constexpr int CH_CTRL_ENTER = 10;
inline constexpr int CH_CTRL_L = 12;  // the terminal back end repaints the screen; no program sees it
inline constexpr int CH_ENTER = 13;
inline constexpr int CH_CTRL_O = 15;
inline constexpr int CH_CTRL_X = 24;
inline constexpr int CH_CTRL_Z = 26;
inline constexpr int CH_ESC = 27;
inline constexpr int CH_CTRL_BACKSPACE = 127;

inline constexpr int SCAN_NUL = 3;         // Ctrl+@ (Ctrl+Space on a terminal): 0 then 3
inline constexpr int SCAN_SHIFT_TAB = 15;
inline constexpr int SCAN_ALT_Q = 16;      // Alt+Q to Alt+]: 16 to 27
inline constexpr int SCAN_ALT_A = 30;      // Alt+A to Alt+`: 30 to 41
inline constexpr int SCAN_ALT_BACKSLASH = 43;
inline constexpr int SCAN_ALT_Z = 44;      // Alt+Z to Alt+/: 44 to 53
inline constexpr int SCAN_F1 = 59;         // F1 to F10: 59 to 68
inline constexpr int SCAN_HOME = 71;
inline constexpr int SCAN_UP = 72;
inline constexpr int SCAN_PGUP = 73;
inline constexpr int SCAN_LEFT = 75;
inline constexpr int SCAN_RIGHT = 77;
inline constexpr int SCAN_END = 79;
inline constexpr int SCAN_DOWN = 80;
inline constexpr int SCAN_PGDN = 81;
inline constexpr int SCAN_INS = 82;
inline constexpr int SCAN_DEL = 83;
inline constexpr int SCAN_SHIFT_F1 = 84;   // Shift+F1 to Shift+F10: 84 to 93
inline constexpr int SCAN_CTRL_F1 = 94;    // Ctrl+F1 to Ctrl+F10: 94 to 103
inline constexpr int SCAN_ALT_F1 = 104;    // Alt+F1 to Alt+F10: 104 to 113
inline constexpr int SCAN_CTRL_PRTSC = 114;
inline constexpr int SCAN_CTRL_LEFT = 115;
inline constexpr int SCAN_CTRL_RIGHT = 116;
inline constexpr int SCAN_CTRL_END = 117;
inline constexpr int SCAN_CTRL_PGDN = 118;
inline constexpr int SCAN_CTRL_HOME = 119;
inline constexpr int SCAN_ALT_1 = 120;     // Alt+1 to Alt+=: 120 to 131
inline constexpr int SCAN_CTRL_PGUP = 132;
