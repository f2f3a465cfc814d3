// Terminal back end on ncursesw. Cells are code page 437 characters with PC attributes; they
// are shown as Unicode glyphs in colour pairs (16 foreground x 8 background where the
// terminal has the colours and pairs, else 8 x 8 with bright foregrounds through bold), or by
// the monochrome rule when the terminal has no colour. Keys are turned into the PC's
// character and scan-code sequence.
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include "screen/backend/terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "screen/cp437.h"
#include "screen/pc_keys.h"
#include "screen/window.h"

// ncurses names its key codes KEY_*; the PC key codes of the window layer are not used here.

namespace {

constexpr int GRID_ROWS = 25;
constexpr int GRID_COLS = 80;
constexpr int ESC_DELAY_MS = 25;  // an Esc alone is reported after this long

int ext(int scan) { return PC_EXTENDED | scan; }

// Key sequences of xterm-compatible terminals (xterm, tmux, screen, the Linux console), each
// defined explicitly so that a terminal description without them (Ctrl+arrows on screen and
// linux, modified function keys) still delivers them.
struct Sequence {
  std::string text;
  int pc_key;
};

const std::vector<Sequence>& sequences() {
  static const std::vector<Sequence> table = [] {
    std::vector<Sequence> t;
    auto add = [&t](const char* s, int key) { t.push_back({s, key}); };
    // F1-F4: SS3 form, CSI form and the Linux console's; F5-F10 in CSI n ~ form.
    static const char* const f14_ss3[] = {"\033OP", "\033OQ", "\033OR", "\033OS"};
    static const char* const f14_csi[] = {"\033[11~", "\033[12~", "\033[13~", "\033[14~"};
    static const char* const f15_linux[] = {"\033[[A", "\033[[B", "\033[[C", "\033[[D", "\033[[E"};
    static const int f_num[] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21};
    static const char f14_final[] = {'P', 'Q', 'R', 'S'};
    for (int i = 0; i < 4; ++i) {
      add(f14_ss3[i], ext(SCAN_F1 + i));
      add(f14_csi[i], ext(SCAN_F1 + i));
    }
    for (int i = 0; i < 5; ++i) add(f15_linux[i], ext(SCAN_F1 + i));
    auto gen = [&t](std::string s, int key) { t.push_back({std::move(s), key}); };
    for (int i = 4; i < 10; ++i) gen("\033[" + std::to_string(f_num[i]) + "~", ext(SCAN_F1 + i));
    const struct {
      int modifier, first_scan;
    } mods[] = {{2, SCAN_SHIFT_F1}, {5, SCAN_CTRL_F1}};
    for (const auto& m : mods) {
      const std::string mod = std::to_string(m.modifier);
      for (int i = 0; i < 10; ++i) {
        const int key = ext(m.first_scan + i);
        if (i < 4) {
          gen(std::string("\033[1;") + mod + f14_final[i], key);
          gen(std::string("\033O") + mod + f14_final[i], key);
          gen(std::string("\033O1;") + mod + f14_final[i], key);
        }
        gen("\033[" + std::to_string(f_num[i]) + ";" + mod + "~", key);
      }
    }
    const struct {
      char final;
      int scan, ctrl_scan;
    } arrows[] = {{'A', SCAN_UP, 0}, {'B', SCAN_DOWN, 0}, {'C', SCAN_RIGHT, SCAN_CTRL_RIGHT},
                  {'D', SCAN_LEFT, SCAN_CTRL_LEFT}};
    for (const auto& a : arrows) {
      gen(std::string("\033[") + a.final, ext(a.scan));
      gen(std::string("\033O") + a.final, ext(a.scan));
      // Ctrl+Up and Ctrl+Down have no PC code of their own here: they act as Up and Down.
      const int ctrl = a.ctrl_scan != 0 ? ext(a.ctrl_scan) : ext(a.scan);
      gen(std::string("\033[1;5") + a.final, ctrl);
      gen(std::string("\033O5") + a.final, ctrl);
      gen(std::string("\033[5") + a.final, ctrl);
    }
    add("\033Od", ext(SCAN_CTRL_LEFT));  // rxvt
    add("\033Oc", ext(SCAN_CTRL_RIGHT));
    for (const char* s : {"\033[H", "\033OH", "\033[1~", "\033[7~"}) add(s, ext(SCAN_HOME));
    for (const char* s : {"\033[F", "\033OF", "\033[4~", "\033[8~"}) add(s, ext(SCAN_END));
    for (const char* s : {"\033[1;5F", "\033[4;5~", "\033[8;5~", "\033[8^"}) add(s, ext(SCAN_CTRL_END));
    add("\033[5~", ext(SCAN_PGUP));
    add("\033[6~", ext(SCAN_PGDN));
    add("\033[2~", ext(SCAN_INS));
    add("\033[3~", ext(SCAN_DEL));
    add("\033[Z", ext(SCAN_SHIFT_TAB));
    // Alt+key arrives as Esc and the key: the PC's Alt scan code (so Alt+X acts as '-' and
    // Alt+] as Esc, as on the PC, instead of an Esc followed by a letter).
    static const char alt_row1[] = "qwertyuiop[]";  // scan codes 16 to 27
    static const char alt_row2[] = "asdfghjkl;'`";  // 30 to 41
    static const char alt_row3[] = "zxcvbnm,./";    // 44 to 53
    // Esc [ and Esc O begin the terminal's own sequences, so Alt+[ and Alt+Shift+O stay
    // an Esc followed by the character.
    auto alt = [&gen](const char* keys, int first_scan) {
      for (int i = 0; keys[i] != '\0'; ++i) {
        if (keys[i] != '[') gen(std::string("\033") + keys[i], ext(first_scan + i));
        if (keys[i] >= 'a' && keys[i] <= 'z' && keys[i] != 'o')
          gen(std::string("\033") + static_cast<char>(keys[i] - 'a' + 'A'), ext(first_scan + i));
      }
    };
    alt(alt_row1, 16);
    alt(alt_row2, 30);
    alt(alt_row3, 44);
    gen("\033\\", ext(43));
    static const char alt_digits[] = "1234567890-=";  // 120 to 131
    alt(alt_digits, 120);
    return t;
  }();
  return table;
}

