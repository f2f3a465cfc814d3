#include "progradio/fleet.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/file_util.h"
#include "common/personality.h"
#include "common/radio_memory.h"
#include "common/text.h"
#include "link/backend/posix_serial.h"
#include "link/clock.h"
#include "link/radio_session.h"
#include "link/transfer.h"
#include "link/transfer_time.h"
#include "progradio/radio_steps.h"
#include "screen/window.h"

namespace {

constexpr int TOTAL_BLOCKS = static_cast<int>(RADIO_BLOCK_COUNT);

// The fleet screen: a frame over the whole screen in the message box's colours, a title,
// a header and one row per port; below them the way to stop.
constexpr std::uint8_t FRAME_ATTR = ATTR_WHITE_ON_RED;
constexpr std::uint8_t TEXT_ATTR = ATTR_YELLOW;
constexpr int TITLE_ROW = 1;
constexpr int HEADER_ROW = 3;
constexpr int FIRST_PORT_ROW = 4;
constexpr int LAST_PORT_ROW = 21;
constexpr int FOOTER_ROW = 23;
constexpr int PORT_ROWS = LAST_PORT_ROW - FIRST_PORT_ROW + 1;
constexpr int COL_PORT = 2, PORT_WIDTH = 15;
constexpr int COL_RADIO = 18;
constexpr int COL_PHASE = 22;
constexpr int COL_BAR = 30, BAR_WIDTH = 20;
constexpr int COL_RESULT = 52, RESULT_WIDTH = 26;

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

// One port of the fleet. The thread owns reporter, session and record while it runs; the
// main thread reads them only after joining it.
struct Radio {
  FleetPort port;
  Reporter reporter;
  Session session;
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
  const ProgramRun& run;  // what each radio's steps take: no radio asks a question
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

std::string progress_bar(int done, int total) {
  const int filled = total > 0 ? std::min(done, total) * BAR_WIDTH / total : 0;
  std::string bar;
  for (int i = 0; i < BAR_WIDTH; ++i) bar += i < filled ? '\xDB' : '\xB0';
  return bar;
}

// The blocks with the time gone and left while a transfer runs, as much as the column
// holds: "37/64 0:29 gone, 0:22 left", else without the time gone.
std::string result_while_running(const Shown& s) {
  if (!s.result.empty()) return s.result;
  if (s.total <= 0) return "";
  const std::string count = text_printf("%d/%d", s.done, s.total);
  const std::string full = count + " " + transfer_times_text(s.times);
  if (full.size() <= static_cast<std::size_t>(RESULT_WIDTH)) return full;
  return count + ", " + minutes_text(s.times.left, true) + " left";
}

void draw_row(Window* w, int row, const std::string& port, const Shown& s) {
  win_print_at(w, TEXT_ATTR, row, COL_PORT, "%-*.*s", PORT_WIDTH, PORT_WIDTH,
               short_port(port, PORT_WIDTH).c_str());
  win_print_at(w, TEXT_ATTR, row, COL_RADIO, "%-3.3s", s.identification.c_str());
  win_print_at(w, TEXT_ATTR, row, COL_PHASE, "%-7.7s", phase_name(s.phase));
  if (s.phase != RadioPhase::waiting)
    win_puts_at(w, TEXT_ATTR, row, COL_BAR, progress_bar(s.done, s.total).c_str());
  const std::string result = s.finished ? s.result : result_while_running(s);
  win_print_at(w, s.finished && !s.verified ? ATTR_BRIGHT_WHITE : TEXT_ATTR, row, COL_RESULT,
               "%-*.*s", RESULT_WIDTH, RESULT_WIDTH, result.c_str());
}

// The whole fleet screen from the rows as they stand. More ports than rows: the last row
// counts those that did not fit.
void draw_fleet(Window* w, const std::string& file, const std::vector<std::string>& ports,
                const std::vector<Shown>& rows, bool stopping) {
  win_clear(w);
  win_box(w, FRAME_ATTR, BOX_SINGLE, 0, w->rows - 1, 0, w->cols - 1);
  const std::string title =
      text_printf("Programming %zu radios from %s", ports.size(), name_for_line(file).c_str());
  const int title_col = std::max(2, (w->cols - static_cast<int>(title.size())) / 2);
  win_print_at(w, TEXT_ATTR, TITLE_ROW, title_col, "%.76s", title.c_str());
  win_puts_at(w, ATTR_BRIGHT_WHITE, HEADER_ROW, COL_PORT, "Port");
  win_puts_at(w, ATTR_BRIGHT_WHITE, HEADER_ROW, COL_RADIO, "ID");
  win_puts_at(w, ATTR_BRIGHT_WHITE, HEADER_ROW, COL_PHASE, "Phase");
  win_puts_at(w, ATTR_BRIGHT_WHITE, HEADER_ROW, COL_BAR, "Progress");
  win_puts_at(w, ATTR_BRIGHT_WHITE, HEADER_ROW, COL_RESULT, "Result");
  const std::size_t fit = ports.size() <= PORT_ROWS ? ports.size() : PORT_ROWS - 1;
  for (std::size_t i = 0; i < fit; ++i)
    draw_row(w, FIRST_PORT_ROW + static_cast<int>(i), ports[i], rows[i]);
  if (fit < ports.size()) {
    int verified = 0, failed = 0, running = 0;
    for (std::size_t i = fit; i < ports.size(); ++i) {
      if (!rows[i].finished) ++running;
      else if (rows[i].verified) ++verified;
      else ++failed;
    }
    win_print_at(w, TEXT_ATTR, LAST_PORT_ROW, COL_PORT,
                 "and %zu more ports: %d verified, %d failed, %d running", ports.size() - fit,
                 verified, failed, running);
  }
  const char* footer = stopping ? "Stopping every radio at its next block. Please standby."
                                : "Ctrl+C stops every radio at its next block.";
  win_puts_at(w, TEXT_ATTR, FOOTER_ROW, (w->cols - static_cast<int>(std::strlen(footer))) / 2,
              footer);
  win_refresh(w);
}

// What the summary and the screen say of a radio that has ended.
std::string result_of(const Radio& r) {
  const Session& s = r.session;
  std::string result;
  if (s.verified) {
    result = s.stamped ? "verified" : "verified, file not stamped";
    if (r.reporter.tracking_doubtful) result += std::string("; ") + TRACKING_DOUBT_TEXT;
    return result;
  }
  return "not programmed: " + (r.reporter.outcome.empty() ? std::string("stopped") : r.reporter.outcome);
}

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
    r.shown.identification = r.session.identification;
    fleet.changed_locked();
  };
}

