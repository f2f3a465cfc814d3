// The fixture of progradio's fleet tests: a fleet of simulated radios, each on its own
// in-memory line, on the fake clock.
#pragma once

#include "progradio/fleet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <latch>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/personality.h"
#include "image/layout.h"
#include "link/backend/memory_serial.h"
#include "image/builder.h"
#include "progradio/progradio_test_support.h"
#include "progradio/radio_steps.h"
#include "progradio/sheet.h"
#include "screen/backend/headless.h"
#include "sim/radio_core.h"
#include "tests/support/env_var.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_dir.h"

namespace {

// How one simulated radio of the fleet misbehaves.
struct Trouble {
  RadioFaults faults{};
  int pull_cable_after_blocks = -1;  // the cable is pulled once the radio stored this many
  std::string id = {};               // its identification; empty: the sample's default
  char band = 0;                     // its band letter; 0: the sample's
  std::vector<std::pair<std::size_t, std::uint8_t>> bytes = {};  // its memory, changed there
};

// One radio of the fleet: the simulator's core on an in-memory line of its own.
struct FleetRadio {
  std::string name;
  MemoryLine line;
  std::unique_ptr<RadioCore> core;
  RadioMemory before{};
  std::string id;
  int stored = 0;
  int g1_sent = 0;
};


// A fleet of radios programmed from the system UHF sample, each on its own line, on the
// fake clock, in line mode unless a test gives it a screen.
class ProgradioFleet : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir.file("fleet.per");
    const auto bytes = read_bytes(test_data_path("RVX_EXAMPLES_DIR", RVX_EXAMPLES_DIR) + "/system-uhf.per");
    ASSERT_EQ(bytes.size(), PERSONALITY_SIZE);
    write_bytes(path, bytes);
    std::memcpy(&record, bytes.data(), PERSONALITY_SIZE);
    state_folder.emplace(STATE_FOLDER_VARIABLE, dir.file("state").c_str());
  }
  void TearDown() override { state_folder.reset(); }

  FleetRadio& add_radio(const Trouble& t = {}) {
    auto r = std::make_unique<FleetRadio>();
    r->name = "/dev/ttyUSB" + std::to_string(radios.size());
    FactoryRadio factory;
    factory.band_letter = t.band != 0 ? t.band : band_info(record.band)->letter;
    factory.kind = RadioKind::system;
    r->id = t.id.empty() ? default_identification(factory.kind) : t.id;
    RadioMemory memory = factory_memory(factory);
    for (const auto& [at, value] : t.bytes) memory[at] = value;
    r->core = std::make_unique<RadioCore>(memory, r->id, t.faults);
    r->before = r->core->memory();
    FleetRadio* radio = r.get();
    const int pull = t.pull_cable_after_blocks;
    radio->line.set_responder([this, radio, pull](std::span<const std::uint8_t> sent, MemoryLine& l) {
      std::string out;
      if (sent.size() > 1 && sent[0] == 'G' && sent[1] == '1') ++radio->g1_sent;
      if (on_send) on_send(std::string(sent.begin(), sent.end()));
      for (const std::uint8_t b : sent) radio->core->receive(b, out);
      if (radio->core->take_written()) {
        ++radio->stored;
        if (radio->stored == pull) l.vanish();
        if (radio->stored == stop_at_block && stop_gate) {
          // Every radio stops here until all have come this far; the last one asks the
          // stop, as a signal would in the middle of the write.
          stop_gate->arrive_and_wait();
          stop_signal.store(SIGTERM);
          stop.store(true);
        }
      }
      if (!out.empty()) l.deliver(out);
    });
    radios.push_back(std::move(r));
    return *radios.back();
  }

  int run(bool screen = false) {
    ProgramRun r;
    r.clock = &clock;
    r.personality_path = path;
    r.program_dir = dir.path().string();
    r.local_time = fixed_time;
    r.stop = &stop;
    r.stop_signal = &stop_signal;
    r.line_mode = !screen;
    r.answer = answer;
    r.backup_path = backup_dir;
    r.trace_path = trace_path;
    out_file.reset(std::tmpfile());
    err_file.reset(std::tmpfile());
    r.out = out_file.get();
    r.err = err_file.get();
    std::vector<FleetPort> ports;
    for (auto& radio : radios) {
      DeviceSource device = radio->line.source();
      device.name = radio->name;  // as the messages name a real port
      ports.push_back({radio->name, std::move(device)});
    }
    if (!sheet_text.empty()) {
      write_bytes(dir.file("units.csv"), std::vector<unsigned char>(sheet_text.begin(), sheet_text.end()));
      if (const int status = apply_sheet_file(r, dir.file("units.csv"), out_dir, ports); status >= 0) return status;
    }
    return progradio_fleet(r, ports);
  }

  std::string out() const { return file_text(out_file.get()); }
  std::string err() const { return file_text(err_file.get()); }

  // The summary's row of a port.
  std::string summary_row(const FleetRadio& r) const {
    const std::string text = out();
    const auto at = text.find(r.name + " ");
    if (at == std::string::npos) return {};
    return text.substr(at, text.find('\n', at) - at);
  }
  std::string log_text() const {
    const auto bytes = read_bytes(dir.file("state/rvx/programming.log"));
    return {bytes.begin(), bytes.end()};
  }
  // The memory a clean write of `from` (default: the file) leaves in this radio.
  RadioImage expected_image(const FleetRadio& r, const PersonalityRecord* from = nullptr) const {
    RadioImage radio;
    radio.bytes = r.before;
    RadioImage image;
    copy_prepared_bytes(radio, image);
    build_image(from != nullptr ? *from : record, image, r.id.c_str(), fixed_time(), [](const char*) {});
    return image;
  }
  bool programmed(const FleetRadio& r) const {
    const RadioImage e = expected_image(r);
    return std::equal(e.bytes.begin(), e.bytes.end(), r.core->memory().begin());
  }
  static bool ended_with_g9(const FleetRadio& r) {
    const std::string sent = r.line.sent();
    return sent.size() >= 2 && sent.substr(sent.size() - 2) == "G9";
  }
  bool file_unchanged() const {
    const auto now = read_bytes(path);
    return now.size() == PERSONALITY_SIZE && std::memcmp(now.data(), &record, PERSONALITY_SIZE) == 0;
  }
  PersonalityRecord file_record() const {
    PersonalityRecord saved{};
    const auto bytes = read_bytes(path);
    std::memcpy(&saved, bytes.data(), std::min(bytes.size(), PERSONALITY_SIZE));
    return saved;
  }

  // A run with the backups in `directory` ends before any port opens, saying `cause`.
  bool backup_directory_is_refused(const std::string& directory, const std::string& cause,
                                   const FleetRadio& first) {
    backup_dir = directory;
    const bool ended = run() == EXIT_NOT_PROGRAMMED;
    const std::string said = "the backups cannot be saved in " + directory + ": " + cause;
    EXPECT_NE(err().find(said), std::string::npos) << err();
    EXPECT_EQ(first.line.opens(), 0) << "no port opened";
    return ended && err().find(said) != std::string::npos && first.line.opens() == 0;
  }

  TempDir dir;
  std::optional<EnvVar> state_folder;  // the state folder, set to one inside it
  std::string path;
  FakeClock clock;
  PersonalityRecord record{};
  std::vector<std::unique_ptr<FleetRadio>> radios;
  std::atomic<bool> stop{false};
  std::atomic<int> stop_signal{0};
  Answer answer = Answer::ask;
  std::string backup_dir;
  std::string sheet_text;  // --sheet: the CSV, written beside FILE
  std::string out_dir;     // --out
  std::string trace_path;
  int stop_at_block = -1;
  std::unique_ptr<std::latch> stop_gate;
  std::function<void(const std::string&)> on_send;  // sees every command sent to a radio
  struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, FileCloser> out_file, err_file;
};

}  // namespace