// ncurses codes given to our own sequences: one above the library's own range per entry.
constexpr int OWN_KEY_BASE = KEY_MAX + 1;

int pc_key_for_curses_code(int code) {
  const auto& seq = sequences();
  if (code >= OWN_KEY_BASE && code < OWN_KEY_BASE + static_cast<int>(seq.size()))
    return seq[static_cast<std::size_t>(code - OWN_KEY_BASE)].pc_key;
  if (code >= KEY_F(1) && code <= KEY_F(10)) return ext(SCAN_F1 + (code - KEY_F(1)));
  if (code >= KEY_F(13) && code <= KEY_F(22)) return ext(SCAN_SHIFT_F1 + (code - KEY_F(13)));
  if (code >= KEY_F(25) && code <= KEY_F(34)) return ext(SCAN_CTRL_F1 + (code - KEY_F(25)));
  switch (code) {
    case KEY_UP: return ext(SCAN_UP);
    case KEY_DOWN: return ext(SCAN_DOWN);
    case KEY_LEFT: return ext(SCAN_LEFT);
    case KEY_RIGHT: return ext(SCAN_RIGHT);
    case KEY_HOME: case KEY_A1: return ext(SCAN_HOME);
    case KEY_END: case KEY_C1: return ext(SCAN_END);
    case KEY_PPAGE: case KEY_A3: return ext(SCAN_PGUP);
    case KEY_NPAGE: case KEY_C3: return ext(SCAN_PGDN);
    case KEY_IC: return ext(SCAN_INS);
    case KEY_DC: return ext(SCAN_DEL);
    case KEY_BTAB: return ext(SCAN_SHIFT_TAB);
    case KEY_BACKSPACE: return CH_BACKSPACE;
    case KEY_ENTER: return CH_ENTER;
    default: return -1;
  }
}