// One radio, on its own thread, from the port open to the end of its session.
void program_one(Fleet& fleet, Radio& r) {
  const ProgramRun& run = fleet.run;
  r.began = link_clock().now();
  ReporterEvents events(r.reporter);
  {
    DeviceSource device = r.port.device ? r.port.device : posix_device_at(r.port.name);
    RadioSession radio({.port = 1, .events = &events, .device = std::move(device), .stop = run.stop,
                        .trace = r.trace.get()});
    r.session.open_error = radio.open_error();
    if (radio.is_open()) {
      r.reached = true;
      programming_session(r.reporter, run, radio.port(), *r.record, fleet.loaded, r.session, false);
    }
  }  // the pause, "G9" and the port closed
  if (r.reporter.stopping() && !r.session.verified) show_stopped(r.reporter, r.session);
  r.ended = link_clock().now();
  std::lock_guard lock(fleet.mutex);
  r.shown.phase = RadioPhase::done;
  r.shown.identification = r.session.identification;
  r.shown.verified = r.session.verified;
  r.shown.finished = true;
  // The stamp comes after every session: until then a verified radio is just "verified".
  // The row has room for the outcome only; its line says the whole result.
  r.shown.result = r.session.verified   ? "verified"
                   : r.reporter.outcome.empty() ? "stopped"
                                                : r.reporter.outcome;
  if (fleet.lines) fleet.line_locked(r, r.session.verified ? "verified" : result_of(r));
  ++fleet.finished;
  fleet.changed_locked();
}

