// The fixture of progradio's run tests: one programming run on the headless screen, the
// fake clock and the simulated radio on the in-memory line.
#pragma once

#include "progradio/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <atomic>
#include <cstring>
#include <memory>
#include <optional>

#include "common/personality.h"
#include "platform/stop_signals.h"
#include "image/layout.h"
#include "link/backend/memory_serial.h"
#include "tests/support/fake_clock.h"
#include "link/port.h"
#include "image/builder.h"
#include "progradio/progradio_test_support.h"
#include "progradio/radio_steps.h"
#include "screen/backend/headless.h"
#include "screen/keyboard.h"
#include "sim/radio_core.h"
#include "tools/personality_fixture/personality_fixture.h"
#include "tests/support/env_var.h"
#include "tests/support/temp_dir.h"

namespace {

HeadlessOptions no_ui_start() {
  HeadlessOptions o;
  o.start_ui = false;  // the run starts and stops the screen itself
  return o;
}

RadioKind kind_of(const PersonalityRecord& r) {
  return r.radio_type == RADIO_SCAN ? RadioKind::scan
         : r.radio_type == RADIO_SYSTEM ? RadioKind::system
                                        : RadioKind::standard;
}

// One programming run on the headless screen, the fake clock and the simulated radio on
// the in-memory line.
class ProgradioRun : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir.file("radio.per");
    state_folder.emplace(STATE_FOLDER_VARIABLE, dir.file("state").c_str());  // the runs' programming log
  }
  void TearDown() override { state_folder.reset(); }

  void use_example(const char* name) {
    const auto bytes = read_bytes(test_data_path("RVX_EXAMPLES_DIR", RVX_EXAMPLES_DIR) + "/" + name);
    ASSERT_EQ(bytes.size(), PERSONALITY_SIZE);
    write_bytes(path, bytes);
    std::memcpy(&record, bytes.data(), PERSONALITY_SIZE);
  }

  // A factory radio that matches the personality unless the test changes it.
  void make_radio(FactoryRadio radio, std::string id = {}, RadioFaults faults = {}) {
    if (id.empty()) id = default_identification(radio.kind);
    identification = id;
    core = std::make_unique<RadioCore>(factory_memory(radio), id, faults);
    before = core->memory();
    line.set_responder([this](std::span<const std::uint8_t> sent, MemoryLine& l) {
      std::string out;
      for (const std::uint8_t b : sent) core->receive(b, out);
      // The stop request arrives once the radio has stored some blocks.
      if (cancel_after_blocks >= 0 && core->take_written() && ++blocks_stored >= cancel_after_blocks)
        stop.store(true);
      if (!out.empty()) l.deliver(out);
    });
  }
  void matching_radio(RadioFaults faults = {}) {
    FactoryRadio radio;
    radio.band_letter = band_info(record.band)->letter;
    radio.kind = kind_of(record);
    make_radio(radio, {}, faults);
  }

  int run() {
    shown_from = screen.snapshots().size();  // each run is judged by its own screens
    ProgramRun r;
    r.personality_path = path;
    r.program_dir = dir.path().string();
    r.local_time = fixed_time;
    r.stop = &stop;
    r.stop_signal = &stop_signal;
    r.line_mode = line_mode;
    r.answer = answer;
    r.backup_path = backup_path;
    r.trace_path = trace_path;
    r.device = line.source();
    r.clock = &clock;
    r.device.name = "/dev/ttyS0";  // as the messages and the log name a real port
    out_file.reset(std::tmpfile());
    err_file.reset(std::tmpfile());
    r.out = out_file.get();
    r.err = err_file.get();
    return progradio_run(r);
  }

  std::string out() const { return file_text(out_file.get()); }
  std::string err() const { return file_text(err_file.get()); }

  // What the radio must hold after a clean run: the image built over its prepared bytes.
  RadioImage expected_image() const {
    RadioImage radio;
    radio.bytes = before;
    RadioImage image;
    copy_prepared_bytes(radio, image);
    build_image(record, image, identification, fixed_time(), [](const char*) {});
    return image;
  }

  // The last run showed `text` on one of its screens.
  bool shown(const std::string& text) const {
    const auto& all = screen.snapshots();
    for (std::size_t i = shown_from; i < all.size(); ++i)
      if (all[i].find(text) != std::string::npos) return true;
    return false;
  }

  // Every box the last run drew kept its text inside its frame: where a box's top-left
  // corner is drawn, its right edge is frame on every text row.
  bool boxes_intact() const {
    const auto& all = screen.snapshots();
    for (std::size_t i = shown_from; i < all.size(); ++i) {
      auto at = [&](int r, int c) { return static_cast<unsigned char>(all[i][static_cast<std::size_t>(r * 81 + c)]); };
      if (at(10, 10) != 0xDA) continue;
      for (int r = 11; r <= 15; ++r)
        if (at(r, 70) != 0xB3) {
          ADD_FAILURE() << "box row " << r << " runs over its frame:\n" << all[i];
          return false;
        }
    }
    return true;
  }

  bool file_unchanged() const {
    const auto now = read_bytes(path);
    return now.size() == PERSONALITY_SIZE &&
           std::memcmp(now.data(), &record, PERSONALITY_SIZE) == 0;
  }

  TempDir dir;
  std::optional<EnvVar> state_folder;  // the state folder, set to one inside it
  std::string path;
  FakeClock clock;
  MemoryLine line;
  HeadlessScreen screen{no_ui_start()};
  PersonalityRecord record{};
  std::unique_ptr<RadioCore> core;
  RadioMemory before{};
  std::string identification;
  std::atomic<bool> stop{false};
  std::atomic<int> stop_signal{0};
  bool line_mode = false;
  Answer answer = Answer::ask;
  struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, FileCloser> out_file, err_file;
  int cancel_after_blocks = -1;
  int blocks_stored = 0;
  std::string backup_path;
  std::string trace_path;
  std::string log_text() const {
    const auto bytes = read_bytes(dir.file("state/rvx/programming.log"));
    return {bytes.begin(), bytes.end()};
  }
  std::size_t shown_from = 0;
};

}  // namespace