// PC colour number (blue = 1, green = 2, red = 4) to the curses one (red = 1, blue = 4).
constexpr std::array<short, 8> PC_TO_CURSES = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                               COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

enum class ColourScheme { none, eight, sixteen };

// Everything the signal handlers need, prepared before they can run.
struct RestoreState {
  std::atomic<bool> active{false};
  termios saved{};
  bool have_saved = false;
  char sequence[256] = {};  // leaves the alternate screen, shows the cursor, resets colours
  std::size_t sequence_len = 0;
};
RestoreState restore_state;

void restore_terminal_now() {
  if (!restore_state.active.exchange(false)) return;
  if (restore_state.sequence_len > 0) {
    ssize_t ignored = ::write(STDOUT_FILENO, restore_state.sequence, restore_state.sequence_len);
    (void)ignored;
  }
  if (restore_state.have_saved) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &restore_state.saved);
}

const int HANDLED_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
// Dispositions found before the screen started, put back when it stops.
struct sigaction previous_actions[sizeof HANDLED_SIGNALS / sizeof HANDLED_SIGNALS[0]];

void save_signal_dispositions() {
  for (std::size_t i = 0; i < std::size(HANDLED_SIGNALS); ++i)
    ::sigaction(HANDLED_SIGNALS[i], nullptr, &previous_actions[i]);
}

// A Ctrl+C that the program's own handler took while the program waits for a key ends the
// wait with the key Ctrl+C, so the program gets to look at what its handler noted. One that
// comes while the program works is not turned into a key.
volatile std::sig_atomic_t waiting_for_key = 0;
volatile std::sig_atomic_t interrupt_pending = 0;

void on_signal(int sig) {
  if (sig == SIGINT || sig == SIGTERM || sig == SIGHUP) {
    if (InterruptHandler h = sig == SIGINT ? ui_interrupt_handler() : ui_termination_handler()) {
      h(sig);
      if (waiting_for_key) interrupt_pending = 1;
      return;
    }
  }
  const int saved_errno = errno;
  restore_terminal_now();
  errno = saved_errno;
  // End the way the signal would have ended the program.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  ::raise(sig);
}

void install_signal_handlers() {
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a read in progress sees the interruption
  for (std::size_t i = 0; i < std::size(HANDLED_SIGNALS); ++i) {
    // A signal the program was started to ignore (nohup, a background job) stays ignored.
    if (previous_actions[i].sa_handler == SIG_IGN) continue;
    ::sigaction(HANDLED_SIGNALS[i], &sa, nullptr);
  }
}

void remove_signal_handlers() {
  for (std::size_t i = 0; i < std::size(HANDLED_SIGNALS); ++i)
    ::sigaction(HANDLED_SIGNALS[i], &previous_actions[i], nullptr);
  // A program's own Ctrl+C handler outlasts the screen.
  if (InterruptHandler h = ui_interrupt_handler()) ui_set_interrupt_handler(h);
  if (InterruptHandler h = ui_termination_handler()) ui_set_termination_handler(h);
}

void append_cap(std::string& out, const char* name) {
  char* cap = tigetstr(name);
  if (cap != nullptr && cap != reinterpret_cast<char*>(-1)) out += cap;
}

class TerminalDisplay final : public ScreenBackend {
 public:
  bool start(StartupDisplay& found) override;
  void stop() override;
  void set_mode(int /*mode*/) override {}
  void select_page(int /*page*/) override {}
  void present(std::span<const std::uint8_t> cells, int rows, int cols, int cursor_row,
               int cursor_col) override;
  void set_cursor(int row, int col) override;
  void set_cursor_shape(int start_line, int end_line) override;
  int read_key() override;
  void beep() override;

