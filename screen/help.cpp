// The help viewer: reads a help file whole, then pages through it in a framed window.
#include "screen/help.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "platform/file_util.h"
#include "platform/folders.h"
#include "common/search_path.h"
#include "screen/keyboard.h"
#include "screen/message_box.h"
#include "screen/window.h"

namespace {

constexpr std::uint8_t TEXT_ATTR = ATTR_YELLOW;
constexpr std::uint8_t STATUS_ATTR = 0x03;
constexpr int PAGE_ROWS = 13;
constexpr int TEXT_COL = 2;
constexpr int STATUS_ROW = 15;
constexpr unsigned char END_OF_TEXT = 0x1a;  // Ctrl+Z ends a text file

// One showing of a help file: the text, where the page stands in it, and the help form.
struct Viewer {
  explicit Viewer(std::vector<unsigned char> t)
      : text(std::move(t)), row_length(text.size() + PAGE_ROWS, 0) {}

  int page(std::size_t length);
  std::size_t draw_page(Window* window, int rows, int columns, std::size_t length);
  void message(const char* text);

  std::vector<unsigned char> text;
  std::size_t pos = 0;   // offset of the first character of the page shown
  std::size_t line = 0;  // text rows above the page shown
  // Bytes each text row took, from the top of the text. Every row above the last page
  // shown holds at least one byte of text, so length + one page of entries always suffice.
  std::vector<std::uint8_t> row_length;
  Form form{.top = 5, .bottom = 20, .key_labels = key_labels({{10, " Back "}})};
};

// Where the help texts are, found once for the process (or set by the program).
std::optional<std::string> configured_directory;

bool ends_in_hlp(const char* name) {
  const std::size_t n = std::strlen(name);
  return n >= 3 && std::strcmp(name + n - 3, "hlp") == 0;
}

enum class Load { ok, missing, refused };

// Reads the file as text: CR LF becomes LF and Ctrl+Z ends the text.
Load load_text(const std::string& path, std::vector<unsigned char>& out) {
  FileError opened;
  const UniqueFd fd = open_regular(path, FileAccess::read, opened);
  if (!fd) return Load::missing;
  const FileStatus st = file_status(fd);
  if (!st.regular()) return Load::missing;
  if (st.size < 0 || static_cast<std::uintmax_t>(st.size) > HELP_SIZE_MAX) return Load::refused;
  std::vector<unsigned char> raw;
  try {
    raw.resize(static_cast<std::size_t>(st.size));
  } catch (const std::bad_alloc&) {
    return Load::refused;
  }
  const ReadAllResult r = read_all(fd, raw.data(), raw.size());
  if (r.error != 0) return Load::missing;
  raw.resize(r.bytes);
  out.clear();
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const unsigned char c = raw[i];
    if (c == END_OF_TEXT) break;
    if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    out.push_back(c);
  }
  return Load::ok;
}

std::optional<std::string> help_path(const char* name) {
  const std::string& dir = help_directory();
  const std::string where = dir.empty() ? std::string(".") : dir;
  if (where.size() + 1 + std::strlen(name) > HELP_PATH_MAX) return std::nullopt;
  return find_nocase(where, name);
}

void status_line(Window* w, std::size_t start, std::size_t end, std::size_t length) {
  std::string s = "Active: [F10-Back]";
  s += start != 0 ? " [PgUp]" : "       ";
  s += end <= length ? " [PgDn]" : "       ";
  form_write(w, STATUS_ROW, TEXT_COL, STATUS_ATTR, s.c_str());
  win_move(w, STATUS_ROW, TEXT_COL + static_cast<int>(s.size()));
}

int text_columns(const Window* w) { return std::clamp(w->cols - 4, 0, 250); }

}  // namespace

const std::string& help_directory() {
  if (!configured_directory) {
    configured_directory = find_help_directory(program_directory());
  }
  return *configured_directory;
}

void help_set_directory(std::string dir) { configured_directory = std::move(dir); }