// The same device under two names (a link, /dev/serial/by-id/...) would be one radio
// programmed twice at once: refused before any port opens. "" when all differ.
std::string same_device(const std::vector<FleetPort>& ports) {
  struct Seen {
    dev_t dev;
    ino_t ino;
    const std::string* name;
  };
  std::vector<Seen> seen;
  for (const FleetPort& p : ports) {
    if (p.device) continue;  // a test's line
    struct stat st {};
    if (::stat(p.name.c_str(), &st) != 0) continue;  // its session says why it cannot open
    for (const Seen& s : seen)
      if (s.dev == st.st_dev && s.ino == st.st_ino)
        return *s.name + " and " + p.name + " are the same device";
    seen.push_back({st.st_dev, st.st_ino, &p.name});
  }
  return {};
}

// Why the backup directory cannot take the radios' backups; "" when it can.
std::string backup_dir_problem(const std::string& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return dir + ": " + std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return dir + ": " + std::strerror(ENOTDIR);
  if (::access(dir.c_str(), W_OK | X_OK) != 0) return dir + ": " + std::strerror(errno);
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
  std::fprintf(out, "%-20s %-5s %6s %8s  %s\n", "PORT", "RADIO", "BLOCKS", "SECONDS", "RESULT");
  for (const auto& r : fleet.radios) {
    const double seconds = static_cast<double>(r->ended - r->began) / 100.0;
    std::fprintf(out, "%-20s %-5s %6d %8.1f  %s\n", r->port.name.c_str(),
                 r->session.identification[0] != '\0' ? r->session.identification : "-",
                 r->session.blocks_sent, seconds, result_of(*r).c_str());
  }
  std::fflush(out);
}

std::vector<Shown> rows_of(const Fleet& fleet) {
  std::vector<Shown> rows;
  for (const auto& r : fleet.radios) rows.push_back(r->shown);
  return rows;
}

}  // namespace

namespace {

// A port's device name as part of a file name: without "/dev/", other slashes as '-'.
std::string port_file_part(const std::string& port) {
  std::string name = port.rfind("/dev/", 0) == 0 ? port.substr(5) : port;
  std::replace(name.begin(), name.end(), '/', '-');
  if (name.empty()) name = "port";
  return name;
}

}  // namespace

std::string fleet_trace_path(const std::string& trace, const std::string& port) {
  const std::size_t slash = trace.rfind('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = trace.rfind('.');
  // A dot that starts the name (".trace") is no extension.
  const std::size_t at = dot != std::string::npos && dot > base ? dot : trace.size();
  return trace.substr(0, at) + "-" + port_file_part(port) + trace.substr(at);
}

std::string fleet_backup_path(const std::string& directory, const std::string& port,
                              const char* identification, const std::tm& when) {
  const std::string name = port_file_part(port);
  const std::string id = identification != nullptr && identification[0] != '\0' ? identification : "radio";
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &when);
  const std::string base = directory + (directory.ends_with('/') ? "" : "/") + name + "-" + id + "-" + stamp;
  std::string path = base + ".img";
  for (int n = 2; new_file_problem(path) == EEXIST && n < 1000; ++n)
    path = base + "-" + std::to_string(n) + ".img";
  return path;
}

