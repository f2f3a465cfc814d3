#include "screen/backend/headless.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "screen/keyboard.h"
#include "screen/window.h"

namespace {

constexpr int ROWS = 25;
// Stride of the stored image in every mode: cell (r, c) starts at byte (r * 80 + c) * 2, so row 1
// starts at byte 160 even when 40 columns are shown.
constexpr int MAX_COLS = 80;
// Lies above the low byte that holds the character or scan code. PC_EXTENDED must not use this
// bit, because read_key clears it.
constexpr int TYPED_AHEAD = 0x10000;  // marks a queued key as typed before a discard

}  // namespace

class HeadlessDisplay final : public ScreenBackend {
 public:
  explicit HeadlessDisplay(const HeadlessOptions& options)
      : options_(options),
        grid_rows_(std::max(ROWS, options.terminal_rows)),
        grid_cols_(std::max(MAX_COLS, options.terminal_cols)),
        cells_(static_cast<std::size_t>(grid_rows_ * grid_cols_ * 2)) {
    for (int i = 0; i < grid_rows_ * grid_cols_; ++i) {
      cells_[static_cast<std::size_t>(i) * 2] = ' ';
      cells_[static_cast<std::size_t>(i) * 2 + 1] = ATTR_NORMAL;
    }
    for (std::size_t r = 0; r < options.startup_text.size() && r < ROWS; ++r) {
      const std::string& line = options.startup_text[r];
      for (std::size_t c = 0; c < line.size() && c < MAX_COLS; ++c)
        cells_[(r * static_cast<std::size_t>(grid_cols_) + c) * 2] = static_cast<std::uint8_t>(line[c]);
    }
    mode_ = options.startup_mode;
    page_ = options.startup_page;
    cols_ = (mode_ == 0 || mode_ == 1) ? 40 : 80;
  }

  bool start(StartupDisplay& found) override {
    found.mode = mode_;
    found.page = page_;
    found.cursor_row = cursor_row_;
    found.cursor_col = cursor_col_;
    found.cursor_start = cursor_start_;
    found.cursor_end = cursor_end_;
    for (int r = 0; r < ROWS; ++r)
      std::copy_n(cells_.begin() + r * grid_cols_ * 2, MAX_COLS * 2, found.cells.begin() + r * MAX_COLS * 2);
    return true;
  }
  void stop() override {}
  void set_mode(int mode) override {
    mode_ = mode;
    cols_ = (mode == 0 || mode == 1) ? 40 : 80;
    ++mode_sets_;
  }
  void select_page(int page) override { page_ = page; }

  void present(std::span<const std::uint8_t> cells, int rows, int cols, int cursor_row,
               int cursor_col) override {
    const int r_max = std::min(rows, grid_rows_), c_max = std::min(cols, grid_cols_);
    rows_ = r_max;
    cols_ = c_max;
    // Row by row: the cells of a row the image holds whole (character and attribute).
    for (int r = 0; r < r_max; ++r) {
      const auto from = static_cast<std::size_t>(r * cols * 2);
      if (from >= cells.size()) break;
      const std::size_t n = std::min(static_cast<std::size_t>(c_max), (cells.size() - from) / 2);
      std::memcpy(&cells_[static_cast<std::size_t>(r * grid_cols_ * 2)], cells.data() + from, n * 2);
    }
    cursor_row_ = cursor_row;
    cursor_col_ = cursor_col;
    ++refreshes_;
    if (options_.keep_snapshots) snapshots_.push_back(text());
  }
  void set_cursor(int row, int col) override {
    cursor_row_ = row;
    cursor_col_ = col;
  }
  void set_cursor_shape(int start_line, int end_line) override {
    cursor_start_ = start_line;
    cursor_end_ = end_line;
  }
  int read_key() override {
    if (keys_.empty()) {
      ++underruns_;
      return CH_ESC;
    }
    const int key = keys_.front() & ~TYPED_AHEAD;
    keys_.pop_front();
    return key;
  }
  // The keys typed ahead at the front of the queue are the ones typed so far; the first key
  // pushed as pressed in time stands for what the user types from now on.
  void discard_typeahead() override {
    while (!keys_.empty() && (keys_.front() & TYPED_AHEAD) != 0) {
      keys_.pop_front();
      ++discarded_;
    }
  }
  // A script that has run out of keys: every read answers Esc from now on.
  bool input_ended() override { return keys_.empty(); }
  void beep() override { ++beeps_; }
  void display_size(int& rows, int& cols) override {
    rows = options_.terminal_rows;
    cols = options_.terminal_cols;
  }

