// Terminal back end on ncursesw. Cells are code page 437 characters with PC attributes; they
// are shown as Unicode glyphs in colour pairs (16 foreground x 8 background where the
// terminal has the colours and pairs, else 8 x 8 with bright foregrounds through bold), or by
// the monochrome rule when the terminal has no colour. ncurses only draws: the back end reads
// the terminal's bytes itself and decodes them into the PC's character and scan-code
// sequence (terminal_keys.h).
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include "screen/backend/terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/crash_signals.h"
#include "platform/stop_signals.h"
#include "screen/backend/terminal_keys.h"
#include "screen/cp437.h"
#include "screen/pc_keys.h"
#include "screen/window.h"

// ncurses names its key codes KEY_*; the PC key codes of the window layer are not used here.

namespace {

constexpr int GRID_ROWS = 25;
constexpr int GRID_COLS = 80;
// An Esc alone is reported once the terminal has been quiet this long after it; the rest
// of a key's sequence that has begun is waited for longer (a slow line splits sequences).
constexpr int ESC_DELAY_MS = 25;
constexpr int SEQUENCE_TAIL_MS = 500;
// Unread terminal input kept at most; a longer run of one unfinished sequence is noise.
constexpr std::size_t MAX_PENDING = 512;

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
// Read by the signal handlers, so at file scope: what gives the terminal back.
RestoreState restore_state;

void restore_terminal_now() {
  if (!restore_state.active.exchange(false)) return;
  if (restore_state.sequence_len > 0) {
    ssize_t ignored = ::write(STDOUT_FILENO, restore_state.sequence, restore_state.sequence_len);
    (void)ignored;
  }
  if (restore_state.have_saved) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &restore_state.saved);
}

// Ctrl+C and the stop signals (each may end a radio session first). The faults of a crash
// go to the one crash handler (platform/crash_signals.h), which gives the terminal back
// through restore_after_crash once the radios have had their "G9".
std::vector<int> handled_signals() {
  std::vector<int> all = {SIGINT};
  const auto stops = stop_signals();
  all.insert(all.end(), stops.begin(), stops.end());
  return all;
}

void restore_after_crash(int) {
  const int saved_errno = errno;
  restore_terminal_now();
  errno = saved_errno;
}
const std::vector<int> HANDLED_SIGNALS = handled_signals();
// Dispositions found before the screen started, put back when it stops (signals belong to
// the process); by signal number.
struct sigaction previous_actions[NSIG];
struct sigaction previous_winch;

void save_signal_dispositions() {
  for (const int sig : HANDLED_SIGNALS) ::sigaction(sig, nullptr, &previous_actions[sig]);
  ::sigaction(SIGWINCH, nullptr, &previous_winch);
}

// A Ctrl+C that the program's own handler took while the program waits for a key ends the
// wait with the key Ctrl+C, so the program gets to look at what its handler noted. One that
// comes while the program works is not turned into a key.
volatile std::sig_atomic_t waiting_for_key = 0;
volatile std::sig_atomic_t interrupt_pending = 0;
// Set by the SIGWINCH handler: the terminal changed its size; looked at before the next
// drawing or key.
volatile std::sig_atomic_t resized = 0;

void on_resize(int) { resized = 1; }

