#include "maint/main_menu.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <array>

#include "common/settings.h"
#include "screen/link_box.h"
#include "link/port.h"
#include "maint/screens.h"
#include "screen/form.h"
#include "screen/frame.h"
#include "screen/keyboard.h"
#include "screen/pc_keys.h"
#include "screen/screen_backend.h"
#include "screen/stop_aware_keys.h"
#include "screen/window.h"

namespace {

constexpr const char* WARNING_LINE = "*    *    W A R N I N G    *    *";
constexpr const char* AUTHORIZATION_LINE = "- AUTHORIZED SERVICE PERSONNEL ONLY -";
constexpr const char* BEFORE_PROCESSING = "before processing.";

// Where the device's name and what follows it may go on the warning screen: from column 18
// to the last column inside the frame.
constexpr int DEVICE_COL = 18;
constexpr int DEVICE_ROW = 12;
constexpr int LAST_TEXT_COL = 77;
constexpr std::size_t DEVICE_TEXT_MAX = LAST_TEXT_COL - DEVICE_COL + 1;

// The device the program will open, as the user chose it (--port, the environment,
// rvx.conf, the port number of the 7-byte file), as the sessions name it. A nameless line
// (a test's) is shown by the port number. A name too long for the line keeps its end, where devices differ.
std::string device_shown(const MaintContext& c) {
  std::string name = c.device.name;
  if (name.empty()) name = "COM" + std::to_string(c.port_digit);
  if (name.size() > DEVICE_TEXT_MAX) name = "..." + name.substr(name.size() - (DEVICE_TEXT_MAX - 3));
  return name;
}

// The warning screen that is the main menu, for one run of the program: its texts, its
// form and the activities its soft keys start.
class MainMenu {
 public:
  explicit MainMenu(MaintContext& context);
  // fields_ points at the buffers and the digit of this very object, and form_ keeps its address
  // as context, so a copy would still work on the original's members. Deleting the copy rules out
  // a move as well.
  MainMenu(const MainMenu&) = delete;
  MainMenu& operator=(const MainMenu&) = delete;

  Form& form() { return form_; }
  void fill_texts();

 private:
  // After an activity: end the menu when the program must end, else show it again.
  int after_activity() {
    // KEY_BACK ends the loop in maint_run. A negative end_status means that no activity has set
    // one; 0 already ends the program.
    if (ctx_.end_status >= 0 || ctx_.stop_requested()) return KEY_BACK;
    form_fill(&form_);
    form_draw(&form_);
    return KEY_NONE;
  }
  static MainMenu& of(void* context) { return *static_cast<MainMenu*>(context); }