  std::string row(int r) const {
    std::string out;
    if (r < 0 || r >= rows_) return out;
    for (int c = 0; c < cols_; ++c) {
      const std::uint8_t ch = cells_[static_cast<std::size_t>((r * grid_cols_ + c) * 2)];
      out += ch == 0 ? ' ' : static_cast<char>(ch);
    }
    return out;
  }
  std::string text() const {
    std::string out;
    for (int r = 0; r < rows_; ++r) {
      if (r > 0) out += '\n';
      out += row(r);
    }
    return out;
  }
  std::uint8_t cell(int r, int c, int offset) const {
    if (r < 0 || r >= rows_ || c < 0 || c >= cols_) return 0;
    return cells_[static_cast<std::size_t>((r * grid_cols_ + c) * 2 + offset)];
  }

  HeadlessOptions options_;
  // The cells: room for the larger of the screen and the terminal's size, row by row.
  int grid_rows_, grid_cols_;
  std::vector<std::uint8_t> cells_;
  int rows_ = ROWS;  // as last shown
  std::deque<int> keys_;
  std::vector<std::string> snapshots_;
  int cols_ = 80;
  int mode_ = 3, page_ = 0, mode_sets_ = 0;
  int cursor_row_ = 0, cursor_col_ = 0, cursor_start_ = 6, cursor_end_ = 7;
  int beeps_ = 0, refreshes_ = 0, underruns_ = 0, discarded_ = 0;
  int next_key_flags_ = 0;  // TYPED_AHEAD while type_ahead pushes
};

HeadlessScreen::HeadlessScreen() : HeadlessScreen(HeadlessOptions{}) {}

HeadlessScreen::HeadlessScreen(const HeadlessOptions& options)
    : display_(std::make_unique<HeadlessDisplay>(options)) {
  key_map_reset();
  // Has to come before ui_start, which needs a back end to start on.
  screen_install_backend(display_.get());
  if (options.start_ui) started_ = ui_start() != 0;
}

HeadlessScreen::~HeadlessScreen() {
  stop();
  // A test that started the screen itself and did not stop it: take the screen down so the
  // next test starts clean.
  if (screen_active_backend() == display_.get()) ui_stop();
  // The installed pointer does not own the display, and display_ is destroyed right after this
  // body, so it is withdrawn first.
  screen_install_backend(nullptr);
  key_map_reset();
  video_mode = 3;
}

int HeadlessScreen::stop() {
  // Makes a second call harmless: it returns 0 without calling ui_stop again.
  if (!started_) return 0;
  started_ = false;
  return ui_stop();
}

void HeadlessScreen::push_keys(std::string_view chars) {
  for (char c : chars) push_char(static_cast<unsigned char>(c));
}

// The mask keeps a character from setting the extended or typed-ahead bits: 0x141 is queued as
// 0x41.
void HeadlessScreen::push_char(int ch) { display_->keys_.push_back((ch & 0xFF) | display_->next_key_flags_); }

void HeadlessScreen::push_ext(int scan) {
  display_->keys_.push_back(PC_EXTENDED | (scan & 0xFF) | display_->next_key_flags_);
}

void HeadlessScreen::type_ahead(std::string_view chars) {
  // The push methods OR this into what they queue; it must be back at 0 afterwards, or later keys
  // would be discarded as type-ahead too.
  display_->next_key_flags_ = TYPED_AHEAD;
  push_keys(chars);
  display_->next_key_flags_ = 0;
}

void HeadlessScreen::type_ahead_key(int code) {
  display_->next_key_flags_ = TYPED_AHEAD;
  push_key(code);
  display_->next_key_flags_ = 0;
}