namespace {

// A refused key: beep, then the message in a box over the dimmed help window.
void Viewer::message(const char* message_text) {
  beep();
  form_show_inactive(&form);
  message_box(MESSAGE_ATTR, message_text, MSG_CONTINUE);
  form_show_active(&form);
}

// Draws one page (`rows` text rows of `columns` characters) of the text from the current
// position and returns the number of text bytes it took.
std::size_t Viewer::draw_page(Window* window, int rows, int columns, std::size_t length) {
  Viewer& viewer = *this;
  const std::size_t start = viewer.pos;
  const std::size_t available = std::min(length, viewer.text.size());
  const std::uint8_t attr = window->attr;
  for (int r = 0; r < rows; ++r) {
    const std::size_t index = viewer.line + static_cast<std::size_t>(r);
    std::uint8_t taken = 0;
    int c = 0;
    while (c < columns) {
      const std::size_t at = viewer.pos++;
      ++taken;
      const unsigned char b = at < available ? viewer.text[at] : ' ';
      if (at < available && b == '\n') {
        for (; c < columns; ++c) form_put_cell(window, r + 1, TEXT_COL + c, ' ', attr);
        break;
      }
      form_put_cell(window, r + 1, TEXT_COL + c, b, attr);
      ++c;
    }
    if (index < viewer.row_length.size()) viewer.row_length[index] = taken;
  }
  return viewer.pos - start;
}

// Pages through the text until the user leaves; 1.
int Viewer::page(std::size_t length) {
  Viewer& viewer = *this;
  Window* w = form.window;
  const int columns = text_columns(w);
  viewer.pos = 0;
  viewer.line = 0;
  for (;;) {
    const std::size_t start = viewer.pos;
    win_set_attr(w, TEXT_ATTR);
    const std::size_t end = start + draw_page(w, PAGE_ROWS, columns, length);
    viewer.pos = start;
    status_line(w, start, end, length);
    win_refresh(w);

    const int key = key_read();
    if (key == KEY_PGDN) {
      if (end < length) {
        viewer.pos = end;
        viewer.line += PAGE_ROWS;
      } else {
        message("Cannot page down");
      }
    } else if (key == KEY_PGUP) {
      if (viewer.line > 0) {
        for (int k = 0; k < PAGE_ROWS && viewer.line > 0; ++k) {
          --viewer.line;
          const std::size_t back =
              viewer.line < viewer.row_length.size() ? viewer.row_length[viewer.line] : 0;
          viewer.pos -= std::min(back, viewer.pos);
        }
      } else {
        message("Cannot page up");
      }
    } else if (key == KEY_HOME) {
      if (viewer.line > 0) {
        viewer.pos = 0;
        viewer.line = 0;
      } else {
        message("Start of help reached.");
      }
    } else if (key == KEY_END) {
      if (end < length) {
        // Page after page until one ends beyond the text: a text that fills its last page
        // exactly ends on a blank page.
        std::size_t page_end = end;
        while (page_end <= length) {
          const std::size_t page_start = page_end;
          viewer.pos = page_start;
          viewer.line += PAGE_ROWS;
          page_end = page_start + draw_page(w, PAGE_ROWS, columns, length);
          viewer.pos = page_start;
        }
      } else {
        message("End of help reached.");
      }
    } else if (key == KEY_UP) {
      message("Cannot cursor up");
    } else if (key == KEY_DOWN) {
      message("Cannot cursor down");
    } else if (key == KEY_BACK || key == KEY_F10) {
      return 1;
    } else {
      beep();
    }
  }
}

}  // namespace

int help_show(Window* /*window*/, const char* name, int key) {
  std::vector<unsigned char> text;
  Load loaded = Load::missing;
  if (name != nullptr) {
    if (const auto path = help_path(name)) loaded = load_text(*path, text);
  }
  if (loaded != Load::ok) {
    const bool help_name = name != nullptr && loaded == Load::missing && ends_in_hlp(name);
    message_box(MESSAGE_ATTR, help_name ? "Sorry, Help not available." : "Could not display file.",
                MSG_CONTINUE);
    return 0;
  }

  // The screen beneath is kept in a save area of the viewer's own, since the message boxes
  // for refused keys use the shared backup window.
  Window* saved = win_new(0, 0, 0, 0);
  if (saved == nullptr) return 1;
  win_overlay(screen_image, saved);

  const std::size_t length = text.size();
  Viewer viewer(std::move(text));
  if (key == KEY_FIELD_HELP) {
    viewer.form.left = 20;
    viewer.form.right = 60;
  } else {
    viewer.form.left = 0;
    viewer.form.right = 79;
  }
  if (form_open(&viewer.form)) {
    form_show_active(&viewer.form);
    viewer.page(length);
    form_close(&viewer.form);
    win_overlay(saved, screen_image);
  }
  win_delete(saved);
  return 1;
}