  void end_at_exit();
  std::string description() const;

 private:
  void put_cell(int r, int c, std::uint8_t ch, std::uint8_t attr);
  void show_cursor();
  bool fits() const { return LINES >= GRID_ROWS && COLS >= GRID_COLS; }
  void show_too_small();
  void redraw_all();

  SCREEN* term_ = nullptr;
  bool running_ = false;
  bool utf8_ = true;
  bool ascii_note_ = false;
  bool at_exit_registered_ = false;
  ColourScheme scheme_ = ColourScheme::none;
  std::array<std::uint8_t, GRID_ROWS * GRID_COLS * 2> shown_{};  // what the terminal has
  std::array<std::uint8_t, GRID_ROWS * GRID_COLS * 2> wanted_{};  // what it should have
  bool shown_valid_ = false;
  int grid_cols_ = GRID_COLS;
  int cursor_row_ = 0, cursor_col_ = 0;
  int cursor_start_ = 6, cursor_end_ = 7;
  std::string cursor_block_, cursor_underline_, cursor_reset_;
  int input_errors_ = 0;
  int sent_shape_ = -1;  // cursor shape last sent: 1 underline, 2 block
};

TerminalDisplay the_terminal;

void at_exit_restore() { the_terminal.end_at_exit(); }

bool choose_locale(bool& utf8) {
  std::setlocale(LC_CTYPE, "");  // only the character set: numbers keep their C format
  const char* codeset = nl_langinfo(CODESET);
  if (codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0) {
    utf8 = true;
    return true;
  }
  const char* name = std::setlocale(LC_CTYPE, nullptr);
  const bool plain = name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0;
  if (plain && (std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr || std::setlocale(LC_CTYPE, "C.utf8") != nullptr)) {
    utf8 = true;
    return true;
  }
  std::setlocale(LC_CTYPE, "");
  utf8 = false;
  return false;
}

// The glyph of a cell when the locale cannot show code page 437.
wchar_t ascii_glyph(std::uint8_t ch) {
  if (ch >= 0x20 && ch < 0x7F) return ch;
  switch (ch) {
    case 0xC4: case 0xCD: return '-';
    case 0xB3: case 0xBA: return '|';
    case 0x07: return '*';
    case 0x1E: return '^';
    case 0x1F: return 'v';
    case 0x10: return '>';
    case 0x11: return '<';
    case 0x00: case 0xFF: return ' ';
    case 0xB0: case 0xB1: case 0xB2: case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF: return '#';
    default: break;
  }
  if (ch >= 0xB3 && ch <= 0xDA) return '+';
  return '?';
}

