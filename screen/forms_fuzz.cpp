// Arbitrary help files and arbitrary key sequences, shown to the help viewer, to a small
// form with every kind of field and to a form with nothing to focus: nothing may crash,
// hang or overrun.
//
// Input: byte 0 chooses what runs (bit 7 the help viewer, bit 6 the video mode, bit 5 a key
// map change, bit 4 the form with nothing to focus, bits 0-3 the field the form starts at),
// bytes 1-2 give the length of the help text that follows (little-endian, cut to what is
// there), and the remaining bytes are keys.

#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "screen/backend/headless.h"
#include "screen/field.h"
#include "screen/form.h"
#include "screen/help.h"
#include "screen/keyboard.h"
#include "tests/support/temp_dir.h"

namespace {

HeadlessScreen* current_screen = nullptr;

// Once the scripted keys have run out, every handler lets go so that the run ends.
bool keys_used_up() { return current_screen->key_underruns() > 0; }

int refusing_validator(void*, Window*, void*, char* text, std::int8_t, int) {
  return (text[0] == '9' && !keys_used_up()) ? 0 : 1;
}

int soft_key(void*, char* text, int key, Form* form, int index) {
  // Handlers may rewrite the form's texts and values while it runs.
  form_fill(form);
  form_draw(form);
  if (key == KEY_F2) std::memset(text, 'Z', 5);
  (void)index;
  return (key == KEY_F1 || keys_used_up()) ? KEY_BACK : key;
}

int page(void*, char*, int key, Form* form, int) {
  form_blank(form);
  form_fill(form);
  form_draw(form);
  return key == KEY_PGDN ? 1 : 0;
}

// A scratch help directory for the whole run, removed at exit. Kept on the heap so that it
// outlives the static destructors that run before the exit handler.
const std::string& help_dir() {
  static TempDir* scratch = nullptr;
  static const std::string* dir = [] {
    scratch = new TempDir;
    std::atexit([] { delete scratch; });
    return new std::string(scratch->path().string());
  }();
  return *dir;
}

// Codes for key bytes 0x80 and above; bytes below become printable characters.
constexpr int CODES[] = {
    KEY_LEFT,     KEY_RIGHT,     KEY_UP,         KEY_DOWN,      KEY_FIELD_START, KEY_TEXT_END,
    KEY_INSERT,   KEY_BACKSPACE, KEY_DELETE,     KEY_CLEAR,     KEY_HOME,        KEY_END,
    KEY_PGUP,     KEY_PGDN,      KEY_TAB,        KEY_BACKTAB,   KEY_ENTER,       KEY_CTRL_E,
    KEY_FIELD_HELP, KEY_WINDOW_HELP, KEY_F1,     KEY_F2,        KEY_F3,          KEY_F7,
    -39,          -36,           -35,            -29,           -28,             -20,
    KEY_BACK,     0,             KEY_F10,        KEY_F9,
};

void push_keys(HeadlessScreen& screen, const std::uint8_t* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t b = data[i];
    if (b < 0x80)
      screen.push_char(0x20 + b % 0x5f);
    else if (b >= 0xf0)
      screen.push_char(b);  // characters without a key code
    else if (b >= 0xe0)
      screen.push_char(b & 0x1f);  // control characters
    else
      screen.push_key(CODES[(b - 0x80) % std::size(CODES)]);
  }
}

struct Values {
  char name[22] = "CHANNEL-NAME-TOO-LONG";
  std::uint8_t level = 200;
  double frequency = 153.26;
  float ratio = -1.5f;
  std::int16_t offset = -32768;
  std::uint32_t count = 4294967295u;
  std::uint16_t word = 0;
  std::uint8_t switches = 0x55;
  char code[3] = "1G";
  std::uint8_t squelch = 0;
  std::uint16_t tone = 65535;
};

