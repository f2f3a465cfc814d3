#include "progradio/run.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/personality.h"
#include "common/settings.h"
#include "common/text.h"
#include "image/layout.h"
#include "image/radio_profile.h"
#include "image/tables.h"
#include "link/port.h"
#include "link/radio_protocol.h"
#include "link/transfer.h"
#include "progradio/check.h"
#include "progradio/image_builder.h"
#include "screen/keyboard.h"
#include "screen/message_box.h"
#include "screen/window.h"

namespace {

constexpr std::uint16_t TEXT_ATTR = 0x0E;
constexpr int IMAGE_LENGTH = static_cast<int>(IMAGE_SIZE);
constexpr const char* QUESTION_TAIL = " do not match.  Overwrite? ( Y or N )";

// Tracking bytes that hold a level; all zero means the radio was never calibrated.
constexpr std::array<std::size_t, 12> TRACKING_LEVEL_BYTES = {0, 2, 4, 5, 7, 9, 10, 12, 14, 15, 16, 17};

void show(const char* text, int mode, const char* second = nullptr) {
  message_box(TEXT_ATTR, text, mode, second);
}

void show_wait(const std::string& text, const std::string& second = {}) {
  show(text.c_str(), MSG_CONTINUE, second.empty() ? nullptr : second.c_str());
}

// The run's stop request (Ctrl+C), checked at every safe point.
const std::atomic<bool>* stop_flag = nullptr;

bool stop_requested() { return stop_flag && stop_flag->load(); }

// Asks a yes/no question in a standby box and reads keys until Y, y, N or n. A stop request
// answers no.
bool ask_overwrite(const char* subject) {
  const std::string question = std::string(subject) + QUESTION_TAIL;
  show(question.c_str(), MSG_STANDBY);
  for (;;) {
    const int key = key_read();
    if (stop_requested()) return false;
    if (key == 'Y' || key == 'y') return true;
    if (key == 'N' || key == 'n') return false;
  }
}

enum class Verdict { go_on, stop };

Verdict band_check(const PersonalityRecord& record, const RadioImage& image) {
  const std::size_t base = image_map::tracking.offset;
  int zeros = 0;
  for (const std::size_t i : TRACKING_LEVEL_BYTES)
    if (image[base + i] == 0) ++zeros;
  if (zeros == static_cast<int>(TRACKING_LEVEL_BYTES.size())) {
    show("Radio must have Tracking Data", MSG_CONTINUE);
    return Verdict::stop;
  }
  if (zeros > 0) show("Tracking Data may be in error", MSG_CONTINUE);

  const auto band = band_for_letter(static_cast<char>(image[HDR_BAND_LETTER]));
  if (band && *band != record.band)
    return ask_overwrite("Frequency ranges") ? Verdict::go_on : Verdict::stop;
  return Verdict::go_on;
}

// Do radio and personality belong together? Asks the user where they disagree.
Verdict compatibility_check(const PersonalityRecord& record, const RadioImage& image,
                            const RadioProfile& radio) {
  auto ask_types = [] { return ask_overwrite("Radio types") ? Verdict::go_on : Verdict::stop; };
  if (record.radio_type == RADIO_STANDARD) {
    if (radio.takes_standard) return band_check(record, image);
    return ask_types();
  }
  const bool scan_radio = (image[MODE_FLAGS_BYTE_MODE1] & 1u) != 0;
  if (radio.refuses_scan_system || image[HDR_RADIO_TYPE] == radio_type_code(RADIO_STANDARD))
    return ask_types();
  if (scan_radio && record.radio_type == RADIO_SYSTEM) return ask_types();
  if (scan_radio) return band_check(record, image);
  if (record.radio_type == RADIO_SCAN) return ask_types();
  return band_check(record, image);
}

// Reasons that keep a record from being programmed, shown before the radio is touched.
bool refuse_record(const LoadResult& loaded, const PersonalityRecord& record,
                   std::string_view identification, std::vector<std::string>& reasons) {
  if (!loaded.ok) {
    reasons.push_back(text_printf("Personality cannot be opened for update: %s",
                                    std::strerror(loaded.error)));
    return true;
  }
  if (!loaded.complete()) {
    reasons.push_back(text_printf("Personality file is incomplete: %zu of %zu bytes",
                                    loaded.bytes, PERSONALITY_SIZE));
    return true;
  }
  reasons = check_personality(record, identification);
  return !reasons.empty();
}

void show_refusal(const std::vector<std::string>& reasons) {
  std::string second = reasons.front();
  if (second.size() > 55) second.resize(55);
  if (reasons.size() > 1) {
    const std::string more = text_printf(" (+%zu more)", reasons.size() - 1);
    if (second.size() + more.size() > 55) second.resize(55 - more.size());
    second += more;
  }
  show_wait("Personality not programmed. Radio left unchanged.", second);
}

// A progress line inside the standby box of a long transfer: the box is drawn again with
// a bar as its second line each time the count moves, so the technician sees it advance.
class ProgressBox {
 public:
  ProgressBox(const char* title, const char* unit) : title_(title), unit_(unit) {}

  void update(int done, int total) {
    constexpr int WIDTH = 20;
    const int filled = total > 0 ? done * WIDTH / total : 0;
    char bar[WIDTH + 1];
    for (int i = 0; i < WIDTH; ++i) bar[i] = i < filled ? '\xDB' : '\xB0';
    bar[WIDTH] = '\0';
    const std::string line = text_printf("%s %4d of %d %s", bar, done, total, unit_);
    if (line == last_) return;
    last_ = line;
    show(title_, MSG_STANDBY, line.c_str());
  }

