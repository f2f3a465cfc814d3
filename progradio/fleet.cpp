#include "progradio/fleet.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/device_text.h"
#include "platform/file_util.h"
#include "platform/system_names.h"
#include "common/personality.h"
#include "common/radio_memory.h"
#include "common/text.h"
#include "link/device.h"
#include "link/clock.h"
#include "link/radio_session.h"
#include "link/transfer.h"
#include "link/transfer_time.h"
#include "progradio/radio_steps.h"
#include "screen/message_box.h"
#include "screen/window.h"

namespace {

constexpr int TOTAL_BLOCKS = static_cast<int>(RADIO_BLOCK_COUNT);

// The fleet screen: a frame over the whole display in the message box's colours, a title,
// a header and one row per port; below them the way to stop. It takes the terminal's own
// size (at least the screen's 25 x 80), so a large terminal shows more ports and more of
// each result.
constexpr std::uint8_t FRAME_ATTR = ATTR_WHITE_ON_RED;
constexpr std::uint8_t TEXT_ATTR = ATTR_YELLOW;
constexpr int TITLE_ROW = 1;
constexpr int HEADER_ROW = 3;
constexpr int FIRST_PORT_ROW = 4;
constexpr int MIN_ROWS = 25, MIN_COLS = 80;
constexpr int PORT_WIDTH = 15, RADIO_WIDTH = 3, PHASE_WIDTH = 7;
constexpr int BAR_WIDTH = 20, MIN_BAR_WIDTH = 10;
// The result column keeps room for "partly written: 37 of 64 blocks" and a word of why;
// past its comfortable width, room goes to long port names.
constexpr int MIN_RESULT_WIDTH = 36, EASY_RESULT_WIDTH = 50;
// What one write of the window layer takes (it cuts a text at 159 characters): a wider
// terminal leaves the rest of the line blank.
constexpr int MAX_TEXT_WIDTH = 150;

// Where the fleet screen puts its parts on a display of `rows` x `cols`.
struct FleetLayout {
  int rows = MIN_ROWS, cols = MIN_COLS;
  int last_port_row = 0, footer_row = 0;
  int col_port = 2, port_width = PORT_WIDTH;
  int col_radio = 0, col_phase = 0;
  int col_bar = 0, bar_width = BAR_WIDTH;
  int col_result = 0, result_width = 0;
  int port_rows() const { return last_port_row - FIRST_PORT_ROW + 1; }
};

FleetLayout fleet_layout(int rows, int cols, std::size_t longest_port) {
  FleetLayout l;
  l.rows = std::max(rows, MIN_ROWS);
  l.cols = std::max(cols, MIN_COLS);
  l.footer_row = l.rows - 2;
  l.last_port_row = l.rows - 4;
  // Inside the frame, a blank column each side; between the columns one blank (two before
  // the result).
  const int inside = l.cols - 4;
  const int fixed = 1 + RADIO_WIDTH + 1 + PHASE_WIDTH + 1 + 2;
  l.result_width = inside - fixed - l.port_width - l.bar_width;
  if (l.result_width < MIN_RESULT_WIDTH) {
    l.bar_width = std::max(MIN_BAR_WIDTH, l.bar_width - (MIN_RESULT_WIDTH - l.result_width));
    l.result_width = inside - fixed - l.port_width - l.bar_width;
  }
  const int longest = static_cast<int>(std::min<std::size_t>(longest_port, MAX_TEXT_WIDTH));
  if (l.result_width > EASY_RESULT_WIDTH && longest > l.port_width) {
    const int more = std::min(longest - l.port_width, l.result_width - EASY_RESULT_WIDTH);
    l.port_width += more;
    l.result_width -= more;
  }
  l.result_width = std::min(l.result_width, MAX_TEXT_WIDTH);
  l.col_radio = l.col_port + l.port_width + 1;
  l.col_phase = l.col_radio + RADIO_WIDTH + 1;
  l.col_bar = l.col_phase + PHASE_WIDTH + 1;
  l.col_result = l.col_bar + l.bar_width + 2;
  return l;
}

const char* phase_name(RadioPhase phase) {
  switch (phase) {
    case RadioPhase::waiting: return "";
    case RadioPhase::wake: return "wake";
    case RadioPhase::read: return "read";
    case RadioPhase::write: return "write";
    case RadioPhase::verify: return "verify";
    case RadioPhase::done: return "done";
  }
  return "";
}

// What the screen shows of one radio; changed by the radio's thread under Fleet::mutex.
struct Shown {
  std::string identification;
  RadioPhase phase = RadioPhase::waiting;
  int done = 0, total = 0;
  TransferTimes times;  // of the transfer that runs
  std::string result;  // the last failure while it runs; the outcome once it has ended
  bool finished = false;
  bool verified = false;
};

// One port of the fleet. The thread owns reporter (with the radio's outcome), setup and
// record while it runs; the main thread reads them only after joining it.
struct Radio {
  FleetPort port;
  Reporter reporter;
  StepSetup setup;
  std::unique_ptr<PersonalityRecord> record;
  std::unique_ptr<PortTrace> trace;  // --trace: this port's file
  bool reached = false;  // the port opened: the run belongs in the programming log
  std::uint32_t began = 0, ended = 0;  // link clock, hundredths
  Shown shown;
  // Line mode: the last quarter of a transfer printed, per title.
  const char* progress_title = nullptr;
  int progress_quarter = -1;
};

struct Fleet {
  const ProgramRun& run;
  const LoadResult& loaded;
  bool lines;             // line mode: every event a line on standard error
  std::vector<std::unique_ptr<Radio>> radios;
  std::mutex mutex;
  std::condition_variable changed_cv;
  bool changed = false;
  int finished = 0;