void on_signal(int sig) {
  if (sig == SIGINT || is_stop_signal(sig)) {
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

// Installed before ncurses starts, so that ncurses leaves the size changes to us.
void install_resize_handler() {
  struct sigaction sa {};
  sa.sa_handler = on_resize;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a wait for input sees the change
  ::sigaction(SIGWINCH, &sa, nullptr);
}

void install_signal_handlers() {
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a read in progress sees the interruption
  for (const int sig : HANDLED_SIGNALS) {
    // A signal the program was started to ignore (nohup, a background job) stays ignored.
    if (previous_actions[sig].sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &sa, nullptr);
  }
}

void remove_signal_handlers() {
  for (const int sig : HANDLED_SIGNALS) ::sigaction(sig, &previous_actions[sig], nullptr);
  ::sigaction(SIGWINCH, &previous_winch, nullptr);
  // A program's own Ctrl+C handler outlasts the screen.
  if (InterruptHandler h = ui_interrupt_handler()) ui_set_interrupt_handler(h);
  if (InterruptHandler h = ui_termination_handler()) ui_set_termination_handler(h);
}

const char* string_cap(const char* name) {
  char* cap = tigetstr(name);
  return cap != nullptr && cap != reinterpret_cast<char*>(-1) ? cap : nullptr;
}

void append_cap(std::string& out, const char* name) {
  if (const char* cap = string_cap(name)) out += cap;
}

// While it lives the program is waiting for a key: a Ctrl+C its handler takes ends the wait.
struct KeyWait {
  KeyWait() {
    interrupt_pending = 0;
    waiting_for_key = 1;
  }
  ~KeyWait() { waiting_for_key = 0; }
  KeyWait(const KeyWait&) = delete;
  KeyWait& operator=(const KeyWait&) = delete;
};

// Notes for the user, written once the terminal is back, each at most once per process
// (a program may start and stop the screen more than once).
bool ascii_note_given = false;
bool c_locale_note_given = false;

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
  void discard_typeahead() override;
  bool wait_visible() override;
  // The terminal's input has closed (each read answers Esc until it comes back).
  bool input_ended() override { return input_errors_ > 0; }
  void beep() override;
  void display_size(int& rows, int& cols) override;

  void end_at_exit();
  std::string description() const;

 private:
  // start-up, step by step
  void choose_character_set();
  bool open_screen();
  void set_input_modes();
  void choose_colours();
  void read_cursor_shapes();
  void prepare_restore();
  void report_startup(StartupDisplay& found) const;

  // input
  enum class Input { data, timeout, interrupted, closed };
  Input wait_for_input(int timeout_ms);
  bool take_key(bool more_may_follow, int& key);
  int input_closed();

  void apply_resize();
  void repaint();
  bool take_repaint_requests();
  void put_cell(int r, int c, std::uint8_t ch, std::uint8_t attr);
  void show_cursor();
  bool fits() const { return LINES >= GRID_ROWS && COLS >= GRID_COLS; }
  void show_too_small();
  void redraw_all();

  SCREEN* term_ = nullptr;
  bool running_ = false;
  bool utf8_ = true;
  bool ascii_note_ = false;        // the locale cannot show the glyphs
  bool c_locale_switched_ = false;  // C or POSIX was switched to C.UTF-8
  bool at_exit_registered_ = false;
  ColourScheme scheme_ = ColourScheme::none;
  // The grid last presented (the screen's 25 x 80, or a screen drawn at the terminal's own
  // size), row by row with grid_cols_ cells each.
  std::vector<std::uint8_t> shown_ = std::vector<std::uint8_t>(GRID_ROWS * GRID_COLS * 2);  // what the terminal has
  std::vector<std::uint8_t> wanted_ = std::vector<std::uint8_t>(GRID_ROWS * GRID_COLS * 2);  // what it should have
  bool shown_valid_ = false;
  int grid_rows_ = GRID_ROWS;
  int grid_cols_ = GRID_COLS;
  int cursor_row_ = 0, cursor_col_ = 0;
  int cursor_start_ = 6, cursor_end_ = 7;
  std::string cursor_block_, cursor_underline_, cursor_reset_;
  int input_errors_ = 0;
  int sent_shape_ = -1;  // cursor shape last sent: 1 underline, 2 block
  TerminalKeyCaps key_caps_;
  std::vector<std::uint8_t> pending_;  // terminal input not yet decoded
};

// The process's one terminal, reached from the atexit hook and the signal handlers.
TerminalDisplay the_terminal;

void at_exit_restore() { the_terminal.end_at_exit(); }

struct LocaleChoice {
  bool utf8;
  bool switched_from_c;  // C or POSIX was replaced by C.UTF-8
};

LocaleChoice choose_locale() {
  std::setlocale(LC_CTYPE, "");  // only the character set: numbers keep their C format
  const char* codeset = nl_langinfo(CODESET);
  if (codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0) return {true, false};
  const char* name = std::setlocale(LC_CTYPE, nullptr);
  const bool plain = name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0;
  if (plain && (std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr || std::setlocale(LC_CTYPE, "C.utf8") != nullptr))
    return {true, true};
  std::setlocale(LC_CTYPE, "");
  return {false, false};
}

// Why the terminal named by TERM cannot show the screen, or empty when it can. Asked before
// anything is sent to it.
std::string terminal_unusable() {
  const char* t = std::getenv("TERM");
  const std::string type = t != nullptr ? t : "";
  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) {
    if (error == 1) return "terminal type \"" + type + "\" is a printing terminal";
    return "terminal type \"" + type + "\" is not known";
  }
  const bool can_place_cursor = string_cap("cup") != nullptr;
  del_curterm(cur_term);
  if (!can_place_cursor) return "terminal type \"" + type + "\" cannot place the cursor";
  return {};
}