  TransferControl control(const std::atomic<bool>* stop) {
    TransferControl c;
    c.progress = [this](int done, int total) { update(done, total); };
    c.cancel = stop;
    return c;
  }

 private:
  const char* title_;
  const char* unit_;
  std::string last_;
};

std::tm local_now() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

// How far a session got, for the message after a stop request.
enum class Reached { before_write, writing, after_write, verified };

// The session part of the run, between port open and the end of the session. Every outcome
// but a stop request has been shown to the user when it returns.
Reached programming_session(const ProgramRun& run, int index, PersonalityRecord& record) {
  RadioImage image;
  std::array<std::uint8_t, IMAGE_SIZE> readback{};
  char identification[3] = {};

  if (prepare_radio(index, image.bytes.data(), identification) != LinkError::none)
    return Reached::before_write;
  if (stop_requested()) return Reached::before_write;

  if (compatibility_check(record, image, radio_profile(identification)) == Verdict::stop)
    return Reached::before_write;

  // The layout depends on the radio: check again with its identification before building.
  if (const auto reasons = check_personality(record, identification); !reasons.empty()) {
    show_refusal(reasons);
    return Reached::before_write;
  }
  if (stop_requested()) return Reached::before_write;

  const std::tm started = run.local_time ? run.local_time() : local_now();
  show("Building radio personality", MSG_STANDBY);
  build_image(record, image, identification, started,
              [](const char* text) { show(text, MSG_CONTINUE); });

  show("Writing radio personality", MSG_STANDBY);
  ProgressBox writing("Writing radio personality", "blocks");
  const TransferControl write_control = writing.control(run.stop);
  const LinkError written =
      radio_write_image(index, image.bytes.data(), IMAGE_LENGTH, &write_control);
  if (written == LinkError::cancelled) return Reached::writing;
  if (written != LinkError::none) {
    show_wait("Writing failed: the radio may hold a partial image.",
              "Check connections and program it again.");
    return Reached::writing;
  }

  show("Verifying radio personality", MSG_STANDBY);
  ProgressBox verifying("Verifying radio personality", "bytes");
  const TransferControl verify_control = verifying.control(run.stop);
  const LinkError verified = verify_radio(index, image.bytes.data(), readback.data(),
                                          IMAGE_LENGTH, &verify_control);
  if (verified == LinkError::cancelled) return Reached::after_write;
  if (verified != LinkError::none) {
    if (verified != LinkError::mismatch) {
      show_wait("Verify failed: the radio could not be read back.",
                "Personality file not stamped.");
      return Reached::after_write;
    }
    std::size_t at = 0;
    while (at < IMAGE_SIZE && readback[at] == image[at]) ++at;
    show_wait(text_printf("Verify failed at %04zXh: radio %02Xh, image %02Xh.", at,
                            static_cast<unsigned>(readback[at % IMAGE_SIZE]),
                            static_cast<unsigned>(image[at % IMAGE_SIZE])),
              "Personality file not stamped.");
    return Reached::after_write;
  }

  // A verified radio gets its stamp even when Ctrl+C came during the last bytes: the file
  // then tells the truth about the radio.
  stamp_programmed(record, identification, started);
  const SaveResult saved = save_personality(run.personality_path, record);
  if (!saved.ok) {
    show_wait("Radio programmed, but the file could not be stamped:",
              text_printf("%.54s", std::strerror(saved.error)));
  }
  return Reached::verified;
}

void show_stopped(Reached reached) {
  switch (reached) {
    case Reached::before_write:
      show_wait("Stopped by Ctrl+C before writing.", "Radio and personality file unchanged.");
      break;
    case Reached::writing:
      show_wait("Stopped by Ctrl+C: the radio may hold a partial image.",
                "Program it again before use. File not changed.");
      break;
    case Reached::after_write:
      show_wait("Stopped by Ctrl+C before the write was verified.",
                "Program it again before use. File not changed.");
      break;
    case Reached::verified:
      break;  // the run was complete
  }
}

}  // namespace

int progradio_run(const ProgramRun& run) {
  stop_flag = run.stop;
  if (!ui_start()) {
    std::fprintf(stderr, "progradio: cannot start the screen; it needs a terminal of at least 80x25\n");
    struct stat st {};
    return ::stat(run.personality_path.c_str(), &st) != 0 ? EXIT_NO_PERSONALITY : EXIT_NO_TERMINAL;
  }

  struct stat st {};
  if (::stat(run.personality_path.c_str(), &st) != 0) {
    show("Personality does not exist.", MSG_CONTINUE);
    ui_stop();
    return EXIT_NO_PERSONALITY;
  }

  const ProgSettings settings = load_settings_progradio(run.program_dir);
  auto record = std::make_unique<PersonalityRecord>();
  std::memset(record.get(), 0, sizeof *record);
  const LoadResult loaded = load_personality(run.personality_path, *record, OpenFor::update);

  std::vector<std::string> reasons;
  if (refuse_record(loaded, *record, "", reasons)) {
    show_refusal(reasons);
    const int status = ui_stop();
    std::fprintf(stderr, "progradio: %s not programmed:\n", run.personality_path.c_str());
    for (const std::string& r : reasons) std::fprintf(stderr, "  %s\n", r.c_str());
    return status;
  }

  // Nothing reaches the radio while the technician cannot see the screen.
  if (ui_wait_visible() && port_open(settings.port) == LinkError::none) {
    const int index = settings.port - 1;
    const Reached reached = programming_session(run, index, *record);
    // End the session before anything else, so the radio leaves programming mode even when
    // the technician walks away from the message that follows.
    delay(RADIO_END_PAUSE);
    radio_end_session(index);
    port_close(settings.port);
    if (stop_requested()) show_stopped(reached);
  }
  return ui_stop();
}