  // A change the screen should show; the caller holds the mutex.
  void changed_locked() {
    changed = true;
    changed_cv.notify_all();
  }

  // Line mode: one line for the event, prefixed with the port; the caller holds the mutex.
  void line_locked(const Radio& r, const std::string& text) {
    std::fprintf(run.err, "%s: %s\n", r.port.name.c_str(), text.c_str());
    std::fflush(run.err);
  }
};

std::string short_port(const std::string& name, int width) {
  const auto w = static_cast<std::size_t>(width);
  return name.size() <= w ? name : name.substr(name.size() - w);
}

std::string progress_bar(int done, int total, int width) {
  const int filled = total > 0 ? std::min(done, total) * width / total : 0;
  std::string bar;
  for (int i = 0; i < width; ++i) bar += i < filled ? '\xDB' : '\xB0';
  return bar;
}

std::string result_while_running(const Shown& s, int width) {
  if (!s.result.empty()) return s.result;
  if (s.total <= 0) return "";
  return fleet_progress_text(s.done, s.total, s.times, width);
}

// The result column of a row: its text in lines of the column's width broken at word
// ends, as many as `lines` allows; the last one shortened at a word end when more is left.
std::vector<std::string> result_lines(const Shown& s, const FleetLayout& l, int lines) {
  const std::string result = s.finished ? s.result : result_while_running(s, l.result_width);
  std::vector<std::string> out =
      wrap_words(result, static_cast<std::size_t>(l.result_width), static_cast<std::size_t>(lines));
  if (out.empty()) out.emplace_back();
  return out;
}

// One port's row, and the lines below it that its result takes.
void draw_row(Window* w, const FleetLayout& l, int row, const std::string& port, const Shown& s,
              const std::vector<std::string>& result) {
  win_print_at(w, TEXT_ATTR, row, l.col_port, "%-*.*s", l.port_width, l.port_width,
               short_port(port, l.port_width).c_str());
  win_print_at(w, TEXT_ATTR, row, l.col_radio, "%-3.3s", s.identification.c_str());
  win_print_at(w, TEXT_ATTR, row, l.col_phase, "%-7.7s", phase_name(s.phase));
  if (s.phase != RadioPhase::waiting)
    win_puts_at(w, TEXT_ATTR, row, l.col_bar, progress_bar(s.done, s.total, l.bar_width).c_str());
  const std::uint8_t attr = s.finished && !s.verified ? ATTR_BRIGHT_WHITE : TEXT_ATTR;
  for (std::size_t i = 0; i < result.size(); ++i)
    win_puts_at(w, attr, row + static_cast<int>(i), l.col_result, result[i].c_str());
}

// The whole fleet screen from the rows as they stand. A result longer than its column
// takes the lines to spare below its row; more ports than rows: the last row counts those
// that did not fit.
void draw_fleet(Window* w, const FleetLayout& l, const std::string& file,
                const std::vector<std::string>& ports, const std::vector<Shown>& rows,
                bool stopping) {
  win_clear(w);
  win_box(w, FRAME_ATTR, BOX_SINGLE, 0, l.rows - 1, 0, l.cols - 1);
  // The frame's right side where the window layer draws none (past column 80).
  for (int r = 1; r < l.rows - 1; ++r) win_puts_at(w, FRAME_ATTR, r, l.cols - 1, "\xB3");
  const std::string title = fit_words(
      text_printf("Programming %zu radios from %s", ports.size(), name_for_line(file).c_str()),
      static_cast<std::size_t>(std::min(l.cols - 4, MAX_TEXT_WIDTH)));
  const int title_col = std::max(2, (l.cols - static_cast<int>(title.size())) / 2);
  win_puts_at(w, TEXT_ATTR, TITLE_ROW, title_col, title.c_str());
  win_puts_at(w, ATTR_BRIGHT_WHITE, HEADER_ROW, l.col_port, "Port");
  win_puts_at(w, ATTR_BRIGHT_WHITE, HEADER_ROW, l.col_radio, "ID");
  win_puts_at(w, ATTR_BRIGHT_WHITE, HEADER_ROW, l.col_phase, "Phase");
  win_puts_at(w, ATTR_BRIGHT_WHITE, HEADER_ROW, l.col_bar, "Progress");
  win_puts_at(w, ATTR_BRIGHT_WHITE, HEADER_ROW, l.col_result, "Result");
  const auto port_rows = static_cast<std::size_t>(l.port_rows());
  const std::size_t fit = ports.size() <= port_rows ? ports.size() : port_rows - 1;
  int spare = static_cast<int>(port_rows - (fit < ports.size() ? fit + 1 : fit));
  int row = FIRST_PORT_ROW;
  for (std::size_t i = 0; i < fit; ++i) {
    const std::vector<std::string> result = result_lines(rows[i], l, 1 + spare);
    spare -= static_cast<int>(result.size()) - 1;
    draw_row(w, l, row, ports[i], rows[i], result);
    row += static_cast<int>(result.size());
  }
  if (fit < ports.size()) {
    int verified = 0, failed = 0, running = 0;
    for (std::size_t i = fit; i < ports.size(); ++i) {
      if (!rows[i].finished) ++running;
      else if (rows[i].verified) ++verified;
      else ++failed;
    }
    win_print_at(w, TEXT_ATTR, l.last_port_row, l.col_port,
                 "and %zu more ports: %d verified, %d failed, %d running", ports.size() - fit,
                 verified, failed, running);
  }
  const char* footer = stopping ? "Stopping every radio at its next block. Please standby."
                                : "Ctrl+C stops every radio at its next block.";
  win_puts_at(w, TEXT_ATTR, l.footer_row, (l.cols - static_cast<int>(std::strlen(footer))) / 2,
              footer);
  win_show(w);
}

// The fleet's window at the display's size as it is now, made again when that changed.
const FleetLayout& fit_screen(WindowPtr& screen, FleetLayout& layout, std::size_t longest_port) {
  int rows = 0, cols = 0;
  screen_display_size(rows, cols);
  const FleetLayout now = fleet_layout(rows, cols, longest_port);
  if (!screen || now.rows != layout.rows || now.cols != layout.cols) {
    screen.reset(win_new(now.rows, now.cols, 0, 0));
  }
  layout = now;
  return layout;
}

// What the summary, the screen and the radio's last line say of a radio that has ended.
std::string result_of(const Radio& r) { return radio_result(r.reporter.outcome); }

// The radio's messages, progress and phases, for its row or its lines.
void connect(Fleet& fleet, Radio& r) {
  const bool lines = fleet.lines;
  r.reporter.sink = [&fleet, &r, lines](const char* text, int mode, const char* second) {
    std::lock_guard lock(fleet.mutex);
    const std::string line =
        second != nullptr && second[0] != '\0' ? std::string(text) + " " + second : text;
    if (lines) fleet.line_locked(r, line);
    if (mode == LINK_WAIT_KEY) r.shown.result = line;
    if (std::strcmp(text, PREPARING_TEXT) == 0) r.shown.phase = RadioPhase::read;
    fleet.changed_locked();
  };
  r.reporter.progress = [&fleet, &r, lines](const char* title, int done, int total,
                                             const TransferTimes& times) {
    std::lock_guard lock(fleet.mutex);
    r.shown.done = done;
    r.shown.total = total;
    r.shown.times = times;
    if (lines) {
      // A line at the start, at each quarter and at the end, as a single run prints them.
      const int quarter = total > 0 ? done * 4 / total : 0;
      if (title != r.progress_title || quarter != r.progress_quarter) {
        r.progress_title = title;
        r.progress_quarter = quarter;
        fleet.line_locked(r, progress_line(title, done, total, times));
      }
    }
    fleet.changed_locked();
  };
  r.reporter.phase = [&fleet, &r](RadioPhase phase) {
    std::lock_guard lock(fleet.mutex);
    r.shown.phase = phase;
    r.shown.done = 0;
    r.shown.total = 0;
    r.shown.identification = r.reporter.outcome.identification;
    fleet.changed_locked();
  };
}

// One radio, on its own thread, from the port open to the end of its session.
void program_one(Fleet& fleet, Radio& r) {
  const ProgramRun& run = fleet.run;
  LinkClock& clock = run.clock != nullptr ? *run.clock : system_link_clock();
  r.began = clock.now();
  ReporterEvents events(r.reporter);
  // No radio of a fleet waits for a key: --yes, --no, or refused.
  OptionAnswers answers(r.reporter, run.answer);
  {
    DeviceSource device = r.port.device ? r.port.device : device_source(r.port.name);
    RadioSession radio({.events = &events, .device = std::move(device), .wire = run.wire, .stop = run.stop,
                        .trace = r.trace.get(), .clock = &clock});
    r.reporter.outcome.link = radio.open_failure();
    if (radio.is_open()) {
      r.reached = true;
      programming_session(r.reporter, answers, r.setup, radio.port(), *r.record, fleet.loaded);
    }
  }  // the pause, "G9" and the port closed
  const RadioOutcome& outcome = r.reporter.outcome;
  if (r.reporter.stopping() && !outcome.verified) show_stopped(r.reporter);
  r.ended = clock.now();
  std::lock_guard lock(fleet.mutex);
  r.shown.phase = RadioPhase::done;
  r.shown.identification = outcome.identification;
  r.shown.verified = outcome.verified;
  r.shown.finished = true;
  // What became of this radio; the file is stamped once after every session, and the
  // summary says so.
  r.shown.result = result_of(r);
  if (fleet.lines) fleet.line_locked(r, r.shown.result);
  ++fleet.finished;
  fleet.changed_locked();
}

// The same device under two names (a link, /dev/serial/by-id/...) would be one radio
// programmed twice at once: refused before any port opens. "" when all differ.
std::string same_device(const std::vector<FleetPort>& ports) {
  struct Seen {
    FileStatus status;
    const std::string* name;
  };
  std::vector<Seen> seen;
  // A port on a serial server: the same host and port, however written or reached.
  std::vector<std::pair<std::string, const std::string*>> servers;
  for (const FleetPort& p : ports) {
    DeviceText d;
    std::string error;
    if (!is_network_device_text(p.name) || !parse_device_text(p.name, d, error)) continue;
    const std::string identity = device_identity(d);
    for (const auto& [other, name] : servers)
      if (other == identity) return *name + " and " + p.name + " are the same port of one server";
    servers.push_back({identity, &p.name});
  }
  for (const FleetPort& p : ports) {
    if (p.device) continue;  // a test's line
    if (is_network_device_text(p.name)) continue;
    const FileStatus st = file_status(p.name);
    if (!st.exists()) continue;  // its session says why it cannot open
    for (const Seen& s : seen)
      if (s.status.same_file(st)) return *s.name + " and " + p.name + " are the same device";
    seen.push_back({st, &p.name});
  }
  return {};
}

// Refused before any port opens: the reason on standard error, the status returned.
int refuse_fleet(const ProgramRun& run, const std::string& reason, int status) {
  std::fprintf(run.err, "progradio: %s: not programmed: %s\n",
               name_for_line(run.personality_path).c_str(), reason.c_str());
  std::fflush(run.err);
  return status;
}

void print_summary(const ProgramRun& run, const Fleet& fleet) {
  std::FILE* out = run.out;
  // With per-radio personalities each row shows its radio's QX Star unit identity.
  const bool units = !fleet.radios.empty() && fleet.radios.front()->port.record.has_value();
  std::fprintf(out, "%-20s %-5s %s%6s %8s  %s\n", "PORT", "RADIO", units ? " UNIT " : "", "BLOCKS",
               "SECONDS", "RESULT");
  for (const auto& r : fleet.radios) {
    const double seconds = static_cast<double>(r->ended - r->began) / 100.0;
    const RadioOutcome& o = r->reporter.outcome;
    const std::string unit = units ? text_printf("%5u ", unsigned{r->record->star_id}) : "";
    std::fprintf(out, "%-20s %-5s %s%6d %8.1f  %s\n", r->port.name.c_str(),
                 o.identification[0] != '\0' ? o.identification : "-", unit.c_str(), o.blocks_sent,
                 seconds, result_of(*r).c_str());
  }
  std::fflush(out);
}

// The radios written across a type or band mismatch (--yes), named once more below the
// summary so that nobody misses one.
void print_overwritten(std::FILE* out, const Fleet& fleet) {
  std::string list;
  for (const auto& r : fleet.radios)
    if (!r->reporter.outcome.overwritten.empty() && r->reporter.outcome.blocks_sent > 0)
      list += (list.empty() ? "" : ", ") + r->port.name;
  if (!list.empty())
    std::fprintf(out, "progradio: written across a type or band mismatch (--yes): %s.\n",
                 list.c_str());
}

// Every reason each refused radio was refused for; its row gives the first.
void print_refusals(std::FILE* err, const Fleet& fleet) {
  for (const auto& r : fleet.radios) {
    if (r->reporter.outcome.reasons.empty()) continue;
    std::fprintf(err, "progradio: %s: not written, refused for:\n", r->port.name.c_str());
    for (const std::string& reason : r->reporter.outcome.reasons)
      std::fprintf(err, "  %s\n", reason.c_str());
  }
}

std::vector<Shown> rows_of(const Fleet& fleet) {
  std::vector<Shown> rows;
  for (const auto& r : fleet.radios) rows.push_back(r->shown);
  return rows;
}

// A name a shell and `radioimage write NAME` take as it is: never starting with '-' or
// '.', no character outside letters, digits, '.', '_', '+' and '-'.
std::string safe_file_part(std::string text, const char* otherwise) {
  for (char& c : text)
    if (!std::isalnum(static_cast<unsigned char>(c)) && std::strchr("._+-", c) == nullptr) c = '_';
  text.erase(0, text.find_first_not_of("-._"));
  return text.empty() ? std::string(otherwise) : text;
}

// A port's device name as part of a file name: without "/dev/", other slashes as '-'; a
// port on a serial server as its kind, host and port.
std::string port_file_part(const std::string& port) {
  if (DeviceText d; is_network_device_text(port)) {
    if (std::string why; parse_device_text(port, d, why))
      return safe_file_part((d.kind == DeviceKind::tcp ? "tcp-" : "rfc2217-") + d.host + "-" +
                                std::to_string(d.port),
                            "port");
  }
  std::string name = port.rfind("/dev/", 0) == 0 ? port.substr(5) : port;
  std::replace(name.begin(), name.end(), '/', '-');
  return safe_file_part(name, "port");
}

}  // namespace