void TerminalDisplay::choose_character_set() {
  const LocaleChoice locale = choose_locale();
  utf8_ = locale.utf8;
  ascii_note_ = !locale.utf8;
  c_locale_switched_ = locale.switched_from_c;
}

bool TerminalDisplay::open_screen() {
  term_ = newterm(nullptr, stdout, stdin);
  if (term_ == nullptr) return false;
  set_term(term_);
  cbreak();  // Ctrl+C still interrupts; every other key is read at once
  noecho();
  nonl();    // Enter arrives as 13
  intrflush(stdscr, FALSE);
  // The terminal in keypad transmit mode, as its key descriptions assume; the keys are
  // decoded here, not by ncurses, which must not look at the input at all.
  keypad(stdscr, TRUE);
  typeahead(-1);
  meta(stdscr, TRUE);
  leaveok(stdscr, FALSE);
  return true;
}

// Ctrl+S, Ctrl+Q, Ctrl+O and Ctrl+V are keys here, not flow control or line editing; Ctrl+Z
// does not suspend the program (a suspended programming run would lose the radio) and
// Ctrl+\ does not end it: both are keys, as on the PC.
void TerminalDisplay::set_input_modes() {
  termios t {};
  if (::tcgetattr(STDIN_FILENO, &t) != 0) return;
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
  t.c_lflag &= ~static_cast<tcflag_t>(IEXTEN);
  t.c_cc[VSUSP] = _POSIX_VDISABLE;
  t.c_cc[VQUIT] = _POSIX_VDISABLE;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &t);
  def_prog_mode();
  key_caps_ = terminal_key_caps([](const char* name) { return string_cap(name); }, utf8_);
  pending_.clear();
}