int progradio_fleet(const ProgramRun& run, const std::vector<FleetPort>& ports) {
  // The checks that need no radio, once, before any port opens.
  struct stat st {};
  if (::stat(run.personality_path.c_str(), &st) != 0)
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
  ProgramRun each = run;
  each.line_mode = true;  // no radio asks: --yes, --no, or refused
  each.local_time = [started] { return started; };
  each.backup_path.clear();

  Fleet fleet{each, loaded, run.line_mode, {}, {}, {}, false, 0};
  for (std::size_t i = 0; i < ports.size(); ++i) {
    const FleetPort& p = ports[i];
    auto r = std::make_unique<Radio>();
    r->port = p;
    if (i < traces.size()) r->trace = std::move(traces[i]);
    r->reporter.line_mode = true;
    r->reporter.err = run.err;
    r->reporter.stop = run.stop;
    r->reporter.stop_signal = run.stop_signal;
    r->session.port_name = p.name;
    r->session.backup_dir = run.backup_path;
    r->record = std::make_unique<PersonalityRecord>(*record);
    fleet.radios.push_back(std::move(r));
  }
  for (auto& r : fleet.radios) connect(fleet, *r);

  std::vector<std::string> names;
  for (const FleetPort& p : ports) names.push_back(p.name);
  WindowPtr screen(run.line_mode ? nullptr : win_new(screen_rows, screen_cols, 0, 0));
  if (screen) draw_fleet(screen.get(), run.personality_path, names, rows_of(fleet), false);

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
      if (screen) {
        const std::vector<Shown> rows = rows_of(fleet);
        lock.unlock();
        draw_fleet(screen.get(), run.personality_path, names, rows,
                   run.stop != nullptr && run.stop->load());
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
    if (r->session.verified) {
      first = r.get();
      break;
    }
  SaveResult saved{};
  if (first != nullptr) {
    stamp_programmed(*record, first->session.identification, started);
    saved = stamp_personality_file(run.personality_path, loaded, *record);
    for (auto& r : fleet.radios) r->session.stamped = r->session.verified && saved.ok;
  }
  int log_error = 0;
  for (const auto& r : fleet.radios)
    if (r->reached)
      if (const int e = log_programming_run(r->reporter, run, r->session, *record, r->port.name); e != 0)
        log_error = e;
  screen.reset();
  close_screen();
  for (const auto& r : fleet.radios) finish_trace(run.err, r->trace.get());

  print_summary(run, fleet);
  int verified = 0;
  std::vector<std::string> revisions;
  for (const auto& r : fleet.radios)
    if (r->session.verified) {
      ++verified;
      if (std::find(revisions.begin(), revisions.end(), r->session.identification) == revisions.end())
        revisions.emplace_back(r->session.identification);
    }
  const std::string file = name_for_line(run.personality_path);
  if (first == nullptr) {
    std::fprintf(run.out, "progradio: %s not stamped: no radio verified.\n", file.c_str());
  } else if (!saved.ok) {
    std::fprintf(run.out, "progradio: %s: %d of %zu radios verified, but the file could not be stamped: %s\n",
                 file.c_str(), verified, fleet.radios.size(), save_error_text(saved.error));
  } else {
    std::fprintf(run.out, "progradio: %s stamped %s with software revision %.3s of %s; %d of %zu radios verified.\n",
                 file.c_str(), std::string(field_text(record->programmed_date)).c_str(),
                 first->session.identification, first->port.name.c_str(), verified, fleet.radios.size());
  }
  if (revisions.size() > 1) {
    std::string list;
    for (const std::string& rev : revisions) list += (list.empty() ? "" : ", ") + rev;
    std::fprintf(run.out,
                 "progradio: the verified radios report different software revisions (%s); the "
                 "file records %.3s, the revision of %s.\n",
                 list.c_str(), first->session.identification, first->port.name.c_str());
  }
  std::fflush(run.out);
  for (const auto& r : fleet.radios)
    if (r->session.open_error == LinkError::permission_denied) print_group_hint(run.err, r->port.name);
  for (const auto& r : fleet.radios)
    if (r->session.backed_up && !r->session.verified && r->session.blocks_sent > 0)
      std::fprintf(run.err,
                   "progradio: %s: the radio as it was is in %s; to put it back: radioimage write "
                   "--port %s %s\n",
                   r->port.name.c_str(), r->session.backup_path.c_str(), r->port.name.c_str(),
                   r->session.backup_path.c_str());
  if (log_error != 0)
    std::fprintf(run.err, "progradio: warning: the programming log could not be written: %s\n",
                 std::strerror(log_error));
  std::fflush(run.err);
  return verified == static_cast<int>(fleet.radios.size()) && saved.ok ? EXIT_PROGRAMMED
                                                                       : EXIT_NOT_PROGRAMMED;
}