  MaintContext& ctx_;
  char warning_line_[34] = "";
  char authorization_line_[38] = "";
  char device_[DEVICE_TEXT_MAX + 1] = "";
  std::array<Field, 10> fields_{};
  Form form_;
};


MainMenu::MainMenu(MaintContext& context) : ctx_(context) {
  const std::string device = device_shown(context);
  std::snprintf(device_, sizeof device_, "%s", device.c_str());
  // "before processing." follows the device on its line when it fits, else on the next.
  const int width = static_cast<int>(device.size());
  const int after = DEVICE_COL + width + 1;
  const int room = static_cast<int>(std::strlen(BEFORE_PROCESSING)) + 1;  // and the entry
  const bool same_line = after + room - 1 <= LAST_TEXT_COL;
  const int rest_row = same_line ? DEVICE_ROW : DEVICE_ROW + 1;
  const int rest_col = same_line ? after : DEVICE_COL;
  const int entry_col = rest_col + static_cast<int>(std::strlen(BEFORE_PROCESSING));
  fields_ = {{
      {.flags = F_DISPLAY, .row = 2, .col = 22, .width = 33, .type = 'c', .attr = RED,
       .value = warning_line_},
      maint_label(4, 18, "This program modifies critical data areas"),
      maint_label(5, 18, "within the radio's personality.  Improper"),
      maint_label(6, 18, "handling could result in an inoperative or"),
      maint_label(7, 18, "malfunctioning radio.  Use extreme care."),
      {.flags = F_DISPLAY, .row = 9, .col = 19, .width = 37, .type = 'c', .attr = RED,
       .value = authorization_line_},
      maint_label(11, 18, "Please ensure the radio is connected to"),
      {.flags = F_DISPLAY, .row = DEVICE_ROW, .col = DEVICE_COL,
       .width = static_cast<std::uint8_t>(width), .type = 'c', .attr = YELLOW, .attr2 = YELLOW2,
       .value = device_},
      maint_label(rest_row, rest_col, BEFORE_PROCESSING),
      {.row = static_cast<std::uint8_t>(rest_row), .col = static_cast<std::uint8_t>(entry_col),
       .width = 1, .type = 'c', .help_file = "maint2.hlp"},
  }};
  const SoftKeyHandler reconfigure_key = [](void* m, char*, int, Form*, int) {
    reconfigure(of(m).ctx_);
    return of(m).after_activity();
  };
  const SoftKeyHandler calibrate_key = [](void* m, char*, int, Form*, int) {
    calibrate(of(m).ctx_);
    return of(m).after_activity();
  };
  const SoftKeyHandler tracking_key = [](void* m, char*, int, Form*, int) {
    tracking_data(of(m).ctx_);
    return of(m).after_activity();
  };
  form_ = Form{.top = 5, .left = 0, .bottom = 20, .right = 79,
               .key_labels = key_labels({{1, "Reconf"}, {2, "Calib "}, {6, "Track "},
                                         {9, " Help "}, {10, " Back "}}),
               .key_handlers = key_handlers({{1, reconfigure_key}, {2, calibrate_key},
                                             {6, tracking_key}}),
               .fields = fields_, .help_file = "maint.hlp", .context = this};
}

void MainMenu::fill_texts() {
  std::snprintf(warning_line_, sizeof warning_line_, "%s", WARNING_LINE);
  std::snprintf(authorization_line_, sizeof authorization_line_, "%s", AUTHORIZATION_LINE);
}

}  // namespace

void draw_main_title(const char* screen_code) {
  title_draw(title_window, MAINT_MAKER, MAINT_PRODUCT, "Maintenance", screen_code);
}

int maint_run(MaintContext& context) {
  // The link's messages, and maint's own, in the message box.
  MessageBoxEvents box;
  struct BoxEvents {
    MaintContext& context;
    LinkEvents* before;
    ~BoxEvents() { context.events = before; }
  } box_events{context, context.events};
  context.events = &box;
  const MaintSettings settings = load_settings_maint(context.program_dir);
  context.split_code = static_cast<std::uint8_t>(settings.band_code);
  context.port_digit = static_cast<std::uint8_t>(settings.port);
  MainMenu menu(context);
  Form& main_menu = menu.form();

  ScreenBackend* keyboard = screen_backend();
  if (keyboard == nullptr) {
    std::fputs("maint: no screen back end\n", stderr);
    return MAINT_EXIT_SCREEN;
  }
  StopAwareKeysInstalled keys(keyboard, context.stop);

  if (!ui_start()) {
    std::fputs("maint: cannot start the screen on this terminal (see the message above)\n",
               stderr);
    return MAINT_EXIT_SCREEN;
  }
  if (context.on_screen_started != nullptr) context.on_screen_started();
  if (!form_open(&main_menu)) {
    ui_stop();
    return MAINT_EXIT_SCREEN;
  }
  draw_main_title("L2-B");
  menu.fill_texts();
  form_fill(&main_menu);
  form_draw(&main_menu);
  int start = 0;
  while (form_run(&main_menu, start) != KEY_BACK) start = main_menu.current_field;
  form_close(&main_menu);
  ui_stop();
  return context.end_status >= 0 ? context.end_status : MAINT_EXIT_OK;
}