// The queue holds raw keys, so a key code is translated back: printable codes directly, then the
// table, then F1 to F8, then whatever key_map holds.
void HeadlessScreen::push_key(int code) {
  if (code >= 0x20 && code < 0x7F) {
    push_char(code);
    return;
  }
  // The key that gives this code in the default table; Esc rather than F10 for KEY_BACK and
  // Shift+Tab rather than Ctrl+O for KEY_BACKTAB, as a user would press them.
  struct Press {
    int code, key;
  };
  static constexpr Press presses[] = {
      {KEY_BACK, CH_ESC},
      {KEY_BACKTAB, PC_EXTENDED | SCAN_SHIFT_TAB},
      {KEY_CLEAR, CH_CTRL_X},
      {KEY_ENTER, CH_ENTER},
      {KEY_TAB, CH_TAB},
      {KEY_BACKSPACE, CH_BACKSPACE},
      {KEY_CTRL_E, CH_CTRL_E},
      {KEY_LEFT, PC_EXTENDED | SCAN_LEFT},
      {KEY_RIGHT, PC_EXTENDED | SCAN_RIGHT},
      {KEY_UP, PC_EXTENDED | SCAN_UP},
      {KEY_DOWN, PC_EXTENDED | SCAN_DOWN},
      {KEY_FIELD_START, PC_EXTENDED | SCAN_CTRL_LEFT},
      {KEY_TEXT_END, PC_EXTENDED | SCAN_CTRL_RIGHT},
      {KEY_INSERT, PC_EXTENDED | SCAN_INS},
      {KEY_DELETE, PC_EXTENDED | SCAN_DEL},
      {KEY_HOME, PC_EXTENDED | SCAN_HOME},
      {KEY_END, PC_EXTENDED | SCAN_END},
      {KEY_PGUP, PC_EXTENDED | SCAN_PGUP},
      {KEY_PGDN, PC_EXTENDED | SCAN_PGDN},
      {KEY_FIELD_HELP, PC_EXTENDED | (SCAN_F1 + 8)},
      {KEY_WINDOW_HELP, PC_EXTENDED | (SCAN_SHIFT_F1 + 8)},
  };
  for (const Press& p : presses)
    if (p.code == code) {
      display_->keys_.push_back(p.key | display_->next_key_flags_);
      return;
    }
  // key_map is not consulted here: KEY_F1 + 2 queues SCAN_F1 + 2 whatever the table holds now.
  if (code >= KEY_F1 && code <= KEY_F8) {
    push_ext(SCAN_F1 + (code - KEY_F1));
    return;
  }
  // No key gives it by default (form exit codes, KEY_F9, KEY_F10): a function key that
  // key_map gives it now, else a spare Ctrl+F or Shift+F key given the code, as a screen
  // gives its keys their codes. key_map is back to its defaults with the next screen.
  struct Spare {
    int entry, scan;
  };
  std::vector<Spare> keys;
  for (int i = 0; i < 10; ++i) keys.push_back({KEYMAP_CTRL_F1 + i, SCAN_CTRL_F1 + i});
  // Shift entry 8 is left out because the table above already uses its scan code for
  // KEY_WINDOW_HELP.
  for (int i = 0; i < 10; ++i)
    if (KEYMAP_SHIFT_F1 + i != KEYMAP_SHIFT_F1 + 8) keys.push_back({KEYMAP_SHIFT_F1 + i, SCAN_SHIFT_F1 + i});
  for (int i = 0; i < 10; ++i) keys.push_back({KEYMAP_F1 + i, SCAN_F1 + i});
  for (const Spare& k : keys)
    if (key_map[static_cast<std::size_t>(k.entry)] == code) {
      push_ext(k.scan);
      return;
    }
  // A zero entry counts as free. Plain function keys are not taken over, even when their entry is
  // zero.
  for (const Spare& k : keys)
    if (k.entry >= KEYMAP_SHIFT_F1 && key_map[static_cast<std::size_t>(k.entry)] == 0) {
      // The assignment stays, so pushing the same code again finds this key in the loop before and
      // uses up no further spare. Entries are signed bytes: a code outside -128 to 127 would not
      // compare equal later.
      key_map[static_cast<std::size_t>(k.entry)] = static_cast<std::int8_t>(code);
      push_ext(k.scan);
      return;
    }
  std::fprintf(stderr, "HeadlessScreen::push_key: no spare key left for code %d\n", code);
  std::abort();
}

std::size_t HeadlessScreen::keys_pending() const { return display_->keys_.size(); }
int HeadlessScreen::key_underruns() const { return display_->underruns_; }
int HeadlessScreen::typeahead_discarded() const { return display_->discarded_; }
std::string HeadlessScreen::text() const { return display_->text(); }
std::string HeadlessScreen::row(int r) const { return display_->row(r); }
std::string HeadlessScreen::cells(int r, int c, int n) const {
  return row(r).substr(static_cast<std::size_t>(c), static_cast<std::size_t>(n));
}
std::uint8_t HeadlessScreen::ch(int r, int c) const { return display_->cell(r, c, 0); }
std::uint8_t HeadlessScreen::attr(int r, int c) const { return display_->cell(r, c, 1); }
int HeadlessScreen::cursor_row() const { return display_->cursor_row_; }
int HeadlessScreen::cursor_col() const { return display_->cursor_col_; }
bool HeadlessScreen::cursor_visible() const {
  const HeadlessDisplay& d = *display_;
  return (d.cursor_start_ & 0x20) == 0 && d.cursor_row_ >= 0 && d.cursor_row_ < d.rows_ &&
         d.cursor_col_ >= 0 && d.cursor_col_ < d.cols_;
}
int HeadlessScreen::cursor_start_line() const { return display_->cursor_start_; }
int HeadlessScreen::cursor_end_line() const { return display_->cursor_end_; }
int HeadlessScreen::beeps() const { return display_->beeps_; }
int HeadlessScreen::refreshes() const { return display_->refreshes_; }
const std::vector<std::string>& HeadlessScreen::snapshots() const { return display_->snapshots_; }
int HeadlessScreen::mode() const { return display_->mode_; }
int HeadlessScreen::page() const { return display_->page_; }
int HeadlessScreen::mode_sets() const { return display_->mode_sets_; }