void TerminalDisplay::choose_colours() {
  scheme_ = ColourScheme::none;
  if (!has_colors() || start_color() != OK) return;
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
void TerminalDisplay::read_cursor_shapes() {
  cursor_block_.clear();
  cursor_underline_.clear();
  cursor_reset_.clear();
  const char* ss = string_cap("Ss");
  if (ss == nullptr) return;
  cursor_block_ = tiparm(ss, 2);
  cursor_underline_ = tiparm(ss, 4);
  if (const char* se = string_cap("Se")) cursor_reset_ = se;
}

// What a signal handler writes to give the terminal back; then the handlers themselves.
void TerminalDisplay::prepare_restore() {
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
  on_crash(CrashStep::restore_terminal, restore_after_crash);
  if (!at_exit_registered_) {
    std::atexit(at_exit_restore);
    at_exit_registered_ = true;
  }
}

// The terminal's own contents cannot be read back; the alternate screen keeps them, and the
// screen starts out blank.
void TerminalDisplay::report_startup(StartupDisplay& found) const {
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
}

bool TerminalDisplay::start(StartupDisplay& found) {
  if (running_) return false;
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    std::fputs("The screen needs a terminal: standard input and output must both be a terminal.\n", stderr);
    return false;
  }
  choose_character_set();
  if (const std::string why = terminal_unusable(); !why.empty()) {
    std::fprintf(stderr, "The screen cannot be used: %s. Set TERM to the terminal's type (for example xterm-256color).\n",
                 why.c_str());
    return false;
  }
  restore_state.have_saved = ::tcgetattr(STDIN_FILENO, &restore_state.saved) == 0;
  save_signal_dispositions();
  resized = 0;
  install_resize_handler();
  if (!open_screen()) {
    ::sigaction(SIGWINCH, &previous_winch, nullptr);
    const char* t = std::getenv("TERM");
    std::fprintf(stderr, "The screen cannot be used: terminal type \"%s\" is not known.\n", t != nullptr ? t : "");
    return false;
  }
  set_input_modes();
  choose_colours();
  read_cursor_shapes();
  prepare_restore();
  report_startup(found);
  running_ = true;
  sent_shape_ = -1;
  shown_valid_ = false;
  input_errors_ = 0;
  erase();
  refresh();
  if (!fits()) show_too_small();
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
  if (ascii_note_ && !ascii_note_given) {
    ascii_note_given = true;
    std::fputs("Note: the locale's character set cannot show line-drawing characters; they were "
               "drawn with + - |. Use a UTF-8 locale (for example LANG=C.UTF-8).\n",
               stderr);
  }
  if (c_locale_switched_ && !c_locale_note_given) {
    c_locale_note_given = true;
    std::fputs("Note: the locale was C, so the screen used C.UTF-8 for its line-drawing characters.\n",
               stderr);
  }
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
  if (!blank) wc[0] = utf8_ ? static_cast<wchar_t>(cp437_to_unicode(ch)) : terminal_ascii_glyph(ch);
  cchar_t cell;
  setcchar(&cell, wc, a, pair, nullptr);
  mvadd_wch(r, c, &cell);
}

void TerminalDisplay::show_cursor() {
  const bool hidden = (cursor_start_ & 0x20) != 0 || cursor_row_ < 0 || cursor_row_ >= std::min(grid_rows_, LINES) ||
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
  const std::vector<std::string> rows_text = terminal_too_small_lines(COLS, LINES);
  for (std::size_t i = 0; i < rows_text.size(); ++i) mvaddnstr(static_cast<int>(i), 0, rows_text[i].c_str(), COLS);
  attrset(A_NORMAL);
  curs_set(0);
  refresh();
  shown_valid_ = false;
}

// The terminal's size as it is now (the signal only says that it changed). The terminal
// may keep or bring back cells of its own across a change of size, so nothing it shows
// is trusted: the whole screen is cleared and drawn again.
void TerminalDisplay::apply_resize() {
  resized = 0;
  const bool was_hidden = !fits();
  winsize ws {};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    resize_term(ws.ws_row, ws.ws_col);
  // What was typed while the screen could not be seen is not taken, also a lone Esc still
  // waiting to be told from the start of a key's sequence when the window grows.
  if (was_hidden && fits() && !pending_.empty()) {
    pending_.clear();
    beep();
  }
  repaint();
}

// Clears the terminal and draws every cell again (after a resize, and for Ctrl+L when
// something else has written over the screen).
void TerminalDisplay::repaint() {
  clearok(curscr, TRUE);
  shown_valid_ = false;
  redraw_all();
}

// Ctrl+L in the input read so far: taken out (it is never a key of the programs) and
// answered with a repaint. A Ctrl+L byte is never part of a longer key sequence, so every
// one is a request of its own. Only input the back end has read already is looked at, so
// that type-ahead stays where a program that discards it will find it.
bool TerminalDisplay::take_repaint_requests() {
  const auto from = std::remove(pending_.begin(), pending_.end(), static_cast<std::uint8_t>(CH_CTRL_L));
  if (from == pending_.end()) return false;
  pending_.erase(from, pending_.end());
  return true;
}

