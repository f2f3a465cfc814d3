/*
 * Drives the transfer procedures against a simulated radio on an in-memory line and checks
 * results, messages shown, bytes sent and time spent. What the port sends goes to the line's
 * responder, which feeds it to the radio and delivers any answer back to the port. Faults chosen
 * when the radio is started make it stay silent, lose data or stop answering. The last tests cover
 * the comparison helpers and the same messages on a headless screen.
 */
#include "link/transfer.h"

#include <array>

#include "link/link_test_support.h"
#include "screen/link_box.h"
#include "screen/backend/headless.h"
#include "sim/radio_core.h"

namespace {

const ShownMessage kHandshake{"Beginning radio handshake sequence.", LINK_STANDBY};
const ShownMessage kNoWake{"Error - Check Connections. Recycle power on radio.", LINK_WAIT_KEY};

using Image = std::array<std::uint8_t, RADIO_MEMORY_SIZE>;

// The values fall by 3 and wrap: 255, 252, 249 and so on, with 0 at index 85 and 253 at 86.
// Neighbouring bytes always differ, so data shifted by one place cannot pass as equal.
Image pattern_image() {
  Image m{};
  for (std::size_t i = 0; i < m.size(); ++i) m[i] = static_cast<std::uint8_t>(255 - (i * 3) % 256);
  return m;
}

// Procedures against the simulated radio on the in-memory line.
class TransferTest : public LinkTest {
 protected:
  // Replaces any earlier radio and opens the port, so a test that calls it again must close the
  // port first.
  void start_radio(RadioFaults faults = {}, const RadioMemory& memory = pattern_image()) {
    radio = std::make_unique<RadioCore>(memory, "09", faults);
    line.set_responder([this](std::span<const std::uint8_t> sent, MemoryLine& l) {
      std::string out;
      for (const std::uint8_t b : sent) radio->receive(b, out);
      // A byte the radio does not answer delivers nothing, which lets the port run into its own
      // timeouts.
      if (!out.empty()) l.deliver(out);
    });
    ASSERT_EQ(port.open(), LinkError::none);
  }
  std::unique_ptr<RadioCore> radio;
};

TEST_F(TransferTest, RadioThatNeverWakesCostsTwelveSecondsAndTouchesNothing) {
  start_radio({.no_wake = true});
  enum { read, prepare, write };
  for (const int procedure : {read, prepare, write}) {
    SCOPED_TRACE(procedure);
    messages.clear();
    line.clear_sent();
    const std::uint32_t start = clock.now();
    Image image{};
    char id[3] = "xx";
    LinkFailure result;
    if (procedure == read) result = read_radio(port, image.data(), 2048);
    if (procedure == prepare) result = prepare_radio(port, image.data(), id);
    if (procedure == write) result = write_radio(port, image.data(), 2048);
    EXPECT_EQ(result, LinkError::no_wake);
    // The clock counts hundredths: 1200 is twelve seconds, spent on the six wake bytes checked
    // below.
    EXPECT_EQ(clock.now() - start, 1200u);
    EXPECT_EQ(messages, (std::vector<ShownMessage>{kHandshake, kNoWake}));
    EXPECT_EQ(line.sends(), std::vector<std::string>(6, "\x05"));
    EXPECT_EQ(image, Image{});
  }
  // Checked after all three procedures, the write included: no data reached the radio that did not
  // wake.
  EXPECT_EQ(radio->memory(), pattern_image());
}

TEST_F(TransferTest, ReadRadioReadsTheWholeMemory) {
  start_radio();
  Image image{};
  EXPECT_EQ(read_radio(port, image.data(), 2048), LinkError::none);
  EXPECT_EQ(image, pattern_image());
  EXPECT_EQ(messages, (std::vector<ShownMessage>{kHandshake, {"Reading radio personality.", LINK_STANDBY}}));
  // One wake byte, then G2 for the identification and G3 for the memory.
  EXPECT_EQ(line.sends(), (std::vector<std::string>{"\x05", "G2", "G3"}));
  EXPECT_EQ(port_set_line(port, 96, 3, 0, 0), LinkError::none);
  EXPECT_EQ(line.line_bit_rate(), 1200);
}

TEST_F(TransferTest, PrepareWriteVerifyIsAProgrammingSession) {
  start_radio({.noise_during_write = true});
  Image image{};
  char id[3] = {};
  EXPECT_EQ(prepare_radio(port, image.data(), id), LinkError::none);
  EXPECT_STREQ(id, "09");
  // Bytes 3 and 2046 lie in the two ranges that preparing fills, 0 to 9 and 2016 to 2046.
  EXPECT_EQ(image[3], pattern_image()[3]);
  EXPECT_EQ(image[2046], pattern_image()[2046]);
  EXPECT_EQ(messages, (std::vector<ShownMessage>{kHandshake, {"Preparing radio personality.", LINK_STANDBY}}));

  // Fills the stretch between the two prepared ranges, with the low byte of the index: 300 becomes
  // 44.
  for (std::size_t i = 10; i < 2016; ++i) image[i] = static_cast<std::uint8_t>(i);
  // Called directly instead of through write_radio, which would wake and identify the radio a
  // second time.
  EXPECT_EQ(radio_write_image(port, image.data(), 2048), LinkError::none);
  EXPECT_GT(port_pending(port), 0);  // the radio's noise waits in the ring
  Image readback{};
  line.clear_sent();
  // The pending noise would be taken for memory contents if verify_radio did not flush the port
  // before it sends G3.
  EXPECT_EQ(verify_radio(port, image.data(), readback.data(), 2048), LinkError::none);
  EXPECT_EQ(line.sends(), std::vector<std::string>{"G3"});  // no second wake
  EXPECT_EQ(readback, image);
  // Both messages come from preparing; the bare write and the verification add none.
  EXPECT_EQ(messages.size(), 2u);
}

TEST_F(TransferTest, VerifyFindsWhatTheRadioDidNotStore) {
  struct Case {
    const char* name;
    RadioFaults faults;
    LinkError result;
    std::vector<ShownMessage> shown;
  };
  const Case cases[] = {
      {"clean", {}, LinkError::none, {}},
      {"one corrupt byte", {.corrupt_write = 1000}, LinkError::mismatch, {}},
      {"dropped block", {.drop_write_block = 63}, LinkError::mismatch, {}},
      {"read-back stops", {.stop_read_after = 1500}, LinkError::timed_out, {READ_FAILED_SHOWN}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The radio starts with zeroed memory, unlike the pattern written, so a block it drops shows
    // up as a difference.
    start_radio(c.faults, RadioMemory{});
    const Image image = pattern_image();
    // The write itself succeeds in every case, even where the radio stores the data wrongly; only
    // the read-back brings it out.
    ASSERT_EQ(write_radio(port, image.data(), 2048), LinkError::none);
    messages.clear();
    Image readback{};
    EXPECT_EQ(verify_radio(port, image.data(), readback.data(), 2048), c.result);
    // A mismatch shows nothing, since verify_radio only returns it, while a read that stops puts
    // up its own message.
    EXPECT_EQ(messages, c.shown);
    port.close();
  }
}

TEST_F(TransferTest, LostCableEndsTheSessionAtOnce) {
  start_radio();
  line.vanish();
  Image image{};
  EXPECT_EQ(read_radio(port, image.data(), 2048), LinkError::device_lost);
  // The clock has not moved: a lost device is recognised without sitting through the wake
  // timeouts.
  EXPECT_EQ(clock.now(), 0u);
  EXPECT_EQ(messages, (std::vector<ShownMessage>{kHandshake, kNoWake}));
  Image readback{};
  messages.clear();
  // Verification has no wake step to fail, so here the memory read meets the loss and gives the
  // reason as its second line.
  EXPECT_EQ(verify_radio(port, image.data(), readback.data(), 2048), LinkError::device_lost);
  EXPECT_EQ(messages, (std::vector<ShownMessage>{
                          {READ_FAILED_SHOWN.text, LINK_WAIT_KEY, "Serial device disconnected."}}));
}

TEST_F(TransferTest, OverflowedRingFailsTheReadBack) {
  start_radio();
  Image image = pattern_image();
  ASSERT_EQ(write_radio(port, image.data(), 2048), LinkError::none);
  // The radio floods the line between the flush and the read-back.
  line.set_responder([](std::span<const std::uint8_t>, MemoryLine& l) {
    // This runs when verify_radio sends its read command, which is after the flush; delivered any
    // earlier, the flood would be thrown away. One character more than the ring holds is enough.
    l.deliver(std::string(PORT_RING_SIZE + 1, '0'));
  });
  messages.clear();
  Image readback{};
  EXPECT_EQ(verify_radio(port, image.data(), readback.data(), 2048), LinkError::overflow);
  EXPECT_EQ(messages, (std::vector<ShownMessage>{
                          {READ_FAILED_SHOWN.text, LINK_WAIT_KEY, "Receive buffer overflow."}}));
}

TEST_F(TransferTest, CancelledVerifyIsNotAMismatch) {
  start_radio();
  // The flag is set before the call. The read-back buffer is still zeros then and differs from the
  // image, so comparing it would give a mismatch instead of cancelled.
  std::atomic<bool> stop{true};
  TransferControl control;
  control.cancel = &stop;
  Image image = pattern_image();
  Image readback{};
  EXPECT_EQ(verify_radio(port, image.data(), readback.data(), 2048, &control), LinkError::cancelled);
}

}  // namespace

namespace {

TEST(FirstDifference, FindsTheFirstByteThatDiffers) {
  const std::array<std::uint8_t, 4> image = {1, 2, 3, 4};
  EXPECT_FALSE(first_difference(image, image));
  // Indexes 2 and 3 both differ; only the first is reported, with the read-back value as the
  // radio's.
  const std::array<std::uint8_t, 4> readback = {1, 2, 0xA3, 0};
  const auto d = first_difference(image, readback);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->at, 2u);
  EXPECT_EQ(difference_text(*d), "0002h: radio A3h, image 03h");
}

// A screen program hands the message box events: the procedures speak through the box.
TEST(TransferScreen, MessagesAppearInTheMessageBox) {
  HeadlessScreen screen;
  FakeClock clock;
  MessageBoxEvents box;
  {
    MemoryLine line;  // a radio that never answers
    SerialPort port(line.source(), &box, {}, &clock);
    ASSERT_EQ(port.open(), LinkError::none);
    std::array<std::uint8_t, RADIO_MEMORY_SIZE> image{};
    EXPECT_EQ(read_radio(port, image.data(), 2048), LinkError::no_wake);
  }
  bool handshake = false;
  // The error takes the place of the handshake text, so the handshake is looked for in the
  // snapshots and the error on the final screen.
  for (const std::string& shot : screen.snapshots())
    handshake = handshake || shot.find("Beginning radio handshake sequence.") != std::string::npos;
  EXPECT_TRUE(handshake);
  EXPECT_NE(screen.text().find("Error - Check Connections. Recycle power on radio."), std::string::npos);
  EXPECT_EQ(screen.beeps(), 1);  // the waiting form beeps; the standby form does not
}

}  // namespace
