// Fixture of the maintenance tests: the fake clock, the headless screen, and the simulated
// radio on the in-memory line, programmed from a sample personality.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/personality.h"
#include "image/layout.h"
#include "link/backend/memory_serial.h"
#include "tests/support/fake_clock.h"
#include "link/link_test_support.h"
#include "link/link_events.h"
#include "link/port.h"
#include "maint/context.h"
#include "image/builder.h"
#include "screen/backend/headless.h"
#include "sim/radio_core.h"
#include "tests/support/programmed_radio.h"
#include "tests/support/env_var.h"
#include "tests/support/temp_dir.h"

inline PersonalityRecord example_record(const std::string& name) {
  PersonalityRecord r{};
  const auto bytes = read_bytes(std::string(RVX_EXAMPLES_DIR) + "/" + name);
  if (bytes.size() == PERSONALITY_SIZE) std::memcpy(&r, bytes.data(), PERSONALITY_SIZE);
  return r;
}

inline RadioKind kind_of(const PersonalityRecord& r) { return radio_kind_of(r); }

struct SentCommand {
  std::string text;
  std::uint32_t at = 0;  // fake clock when it was sent
};

class MaintTest : public ::testing::Test {
 protected:
  // Every test records the link's messages and keeps its backups and programming log in a
  // state directory of its own, never the user's.
  void SetUp() override {
    context = std::make_unique<MaintContext>();
    context->clock = &clock;
    context->stop = &stop;
    context->events = &recorder;
    context->device = line.source();
    state_folder.emplace(STATE_FOLDER_VARIABLE, state.path().string().c_str());
  }
  void TearDown() override {
    state_folder.reset();
  }

  // Whether the link showed this message.
  bool said(const std::string& text) const {
    for (const ShownMessage& m : messages)
      if (m.text == text) return true;
    return false;
  }

  // A radio programmed from the sample on the line, answering as the simulator does.
  void radio_from(const std::string& example, RadioFaults faults = {}, std::string id = {}) {
    record = example_record(example);
    if (id.empty()) id = default_identification(kind_of(record));
    radio_with(programmed_memory(record, id), id, faults);
  }
  void radio_with(const RadioMemory& memory, const std::string& id, RadioFaults faults = {}) {
    core = std::make_unique<RadioCore>(memory, id, faults);
    before = core->memory();
    line.set_responder([this](std::span<const std::uint8_t> sent, MemoryLine& l) {
      std::string out;
      pending_command.append(sent.begin(), sent.end());
      for (const std::uint8_t b : sent) core->receive(b, out);
      if (!pending_command.empty() && pending_command[0] == 'G') {
        commands.push_back({pending_command, clock.now()});
        if (!stop_at_command.empty() && pending_command.rfind(stop_at_command, 0) == 0) stop.store(true);
        if (line_fault && commands.size() == line_fault_after) line_fault(l);
      }
      pending_command.clear();
      if (!out.empty()) l.deliver(out);
    });
  }

  // The "G1" commands sent, with the time between each and the one before.
  std::vector<SentCommand> writes() const {
    std::vector<SentCommand> out;
    for (const SentCommand& c : commands)
      if (c.text.rfind("G1", 0) == 0) out.push_back(c);
    return out;
  }

  FakeClock clock;
  MemoryLine line;
  std::atomic<bool> stop{false};
  std::unique_ptr<MaintContext> context;
  TempDir state;
  std::optional<EnvVar> state_folder;  // the state folder, set to one inside it
  std::vector<ShownMessage> messages;
  RecordedMessages recorder{messages};
  PersonalityRecord record{};
  std::unique_ptr<RadioCore> core;
  RadioMemory before{};
  std::vector<SentCommand> commands;
  std::string pending_command;
  std::string stop_at_command;  // a stop request arrives with a command that begins so
  // Done to the line once this many commands have been sent (the cable pulled, the
  // transmitter stuck): the commands after it meet the fault.
  std::function<void(MemoryLine&)> line_fault;
  std::size_t line_fault_after = 0;
};