int run_form(const std::uint8_t* keys, std::size_t size, int start) {
  Values v;
  Field fields[] = {
      {.flags = F_LABEL, .row = 1, .col = 2, .attr = 0x02, .text = "Name %s%n:"},
      {.flags = F_UPPER | F_COMMIT | F_TRIM, .row = 1, .col = 10, .width = 8, .aux = 8,
       .type = 'C', .attr = 0x06, .attr2 = 0x08, .value = v.name, .help_file = "field.hlp",
       .text = "Enter a name %d", .validator = refusing_validator},
      {.row = 2, .col = 10, .width = 3, .aux = 3, .type = 'b', .attr = 0x06, .value = &v.level,
       .help_file = "missing.hlp", .validator = refusing_validator},
      {.flags = F_DISPLAY, .row = 2, .col = 30, .width = 9, .type = 'D', .attr = 0x06,
       .value = &v.frequency},
      {.flags = F_COMMIT, .row = 3, .col = 10, .width = 12, .aux = 12, .type = 'F',
       .attr = 0x05, .value = &v.ratio},
      {.row = 3, .col = 30, .width = 6, .aux = 6, .type = 'I', .attr = 0x05, .value = &v.offset},
      {.flags = F_AUTO_ADVANCE, .row = 4, .col = 10, .width = 10, .aux = 10, .type = 'L',
       .attr = 0x05, .value = &v.count},
      {.row = 4, .col = 30, .width = 5, .aux = 5, .type = 'Z', .attr = 0x05, .value = &v.word},
      {.flags = F_TOGGLE, .row = 5, .col = 10, .width = 3, .aux = 6, .type = 'C', .attr = 0x06,
       .value = &v.switches, .help_file = "field.hlp", .text = "YES\0NO "},
      {.flags = F_UPPER, .row = 5, .col = 77, .width = 2, .aux = 2, .type = 'c', .attr = 0x06,
       .value = v.code},
      {.row = 6, .col = 10, .width = 3, .aux = 3, .type = 'S', .attr = 0x05, .value = &v.squelch},
      {.flags = F_COMMIT, .row = 6, .col = 30, .width = 5, .aux = 5, .type = 'U', .attr = 0x05,
       .value = &v.tone, .validator = refusing_validator},
      {.flags = F_NO_TYPING, .row = 14, .col = 40, .width = 1, .type = 'C'},
      {.flags = F_LABEL, .row = 14, .col = 70, .attr = 0x02, .text = "end"},
  };
  Form form{.top = 5, .left = 0, .bottom = 20, .right = 79,
            .key_labels = key_labels({{1, "Accept"}, {2, " Find "}, {10, " Back "}}),
            .key_handlers = key_handlers({{1, soft_key}, {2, soft_key}, {7, soft_key}, {10, soft_key}}),
            .fields = fields,
            .help_file = "window.hlp",
            .page_handler = page};
  if (!form_open(&form)) return 0;
  form_fill(&form);
  form_draw(&form);
  int runs = 0;
  while (form_run(&form, start) != KEY_BACK && !keys_used_up() && ++runs < 1000) {
    start = form.current_field;
    form_fill(&form);
    form_draw(&form);
  }
  form_close(&form);
  (void)keys;
  (void)size;
  return 0;
}

// Labels and shown values only: the form waits for a key that leaves it, whatever comes.
int run_unfocusable_form(int start) {
  Values v;
  Field fields[] = {
      {.flags = F_LABEL, .row = 1, .col = 2, .attr = 0x02, .text = "Nothing to edit here"},
      {.flags = F_DISPLAY, .row = 2, .col = 10, .width = 9, .type = 'D', .attr = 0x06,
       .value = &v.frequency},
      {.flags = F_DISPLAY, .row = 2, .col = 30, .width = 5, .type = 'U', .attr = 0x06,
       .value = &v.tone},
      {.flags = F_LABEL, .row = 3, .col = 70, .attr = 0x02, .text = "end"},
  };
  Form form{.top = 5, .left = 0, .bottom = 10, .right = 79,
            .key_labels = key_labels({{1, "Accept"}, {10, " Back "}}),
            .key_handlers = key_handlers({{1, soft_key}, {10, soft_key}}),
            .fields = fields,
            .help_file = "window.hlp",
            .page_handler = page};
  if (!form_open(&form)) return 0;
  form_fill(&form);
  form_draw(&form);
  int runs = 0;
  while (form_run(&form, start) != KEY_BACK && !keys_used_up() && ++runs < 1000) form_draw(&form);
  form_close(&form);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::uint8_t mode = data[0];
  std::size_t text_size = static_cast<std::size_t>(data[1] | (data[2] << 8));
  text_size = std::min(text_size, size - 3);
  const std::uint8_t* text = data + 3;
  const std::uint8_t* keys = text + text_size;
  const std::size_t key_count = size - 3 - text_size;

  help_set_directory(help_dir());
  for (const char* name : {"field.hlp", "WINDOW.HLP"}) {
    std::ofstream out(help_dir() + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(text), static_cast<std::streamsize>(text_size));
  }

  HeadlessOptions options;
  options.startup_mode = (mode & 0x40) ? 7 : 3;
  options.keep_snapshots = false;
  HeadlessScreen screen(options);
  current_screen = &screen;
  push_keys(screen, keys, key_count);
  if ((mode & 0x80) != 0) {
    help_show(nullptr, (mode & 1) ? "field.hlp" : "window.hlp",
              (mode & 2) ? KEY_FIELD_HELP : KEY_WINDOW_HELP);
  } else {
    if (mode & 0x20) key_map[KEYMAP_PLUS] = -29;
    const int start = (mode & 0x0f) - 2;
    if ((mode & 0x10) != 0) run_unfocusable_form(start);
    else run_form(keys, key_count, start);
  }
  current_screen = nullptr;
  return 0;
}