std::string fleet_progress_text(int done, int total, const TransferTimes& times, int width) {
  const std::string both = transfer_times_text(times);
  for (std::string text : {text_printf("%d of %d blocks, %s", done, total, both.c_str()),
                           text_printf("%d/%d %s", done, total, both.c_str())})
    if (text.size() <= static_cast<std::size_t>(width)) return text;
  return text_printf("%d/%d, %s left", done, total, minutes_text(times.left, true).c_str());
}

std::string fleet_trace_path(const std::string& trace, const std::string& port) {
  const std::size_t base = trace.size() - name_in_path(trace).size();
  const std::size_t dot = trace.rfind('.');
  // A dot that starts the name (".trace") is no extension.
  const std::size_t at = dot != std::string::npos && dot > base ? dot : trace.size();
  return trace.substr(0, at) + "-" + port_file_part(port) + trace.substr(at);
}

std::string fleet_backup_path(const std::string& directory, const std::string& port,
                              const char* identification, const std::tm& when) {
  const std::string name = port_file_part(port);
  const std::string id =
      safe_file_part(identification != nullptr ? std::string(identification) : std::string(), "radio");
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &when);
  const std::string base = path_in_folder(directory, name + "-" + id + "-" + stamp);
  std::string path = base + ".img";
  for (int n = 2; new_file_problem(path) == EEXIST && n < 1000; ++n)
    path = base + "-" + std::to_string(n) + ".img";
  return path;
}