bool TerminalDisplay::start(StartupDisplay& found) {
  if (running_) return false;
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    std::fputs("The screen needs a terminal: standard input and output must both be a terminal.\n", stderr);
    return false;
  }
  const bool locale_ok = choose_locale(utf8_);
  ascii_note_ = !locale_ok;
  restore_state.have_saved = ::tcgetattr(STDIN_FILENO, &restore_state.saved) == 0;

  save_signal_dispositions();
  term_ = newterm(nullptr, stdout, stdin);
  if (term_ == nullptr) {
    const char* t = std::getenv("TERM");
    std::fprintf(stderr, "The screen cannot be used: terminal type \"%s\" is not known.\n",
                 t != nullptr ? t : "");
    return false;
  }
  set_term(term_);
  set_escdelay(ESC_DELAY_MS);
  cbreak();  // Ctrl+C still interrupts; every other key is read at once
  noecho();
  nonl();    // Enter arrives as 13
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  leaveok(stdscr, FALSE);
  // Ctrl+S, Ctrl+Q, Ctrl+O and Ctrl+V are keys here, not flow control or line editing, and
  // Ctrl+Z does not suspend the program (a suspended programming run would lose the radio).
  termios t {};
  if (::tcgetattr(STDIN_FILENO, &t) == 0) {
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
    t.c_lflag &= ~static_cast<tcflag_t>(IEXTEN);
    t.c_cc[VSUSP] = _POSIX_VDISABLE;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &t);
    def_prog_mode();
  }
  use_extended_names(TRUE);
  const auto& seq = sequences();
  for (std::size_t i = 0; i < seq.size(); ++i) {
    define_key(seq[i].text.c_str(), 0);  // drop the description's own binding of it
    define_key(seq[i].text.c_str(), OWN_KEY_BASE + static_cast<int>(i));
  }

  scheme_ = ColourScheme::none;
  if (has_colors() && start_color() == OK) {
    if (COLORS >= 16 && COLOR_PAIRS >= 1 + 16 * 8) {
      scheme_ = ColourScheme::sixteen;
      for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 16; ++fg)
          init_pair(static_cast<short>(1 + bg * 16 + fg),
                    static_cast<short>(PC_TO_CURSES[static_cast<std::size_t>(fg & 7)] + (fg & 8)),
                    PC_TO_CURSES[static_cast<std::size_t>(bg)]);
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
      // 64 pairs, pair 0 (the default colours) made black on black.
      scheme_ = ColourScheme::eight;
      assume_default_colors(COLOR_BLACK, COLOR_BLACK);
      for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 8; ++fg)
          if (bg * 8 + fg != 0)
            init_pair(static_cast<short>(bg * 8 + fg), PC_TO_CURSES[static_cast<std::size_t>(fg)],
                      PC_TO_CURSES[static_cast<std::size_t>(bg)]);
    }
  }

  // Cursor shapes where the terminal can set them (DECSCUSR).
  cursor_block_.clear();
  cursor_underline_.clear();
  cursor_reset_.clear();
  char* ss = tigetstr("Ss");
  if (ss != nullptr && ss != reinterpret_cast<char*>(-1)) {
    cursor_block_ = tiparm(ss, 2);
    cursor_underline_ = tiparm(ss, 4);
    char* se = tigetstr("Se");
    if (se != nullptr && se != reinterpret_cast<char*>(-1)) cursor_reset_ = se;
  }

  // What a signal handler writes to give the terminal back.
  std::string restore;
  append_cap(restore, "sgr0");
  append_cap(restore, "cnorm");
  restore += cursor_reset_;
  append_cap(restore, "rmkx");
  append_cap(restore, "rmcup");
  restore_state.sequence_len = std::min(restore.size(), sizeof restore_state.sequence);
  std::memcpy(restore_state.sequence, restore.data(), restore_state.sequence_len);
  restore_state.active = true;
  install_signal_handlers();
  if (!at_exit_registered_) {
    std::atexit(at_exit_restore);
    at_exit_registered_ = true;
  }

  // The terminal's own contents cannot be read back; the alternate screen keeps them, and
  // the screen starts out blank.
  found.mode = scheme_ == ColourScheme::none ? MONO_MODE : 3;
  found.page = 0;
  found.cursor_row = 0;
  found.cursor_col = 0;
  found.cursor_start = 6;
  found.cursor_end = 7;
  for (std::size_t i = 0; i < found.cells.size(); i += 2) {
    found.cells[i] = ' ';
    found.cells[i + 1] = 0x07;
  }
  running_ = true;
  sent_shape_ = -1;
  shown_valid_ = false;
  input_errors_ = 0;
  erase();
  refresh();
  return true;
}

void TerminalDisplay::stop() {
  if (!running_) return;
  running_ = false;
  remove_signal_handlers();
  if (!cursor_reset_.empty()) putp(cursor_reset_.c_str());
  curs_set(1);
  endwin();
  delscreen(term_);
  term_ = nullptr;
  restore_state.active = false;
  if (restore_state.have_saved) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &restore_state.saved);
  if (ascii_note_)
    std::fputs("Note: the locale's character set cannot show line-drawing characters; they were "
               "drawn with + - |. Use a UTF-8 locale (for example LANG=C.UTF-8).\n",
               stderr);
}