void TerminalDisplay::redraw_all() {
  if (resized) {
    apply_resize();
    return;
  }
  if (!fits()) {
    show_too_small();
    return;
  }
  if (!shown_valid_) erase();
  // A grid larger than the terminal (it shrank since the program drew it) shows what fits.
  for (int r = 0; r < std::min(grid_rows_, LINES); ++r)
    for (int c = 0; c < std::min(grid_cols_, COLS); ++c) {
      const auto i = static_cast<std::size_t>((r * grid_cols_ + c) * 2);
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
  if (rows < 1 || cols < 1) return;
  if (rows != grid_rows_ || cols != grid_cols_) {
    // Another size of grid: nothing shown is known to be right any more.
    grid_rows_ = rows;
    grid_cols_ = cols;
    const auto size = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols) * 2;
    shown_.assign(size, 0);
    wanted_.assign(size, 0);
    shown_valid_ = false;
  }
  for (int r = 0; r < grid_rows_; ++r)
    for (int c = 0; c < grid_cols_; ++c) {
      const auto from = static_cast<std::size_t>((r * cols + c) * 2);
      const auto to = from;
      if (from + 1 < cells.size()) {
        wanted_[to] = cells[from];
        wanted_[to + 1] = cells[from + 1];
      }
    }
  cursor_row_ = cursor_row;
  cursor_col_ = cursor_col;
  redraw_all();
}

void TerminalDisplay::display_size(int& rows, int& cols) {
  if (running_ && resized) apply_resize();
  rows = running_ ? LINES : GRID_ROWS;
  cols = running_ ? COLS : GRID_COLS;
}

void TerminalDisplay::set_cursor(int row, int col) {
  if (!running_) return;
  cursor_row_ = row;
  cursor_col_ = col;
  if (resized) apply_resize();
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

// Waits up to timeout_ms (-1: without end) for terminal input and appends what came.
TerminalDisplay::Input TerminalDisplay::wait_for_input(int timeout_ms) {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  const int ready = ::poll(&p, 1, timeout_ms);
  if (ready < 0) return errno == EINTR ? Input::interrupted : Input::closed;
  if (ready == 0) return Input::timeout;
  std::uint8_t buf[256];
  const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
  if (n < 0) return errno == EINTR || errno == EAGAIN ? Input::interrupted : Input::closed;
  if (n == 0) return Input::closed;
  input_errors_ = 0;
  pending_.insert(pending_.end(), buf, buf + n);
  return Input::data;
}

// Takes the first key off the pending input; false when the input ends inside a sequence
// (more_may_follow) or held a key the PC does not have.
bool TerminalDisplay::take_key(bool more_may_follow, int& key) {
  if (pending_.empty()) return false;
  const bool more = more_may_follow && pending_.size() < MAX_PENDING;
  const DecodedKey d = decode_terminal_key(pending_, key_caps_, more);
  if (d.status == KeyStatus::incomplete) return false;
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(d.length));
  key = d.key;
  return d.status == KeyStatus::key;
}

// The terminal's input has gone (hang-up, closed pseudo-terminal): back out of whatever is
// waiting, and end the program if it keeps asking.
int TerminalDisplay::input_closed() {
  if (++input_errors_ > 100) {
    end_at_exit();
    std::fputs("The terminal's input was closed.\n", stderr);
    std::exit(1);
  }
  return CH_ESC;
}