int progradio_fleet(const ProgramRun& run, const std::vector<FleetPort>& ports) {
  // The checks that need no radio, once, before any port opens.
  if (!file_status(run.personality_path).exists())
    return refuse_fleet(run, "Personality does not exist.", EXIT_NO_PERSONALITY);
  if (const std::string same = same_device(ports); !same.empty())
    return refuse_fleet(run, same + "; give each radio's port once.", EXIT_NO_PERSONALITY);
  auto record = std::make_unique<PersonalityRecord>();
  std::memset(record.get(), 0, sizeof *record);
  const LoadResult loaded = load_personality(run.personality_path, *record, OpenFor::update);
  if (std::vector<std::string> reasons; refuse_record(loaded, *record, "", reasons)) {
    refuse_fleet(run, "Personality not programmed. No radio touched.", EXIT_NOT_PROGRAMMED);
    for (const std::string& r : reasons) std::fprintf(run.err, "  %s\n", r.c_str());
    return EXIT_NOT_PROGRAMMED;
  }
  if (!run.backup_path.empty())
    if (const std::string problem = backup_dir_problem(run.backup_path); !problem.empty())
      return refuse_fleet(run, "the backups cannot be saved in " + problem + ". No radio touched.",
                          EXIT_NOT_PROGRAMMED);
  const bool own_files = !ports.empty() && !ports.front().out_path.empty();
  for (const FleetPort& p : ports)
    if (own_files)
      if (const int e = new_file_problem(p.out_path); e != 0)
        return refuse_fleet(run, p.out_path + ": " + (e == EEXIST ? "exists already" : std::strerror(e)) +
                                     "; each radio's personality goes to a new file. No radio touched.",
                            EXIT_NOT_PROGRAMMED);
  if (run.stop != nullptr && run.stop->load())
    return refuse_fleet(run, "stopped before any port opened.", EXIT_NOT_PROGRAMMED);
  // Every port's trace file, before any port opens.
  std::vector<std::unique_ptr<PortTrace>> traces;
  if (!run.trace_path.empty())
    for (const FleetPort& p : ports) {
      traces.push_back(open_trace(run.err, fleet_trace_path(run.trace_path, p.name)));
      if (!traces.back())
        return refuse_fleet(run, "the trace cannot be written. No radio touched.", EXIT_NO_PERSONALITY);
    }

  if (!run.line_mode && !ui_start()) {
    std::fprintf(run.err,
                 "progradio: cannot start the screen on this terminal; --batch runs without it\n");
    return EXIT_NO_TERMINAL;
  }
  const auto close_screen = [&] {
    if (!run.line_mode) ui_stop();
  };
  if (!ui_wait_visible()) {
    close_screen();
    return refuse_fleet(run, "The screen could not be shown; no radio was touched.",
                        EXIT_NOT_PROGRAMMED);
  }

  // One date for every radio, taken before building: the images and the stamp agree.
  const std::tm started = run.local_time ? run.local_time() : local_now();

  Fleet fleet{run, loaded, run.line_mode, {}, {}, {}, false, 0};
  for (std::size_t i = 0; i < ports.size(); ++i) {
    const FleetPort& p = ports[i];
    auto r = std::make_unique<Radio>();
    r->port = p;
    if (i < traces.size()) r->trace = std::move(traces[i]);
    r->reporter.line_mode = true;
    r->reporter.fleet = true;
    r->reporter.err = run.err;
    r->reporter.second_room = message_box_second_room;
    r->reporter.stop = run.stop;
    r->reporter.stop_signal = run.stop_signal;
    r->setup.stamp = false;  // once for every radio, after all have ended
    r->setup.local_time = [started] { return started; };
    r->setup.port_name = p.name;
    if (!run.backup_path.empty())
      r->setup.name_backup = [&run, port = p.name](const char* identification, const std::tm& when) {
        return fleet_backup_path(run.backup_path, port, identification, when);
      };
    r->record = std::make_unique<PersonalityRecord>(p.record ? *p.record : *record);
    fleet.radios.push_back(std::move(r));
  }
  for (auto& r : fleet.radios) connect(fleet, *r);

  std::vector<std::string> names;
  std::size_t longest_port = 0;
  for (const FleetPort& p : ports) {
    names.push_back(p.name);
    longest_port = std::max(longest_port, p.name.size());
  }
  WindowPtr screen;
  FleetLayout layout;
  const auto draw = [&](const std::vector<Shown>& rows, bool stopping) {
    if (run.line_mode) return;
    fit_screen(screen, layout, longest_port);
    if (screen) draw_fleet(screen.get(), layout, run.personality_path, names, rows, stopping);
  };
  draw(rows_of(fleet), false);

  std::vector<std::thread> threads;
  for (auto& r : fleet.radios) threads.emplace_back(program_one, std::ref(fleet), std::ref(*r));
  {
    // The screen is drawn here only, from a copy of the rows taken under the lock.
    std::unique_lock lock(fleet.mutex);
    const auto total = static_cast<int>(fleet.radios.size());
    for (;;) {
      fleet.changed_cv.wait(lock, [&] { return fleet.changed || fleet.finished == total; });
      fleet.changed = false;
      const bool all_ended = fleet.finished == total;  // then these rows are the last
      if (!run.line_mode) {
        const std::vector<Shown> rows = rows_of(fleet);
        lock.unlock();
        draw(rows, run.stop != nullptr && run.stop->load());
        lock.lock();
      }
      if (all_ended) break;
    }
  }
  for (std::thread& t : threads) t.join();

  // The stamp, once: the date taken before building and the revision of the first
  // verified radio in port order.
  const Radio* first = nullptr;
  for (const auto& r : fleet.radios)
    if (r->reporter.outcome.verified) {
      first = r.get();
      break;
    }
  SaveResult saved{};
  int own_saved = 0;
  if (own_files) {
    // Each verified radio's own personality, stamped, in its own new file; FILE stays.
    saved.ok = true;
    for (auto& r : fleet.radios) {
      RadioOutcome& o = r->reporter.outcome;
      if (!o.verified) continue;
      stamp_programmed(*r->record, o.identification, started);
      const SaveResult own = save_personality(r->port.out_path, *r->record);
      o.stamped = own.ok;
      if (own.ok) ++own_saved;
      else
        std::fprintf(run.err, "progradio: %s: its personality could not be saved in %s: %s\n",
                     r->port.name.c_str(), r->port.out_path.c_str(), save_error_text(own.error));
      saved.ok = saved.ok && own.ok;
    }
  } else if (first != nullptr) {
    stamp_programmed(*record, first->reporter.outcome.identification, started);
    saved = stamp_personality_file(run.personality_path, loaded, *record, [&] {
      std::fprintf(run.err, "progradio: %s is held by another program; the stamp waits up to %d seconds for it\n",
                   run.personality_path.c_str(), FILE_LOCK_WAIT_MS / 1000);
      std::fflush(run.err);
    });
    for (auto& r : fleet.radios) r->reporter.outcome.stamped = r->reporter.outcome.verified && saved.ok;
  }
  int log_error = 0;
  for (const auto& r : fleet.radios)
    if (r->reached)
      if (const int e = log_programming_run(r->reporter.outcome, run.personality_path, *r->record, r->port.name);
          e != 0)
        log_error = e;
  screen.reset();
  close_screen();
  for (const auto& r : fleet.radios) finish_trace(run.err, r->trace.get());

  print_summary(run, fleet);
  int verified = 0;
  std::vector<std::string> revisions;
  for (const auto& r : fleet.radios)
    if (const RadioOutcome& o = r->reporter.outcome; o.verified) {
      ++verified;
      if (std::find(revisions.begin(), revisions.end(), o.identification) == revisions.end())
        revisions.emplace_back(o.identification);
    }
  const std::string file = name_for_line(run.personality_path);
  if (own_files) {
    std::fprintf(run.out, "progradio: %d of %zu radios verified; %d radios' own personalities saved, %s not stamped.\n",
                 verified, fleet.radios.size(), own_saved, file.c_str());
  } else if (first == nullptr) {
    std::fprintf(run.out, "progradio: %s not stamped: no radio verified.\n", file.c_str());
  } else if (!saved.ok) {
    std::fprintf(run.out, "progradio: %s: %d of %zu radios verified, but the file could not be stamped: %s\n",
                 file.c_str(), verified, fleet.radios.size(), save_error_text(saved.error));
  } else {
    std::fprintf(run.out, "progradio: %s stamped %s with software revision %.3s of %s; %d of %zu radios verified.\n",
                 file.c_str(), std::string(field_text(record->programmed_date)).c_str(),
                 first->reporter.outcome.identification, first->port.name.c_str(), verified, fleet.radios.size());
  }
  if (revisions.size() > 1) {
    std::string list;
    for (const std::string& rev : revisions) list += (list.empty() ? "" : ", ") + rev;
    std::fprintf(run.out,
                 "progradio: the verified radios report different software revisions (%s); the "
                 "file records %.3s, the revision of %s.\n",
                 list.c_str(), first->reporter.outcome.identification, first->port.name.c_str());
  }
  print_overwritten(run.out, fleet);
  std::fflush(run.out);
  print_refusals(run.err, fleet);
  for (const auto& r : fleet.radios)
    if (r->reporter.outcome.link.error == LinkError::permission_denied) print_group_hint(run.err, r->port.name);
  for (const auto& r : fleet.radios)
    if (const RadioOutcome& o = r->reporter.outcome; o.backed_up && !o.verified && o.blocks_sent > 0)
      std::fprintf(run.err,
                   "progradio: %s: the radio as it was is in %s; to put it back: radioimage write "
                   "--port %s %s\n",
                   r->port.name.c_str(), o.backup_path.c_str(), r->port.name.c_str(),
                   o.backup_path.c_str());
  if (log_error != 0)
    std::fprintf(run.err, "progradio: warning: the programming log could not be written: %s\n",
                 std::strerror(log_error));
  std::fflush(run.err);
  return verified == static_cast<int>(fleet.radios.size()) && saved.ok ? EXIT_PROGRAMMED
                                                                       : EXIT_NOT_PROGRAMMED;
}