void TerminalDisplay::end_at_exit() {
  // A program that ends without shutting the screen down still gets its terminal back.
  if (running_) {
    running_ = false;
    endwin();
    restore_state.active = false;
    if (restore_state.have_saved) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &restore_state.saved);
  }
}

void TerminalDisplay::put_cell(int r, int c, std::uint8_t ch, std::uint8_t attr) {
  const int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
  const bool blink = (attr & 0x80) != 0;
  attr_t a = A_NORMAL;
  short pair = 0;
  bool blank = false;
  switch (scheme_) {
    case ColourScheme::sixteen:
      pair = static_cast<short>(1 + bg * 16 + fg);
      break;
    case ColourScheme::eight:
      pair = static_cast<short>(bg * 8 + (fg & 7));
      if (fg & 8) a |= A_BOLD;  // bright foregrounds through bold
      break;
    case ColourScheme::none:
      // Monochrome display: a background means reverse video, foreground 1 underline,
      // bit 3 bright, and nothing on nothing is invisible.
      if ((attr & 0x77) == 0) blank = true;
      if (bg != 0) a |= A_REVERSE;
      if ((fg & 7) == 1 && bg == 0) a |= A_UNDERLINE;
      if (fg & 8) a |= A_BOLD;
      break;
  }
  if (blink) a |= A_BLINK;
  wchar_t wc[2] = {L' ', L'\0'};
  if (!blank) wc[0] = utf8_ ? static_cast<wchar_t>(cp437_to_unicode(ch)) : ascii_glyph(ch);
  cchar_t cell;
  setcchar(&cell, wc, a, pair, nullptr);
  mvadd_wch(r, c, &cell);
}

void TerminalDisplay::show_cursor() {
  const bool hidden = (cursor_start_ & 0x20) != 0 || cursor_row_ < 0 || cursor_row_ >= GRID_ROWS ||
                      cursor_col_ < 0 || cursor_col_ >= grid_cols_ || !fits();
  if (hidden) {
    curs_set(0);
    return;
  }
  move(cursor_row_, cursor_col_);
  const bool block = cursor_start_ <= 3;
  if (block ? !cursor_block_.empty() : !cursor_underline_.empty()) {
    curs_set(1);
  } else {
    curs_set(block ? 2 : 1);
  }
}

void TerminalDisplay::show_too_small() {
  erase();
  attrset(scheme_ == ColourScheme::none ? A_NORMAL : COLOR_PAIR(scheme_ == ColourScheme::sixteen ? 1 + 7 : 7));
  char line[160];
  std::snprintf(line, sizeof line, "This screen needs a terminal of at least %d x %d; this one is %d x %d.",
                GRID_COLS, GRID_ROWS, COLS, LINES);
  mvaddnstr(0, 0, line, COLS);
  mvaddnstr(1, 0, "Please enlarge the window.", COLS);
  attrset(A_NORMAL);
  curs_set(0);
  refresh();
  shown_valid_ = false;
}

void TerminalDisplay::redraw_all() {
  if (!fits()) {
    show_too_small();
    return;
  }
  if (!shown_valid_) erase();
  for (int r = 0; r < GRID_ROWS; ++r)
    for (int c = 0; c < grid_cols_; ++c) {
      const auto i = static_cast<std::size_t>((r * GRID_COLS + c) * 2);
      if (shown_valid_ && shown_[i] == wanted_[i] && shown_[i + 1] == wanted_[i + 1]) continue;
      put_cell(r, c, wanted_[i], wanted_[i + 1]);
      shown_[i] = wanted_[i];
      shown_[i + 1] = wanted_[i + 1];
    }
  shown_valid_ = true;
  show_cursor();
  refresh();
}