int TerminalDisplay::read_key() {
  if (!running_) return CH_ESC;
  const KeyWait waiting;
  using Clock = std::chrono::steady_clock;
  for (;;) {
    if (interrupt_pending) return CH_CTRL_C;
    if (resized) apply_resize();
    if (take_repaint_requests() && fits()) repaint();  // Ctrl+L among the keys typed
    int key = 0;
    const std::size_t before = pending_.size();
    if (take_key(true, key)) {
      if (fits()) return key;
      beep();  // typed while the screen cannot be seen: not taken
      continue;
    }
    if (pending_.size() != before) continue;  // a key the PC does not have was dropped
    int timeout = -1;
    if (!pending_.empty()) timeout = pending_.size() == 1 && pending_[0] == 0x1B ? ESC_DELAY_MS : SEQUENCE_TAIL_MS;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout);
    Input got = wait_for_input(timeout);
    while (got == Input::interrupted && timeout >= 0 && !interrupt_pending && !resized) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      got = left > 0 ? wait_for_input(static_cast<int>(left)) : Input::timeout;
    }
    if (got == Input::closed) return input_closed();
    if (got == Input::timeout && take_key(false, key)) {
      if (fits()) return key;
      beep();
    }
  }
}

void TerminalDisplay::discard_typeahead() {
  if (!running_) return;
  // What the terminal has sent already, decoded or not, and what the kernel still holds.
  pending_.clear();
  ::tcflush(STDIN_FILENO, TCIFLUSH);
  for (pollfd p{STDIN_FILENO, POLLIN, 0}; ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;) {
    std::uint8_t buf[256];
    if (::read(STDIN_FILENO, buf, sizeof buf) <= 0) break;
  }
}

bool TerminalDisplay::wait_visible() {
  if (!running_) return true;
  const KeyWait waiting;
  for (;;) {
    if (resized) apply_resize();
    if (fits()) return true;
    if (shown_valid_) show_too_small();  // the message, unless it is up already
    if (interrupt_pending) return false;
    if (wait_for_input(-1) == Input::closed) return false;  // the terminal has gone
    if (!pending_.empty()) {
      pending_.clear();  // typed while the screen cannot be seen: not taken
      beep();
    }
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

wchar_t terminal_ascii_glyph(std::uint8_t ch) {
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
    // Shades from light to full, so that a progress bar's empty and filled cells differ.
    case 0xB0: return '.';
    case 0xB1: return ':';
    case 0xB2: case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF: return '#';
    default: break;
  }
  if (ch >= 0xB3 && ch <= 0xDA) return '+';
  return '?';
}

std::vector<std::string> terminal_too_small_lines(int cols, int rows) {
  std::vector<std::string> rows_text;
  if (cols < 1 || rows < 1) return rows_text;
  const std::string size = std::to_string(GRID_COLS) + " x " + std::to_string(GRID_ROWS);
  const std::string now = std::to_string(cols) + " x " + std::to_string(rows);
  // The full message where it fits, shorter ones where it does not.
  const std::vector<std::string> forms[] = {
      {"This screen needs a terminal of at least " + size + "; this one is " + now + ".",
       "Please enlarge the window."},
      {"Needs " + size + ", is " + now + ".", "Please enlarge the window."},
      {"Needs " + size + ".", "Enlarge it."},
      {"Needs " + size},
      {std::to_string(GRID_COLS) + "x" + std::to_string(GRID_ROWS)},
  };
  const auto width = static_cast<std::size_t>(cols);
  for (const auto& form : forms) {
    rows_text.clear();
    bool cut = false;
    for (const std::string& text : form) {
      // word-wrap each text to the width
      std::string line;
      std::size_t at = 0;
      while (at < text.size()) {
        std::size_t next = text.find(' ', at);
        if (next == std::string::npos) next = text.size();
        const std::string word = text.substr(at, next - at);
        if (word.size() > width) cut = true;
        if (!line.empty() && line.size() + 1 + word.size() > width) {
          rows_text.push_back(line);
          line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        at = next + 1;
      }
      rows_text.push_back(line);
    }
    if (!cut && rows_text.size() <= static_cast<std::size_t>(rows)) return rows_text;
  }
  // Even the shortest does not fit: as much of it as the terminal shows.
  rows_text.resize(static_cast<std::size_t>(rows));
  for (std::string& l : rows_text) l.resize(std::min(l.size(), width));
  return rows_text;
}
