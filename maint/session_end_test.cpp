// No message waits for a key while maint holds the radio in programming mode: a read that
// breaks off is said once the session has ended with "G9".
#include <gtest/gtest.h>

#include "maint/maint_test_support.h"
#include "maint/screens.h"
#include "maint/tracking.h"
#include "maint/write_back.h"
#include "screen/keyboard.h"

namespace {

// Records each message that waits for a key with the number of "G9" sent before it.
class WhenShown : public LinkEvents {
 public:
  explicit WhenShown(const MemoryLine& line) : line_(line) {}
  void message(const char* text, int wait, const char*) override {
    if (wait != LINK_WAIT_KEY) return;
    int ends = 0;
    for (const std::string& s : line_.sends()) ends += s == "G9";
    shown.push_back({text, ends});
  }
  std::vector<std::pair<std::string, int>> shown;

 private:
  const MemoryLine& line_;
};

using SessionEnd = MaintTest;

TEST_F(SessionEnd, AReadThatBreaksOffIsSaidAfterTheSessionEnds) {
  enum class Step { readout, tracking_read, check_before_write };
  for (const Step step : {Step::readout, Step::tracking_read, Step::check_before_write}) {
    SCOPED_TRACE(static_cast<int>(step));
    HeadlessScreen screen;
    radio_from("system-uhf.per");
    WhenShown when(line);
    if (step == Step::check_before_write) {
      ASSERT_EQ(read_radio_session(*context), Readout::ok);
      radio_with(core->memory(), context->model.identification, {.stop_read_after = 4});
    } else {
      radio_with(core->memory(), default_identification(kind_of(record)), {.stop_read_after = 4});
    }
    line.clear_sent();
    context->events = &when;
    switch (step) {
      case Step::readout:
        EXPECT_EQ(read_radio_session(*context), Readout::failed);
        break;
      case Step::tracking_read:
        screen.push_key(KEY_ENTER);
        EXPECT_FALSE(tracking_data_screen(context->session()));
        break;
      case Step::check_before_write: {
        LevelSet w = context->model.levels_as_read[static_cast<std::size_t>(level_index(1, 1))];
        w.squelch = static_cast<std::uint8_t>(w.squelch + 1);
        EXPECT_EQ(write_channel_session(*context, 1, 1, w), WriteOutcome::failed);
        EXPECT_TRUE(writes().empty()) << "nothing written after a check that could not be read";
        break;
      }
    }
    context->events = &recorder;
    ASSERT_FALSE(when.shown.empty());
    EXPECT_EQ(when.shown.front().first, "Read failed. Check Connection.");
    for (const auto& [text, ends] : when.shown) EXPECT_EQ(ends, 1) << text << ": shown before G9";
  }
}

}  // namespace