void TerminalDisplay::present(std::span<const std::uint8_t> cells, int rows, int cols,
                              int cursor_row, int cursor_col) {
  if (!running_) return;
  grid_cols_ = std::min(cols, GRID_COLS);
  for (int r = 0; r < std::min(rows, GRID_ROWS); ++r)
    for (int c = 0; c < grid_cols_; ++c) {
      const auto from = static_cast<std::size_t>((r * cols + c) * 2);
      const auto to = static_cast<std::size_t>((r * GRID_COLS + c) * 2);
      if (from + 1 < cells.size()) {
        wanted_[to] = cells[from];
        wanted_[to + 1] = cells[from + 1];
      }
    }
  cursor_row_ = cursor_row;
  cursor_col_ = cursor_col;
  redraw_all();
}

void TerminalDisplay::set_cursor(int row, int col) {
  if (!running_) return;
  cursor_row_ = row;
  cursor_col_ = col;
  if (fits()) {
    show_cursor();
    refresh();
  }
}

void TerminalDisplay::set_cursor_shape(int start_line, int end_line) {
  cursor_start_ = start_line;
  cursor_end_ = end_line;
  if (!running_) return;
  const int shape = (start_line & 0x20) != 0 ? 0 : start_line <= 3 ? 2 : 1;
  if (!cursor_block_.empty() && shape != 0 && shape != sent_shape_) {
    putp(shape == 2 ? cursor_block_.c_str() : cursor_underline_.c_str());
    sent_shape_ = shape;
  }
  if (fits()) {
    show_cursor();
    refresh();
  }
}

int TerminalDisplay::read_key() {
  if (!running_) return CH_ESC;
  struct Waiting {
    Waiting() {
      interrupt_pending = 0;
      waiting_for_key = 1;
    }
    ~Waiting() { waiting_for_key = 0; }
  } waiting;
  for (;;) {
    if (interrupt_pending) return CH_CTRL_C;
    wint_t wc = 0;
    const int kind = get_wch(&wc);
    if (kind == ERR) {
      if (errno == EINTR) continue;
      // The terminal has gone (closed input): back out of whatever is waiting.
      if (++input_errors_ > 100) {
        end_at_exit();
        std::fputs("The terminal's input was closed.\n", stderr);
        std::exit(1);
      }
      return CH_ESC;
    }
    input_errors_ = 0;
    if (kind == KEY_CODE_YES) {
      if (wc == KEY_RESIZE) {
        shown_valid_ = false;
        redraw_all();
        continue;
      }
      const int key = pc_key_for_curses_code(static_cast<int>(wc));
      if (key >= 0) return key;
      continue;  // a key without a PC meaning
    }
    if (wc == 127) return CH_BACKSPACE;  // terminals send DEL for Backspace
    if (wc < 0x80) return static_cast<int>(wc);
    const int pc = unicode_to_cp437(static_cast<char32_t>(wc));
    if (pc >= 0) return pc;
  }
}

void TerminalDisplay::beep() {
  if (running_) ::beep();
}

}  // namespace

std::string TerminalDisplay::description() const {
  if (!running_) return {};
  const char* type = termname();
  std::string d = std::string("TERM=") + (type != nullptr ? type : "?") + ", ";
  switch (scheme_) {
    case ColourScheme::sixteen: d += "16 x 8 colours"; break;
    case ColourScheme::eight: d += "8 x 8 colours, bright through bold"; break;
    case ColourScheme::none: d += "no colour (monochrome)"; break;
  }
  d += utf8_ ? ", glyphs as UTF-8" : ", line drawing in ASCII (the locale is not UTF-8)";
  return d;
}

ScreenBackend* screen_terminal_backend() { return &the_terminal; }

std::string terminal_description() { return the_terminal.description(); }

int terminal_key_for_sequence(const char* sequence) {
  for (const Sequence& s : sequences())
    if (sequence != nullptr && s.text == sequence) return s.pc_key;
  return -1;
}
