// A small form of the kind the maintenance screens use, on the real terminal: a name, a
// level with a range check, a two-choice switch, an Accept key and help. Used by the
// end-to-end test, which drives it through tmux.
//   forms_demo [--help-dir DIR] RESULT_FILE
// On Accept (F1) the values are written to RESULT_FILE and the program ends with status 0;
// F10 or Esc ends it with status 1 and writes nothing.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "screen/field.h"
#include "screen/form.h"
#include "screen/frame.h"
#include "screen/help.h"
#include "screen/keyboard.h"
#include "screen/message_box.h"
#include "screen/window.h"

namespace {

char name[9] = "";
std::uint8_t level = 0;
std::uint8_t switches = 0x01;
bool accepted = false;

int level_check(void*, Window*, void*, char* text, std::int8_t, int) {
  if (std::strtol(text, nullptr, 10) > 100) {
    message_box(0x0E, "Level is out of range  0-100", MSG_CONTINUE);
    return 0;
  }
  return 1;
}

int accept(void*, char*, int, Form*, int) {
  accepted = true;
  return KEY_BACK;
}

Field demo_fields[] = {
    {.flags = F_LABEL, .row = 1, .col = 25, .attr = 0x04, .text = "Demo channel settings"},
    {.flags = F_LABEL, .row = 3, .col = 4, .attr = 0x02, .text = "Name:"},
    {.flags = F_UPPER | F_COMMIT | F_TRIM, .row = 3, .col = 12, .width = 8, .aux = 8,
     .type = 'C', .attr = 0x06, .attr2 = 0x08, .value = name, .help_file = "name.hlp",
     .text = "Enter the channel name"},
    {.flags = F_LABEL, .row = 5, .col = 4, .attr = 0x02, .text = "Level:"},
    {.flags = F_COMMIT, .row = 5, .col = 12, .width = 3, .aux = 3, .type = 'B', .attr = 0x06,
     .attr2 = 0x08, .value = &level, .text = "Enter a level 0 to 100 (100% is full)",
     .validator = level_check},
    {.flags = F_LABEL, .row = 7, .col = 4, .attr = 0x02, .text = "Power:"},
    {.flags = F_TOGGLE, .row = 7, .col = 12, .width = 4, .aux = 0, .type = 'C', .attr = 0x06,
     .attr2 = 0x08, .value = &switches, .text = "HIGH\0LOW "},
};

Form demo_form{.top = 5,
               .left = 0,
               .bottom = 20,
               .right = 79,
               .key_labels = key_labels({{1, "Accept"}, {9, " Help "}, {10, " Back "}}),
               .key_handlers = key_handlers({{1, accept}}),
               .fields = demo_fields,
               .help_file = "demo.hlp"};

int usage(std::FILE* to, int status) {
  std::fputs("usage: forms_demo [--help-dir DIR] RESULT_FILE\n", to);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::string result;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") return usage(stdout, 0);
    if (arg == "--version") {
      std::puts("forms_demo " RVX_VERSION);
      return 0;
    }
    if (arg == "--help-dir" && i + 1 < argc) {
      help_set_directory(argv[++i]);
    } else if (result.empty() && !arg.empty() && arg[0] != '-') {
      result = arg;
    } else {
      return usage(stderr, 2);
    }
  }
  if (result.empty()) return usage(stderr, 2);

  if (!ui_start()) return 3;
  if (!form_open(&demo_form)) {
    ui_stop();
    return 3;
  }
  title_draw(title_window, "Demo Works", "FORMS DEMONSTRATION", "Demo", "D1-A");
  form_fill(&demo_form);
  form_draw(&demo_form);
  int start = 0;
  while (form_run(&demo_form, start) != KEY_BACK) start = demo_form.current_field;
  form_close(&demo_form);
  ui_stop();

  if (!accepted) return 1;
  std::ofstream out(result);
  out << "name=" << name << " level=" << static_cast<int>(level)
      << " power=" << ((switches & 1) ? "HIGH" : "LOW") << '\n';
  return out ? 0 : 3;
}
