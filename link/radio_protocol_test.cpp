/*
 * Checks the radio commands over a simulated line: the texts sent, the bytes stored, the failure
 * returned, the messages shown and the time spent. A responder set on the line answers each send,
 * either with fixed text or through a simulated radio, and the port under test reads what was
 * delivered. Waits are measured on the test clock, so they are compared as exact numbers. Sends,
 * messages and clock readings add up within a test; tests that run several cases clear them or
 * take a difference.
 */
#include "link/radio_protocol.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <numeric>

#include "common/checksum.h"
#include "link/link_test_support.h"
#include "link/radio_session.h"
#include "sim/radio_core.h"
#include "tests/support/env_var.h"

namespace {

class ProtocolTest : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    // A fatal failure here keeps the test body from running, so the tests can rely on an open
    // port.
    ASSERT_EQ(port.open(), LinkError::none);
  }
  // The simulated radio answers every send.
  void attach(RadioCore& radio) {
    // The radio is held by reference, so it must live at least until the last send of the test.
    line.set_responder([&radio](std::span<const std::uint8_t> sent, MemoryLine& l) {
      std::string out;
      for (const std::uint8_t b : sent) radio.receive(b, out);
      // The output of a whole send is collected and delivered in one piece; a command without an
      // answer delivers nothing.
      if (!out.empty()) l.deliver(out);
    });
  }
  // Answers each send with a fixed text.
  void answer_with(std::string text) {
    // The text is captured by value because the parameter is gone when the responder runs. Every
    // send gets the full text again.
    line.set_responder([text](std::span<const std::uint8_t>, MemoryLine& l) { l.deliver(text); });
  }
};

// A pattern that exposes misplaced bytes. Since 7 is odd, the 256 bytes of one page all differ,
// and i / 256 shifts each page by one: m[0] is 0 but m[256] is 1, so an address that is wrong by a
// whole page shows too.
RadioMemory counting_memory() {
  RadioMemory m{};
  for (std::size_t i = 0; i < m.size(); ++i) m[i] = static_cast<std::uint8_t>((i * 7 + i / 256) & 0xFF);
  return m;
}

// `line_every` counts bytes, not characters, and 0 means no line ends. As 2048 is a multiple of 16
// and 32, those spacings also put a line end after the last byte.
std::string hex_of(const RadioMemory& m, std::size_t line_every = 0) {
  static constexpr char d[] = "0123456789ABCDEF";
  std::string s;
  for (std::size_t i = 0; i < m.size(); ++i) {
    s += d[m[i] >> 4];
    s += d[m[i] & 15];
    if (line_every != 0 && (i + 1) % line_every == 0) s += "\r\n";
  }
  return s;
}


TEST(HexDigits, OnlyDigitsAndUpperCaseLettersDecode) {
  // All 256 byte values are tried, so lower-case letters and control characters are covered as
  // refusals.
  for (int c = 0; c < 256; ++c) {
    const bool digit = c >= '0' && c <= '9';
    const bool letter = c >= 'A' && c <= 'F';
    const int expected = digit ? c - '0' : letter ? c - 'A' + 10 : -1;
    EXPECT_EQ(radio_hex_digit(c), expected) << c;
  }
  EXPECT_EQ(radio_hex_digit(-1), -1);
  EXPECT_EQ(radio_hex_digit(0x1C1), -1);  // not a byte: no wrap onto 'A'
}

TEST(BlockChecksum, MakesBlockSumToZero) {
  const std::uint8_t abc[] = {1, 2, 3};
  // 1 + 2 + 3 = 6, and 6 + 0xFA = 256, which is 0 in a byte.
  EXPECT_EQ(block_checksum(abc), 0xFA);
  const std::array<std::uint8_t, 31> zeros{};
  // A sum that is already zero needs a checksum of zero.
  EXPECT_EQ(block_checksum(zeros), 0x00);
  std::array<std::uint8_t, 32> block{};
  for (std::size_t i = 0; i < 31; ++i) block[i] = static_cast<std::uint8_t>(0x80 + i * 13);
  // Computed over the first 31 bytes only, then stored as the last, so that the sum over all 32
  // comes out as a multiple of 256.
  block[31] = block_checksum({block.data(), 31});
  EXPECT_EQ(std::accumulate(block.begin(), block.end(), 0u) % 256u, 0u);
}

TEST(FormatWriteBlock, BlockAtTopOfMemory) {
  std::array<std::uint8_t, 32> data{};
  // The values run from 0xF0 to 0xFF and then wrap to 0x00 to 0x0F, so both digits of a pair take
  // all sixteen values.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(0xF0 + i);
  // Eight characters of command, 64 of data and the terminator: 73.
  char text[2 * 32 + 9];
  radio_format_write_block(data.data(), 32, 0x07E0, text);
  std::string expected = "G12007E0";
  for (std::size_t i = 0; i < 32; ++i) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned>(data[i]));
    expected += pair;
  }
  EXPECT_EQ(std::string(text), expected);
  EXPECT_EQ(std::string(text).size(), 72u);
  const std::uint8_t one[1] = {0xAB};
  // Written over the longer text in the same buffer, so a missing terminator would leave old
  // digits behind and fail the comparison.
  radio_format_write_block(one, 1, 0x0623, text);
  EXPECT_STREQ(text, "G1010623AB");
}

TEST_F(ProtocolTest, WakeRoundsAndTheirWaits) {
  struct Case {
    int answer_on;       // wake attempt answered, 0 for never
    int stray_on;        // attempt answered with a stray byte instead, 0 for none
    LinkError result;
    std::size_t calls;
    std::uint32_t waited;
  };
  constexpr LinkError ok = LinkError::none;
  // Each unanswered call costs 200 on the test clock: an answer to the third call comes after two
  // waits, 400. In the last case the stray byte ends the first call at once, so two calls take no
  // time.
  const Case cases[] = {
      {1, 0, ok, 1, 0},    {3, 0, ok, 3, 400}, {4, 0, ok, 4, 600},  // first of the second round
      {6, 0, ok, 6, 1000}, {0, 0, LinkError::no_wake, 6, 1200},     // six waits of 2 s, then failure
      {2, 1, ok, 2, 0},                                             // a stray byte is dropped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer_on);
    line.clear_sent();
    int calls = 0;
    line.set_responder([&calls, c](std::span<const std::uint8_t>, MemoryLine& l) {
      // Counts sends, which here equal wake calls because each call sends one byte.
      ++calls;
      if (calls == c.answer_on) l.deliver(std::string{'\x06'});
      if (calls == c.stray_on) l.deliver(std::string{'?'});
    });
    // If it were kept, its first letter would be taken as the answer to the first call and the
    // number of calls would change.
    line.deliver("stale");  // discarded before the first attempt
    const std::uint32_t start = clock.now();
    EXPECT_EQ(radio_wake(port), c.result);
    EXPECT_EQ(line.sends(), std::vector<std::string>(c.calls, "\x05"));
    // The clock runs on from case to case, so only the difference counts.
    EXPECT_EQ(clock.now() - start, c.waited);
  }
}

TEST(WireBytes, ParsedFromOptionThenEnvironmentThenDefault) {
  struct Case {
    const char* text;
    // The texts are hexadecimal with or without a prefix or suffix: "1Bh" and "0x1b" are both 27.
    // "100" is 256 and does not fit a byte.
    int value;  // -1: refused
  } cases[] = {{"05", 5}, {"0x1b", 0x1B}, {"7", 7}, {"1Bh", 0x1B}, {"ff", 0xFF},
               {"", -1}, {"100", -1}, {"0x", -1}, {"zz", -1}, {"-1", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto v = parse_wire_byte(c.text);
    EXPECT_EQ(v ? *v : -1, c.value);
  }
  // Bytes that the commands and answers use are refused, whatever their spelling.
  for (const char* used : {"30", "41", "46", "47", "0d", "0A"}) {
    // In ASCII these are '0', 'A', 'F', 'G', carriage return and line feed: digits, the first
    // letter of every command, and the line ends that a memory read skips.
    WireBytes b;
    std::string error;
    EXPECT_FALSE(wire_bytes_setting(used, nullptr, b, error)) << used;
    EXPECT_NE(error.find("--wake"), std::string::npos);
  }

  // Both variables are overridden first, so that the defaults checked below do not depend on the
  // environment of the test run.
  EnvVar wake(RADIO_WAKE_ENV, nullptr);
  EnvVar ready(RADIO_READY_ENV, nullptr);
  WireBytes b;
  std::string error;
  ASSERT_TRUE(wire_bytes_setting(nullptr, "", b, error));
  EXPECT_EQ(b, WireBytes{});
  EXPECT_EQ(b.wake, 0x05);
  EXPECT_EQ(b.ready, 0x06);
  {
    // The variable for the ready byte says 12 and the option says 13, so the result shows which
    // one takes precedence.
    EnvVar wake_set(RADIO_WAKE_ENV, "11");
    EnvVar ready_set(RADIO_READY_ENV, "12");
    ASSERT_TRUE(wire_bytes_setting(nullptr, "13", b, error));
    EXPECT_EQ(b.wake, 0x11);   // from the environment
    EXPECT_EQ(b.ready, 0x13);  // the option wins
  }
  // No option is given in this call, so the error has to name the variable the text came from.
  EnvVar ready_bad(RADIO_READY_ENV, "G");
  EXPECT_FALSE(wire_bytes_setting(nullptr, nullptr, b, error));
  EXPECT_NE(error.find("RVX_READY"), std::string::npos) << error;
}

// The wake and ready bytes belong to the port (and the session that sets it up), not to
// the process: a port with the default bytes and one with the radio's own, in turn on the
// same line, each wake with their own.
TEST_F(ProtocolTest, WakeUsesTheBytesOfItsOwnPort) {
  RadioCore radio(RadioMemory{}, "03", {});
  radio.set_wire_bytes({0x11, 0x13});
  attach(radio);
  // With the default bytes this radio never answers: six waits.
  EXPECT_EQ(radio_wake(port), LinkError::no_wake);
  EXPECT_EQ(line.sends(), std::vector<std::string>(6, "\x05"));
  // The fixture's port lets go of the line before another port is opened on it.
  port.close();
  line.clear_sent();
  {
    SerialPort own(line.source(), &recorder, {0x11, 0x13}, &clock);
    ASSERT_EQ(own.open(), LinkError::none);
    EXPECT_EQ(radio_wake(own), LinkError::none);
    EXPECT_EQ(line.sends(), std::vector<std::string>(1, "\x11"));
  }
  line.clear_sent();
  {
    RadioSession session({.events = &recorder, .device = line.source(), .wire = {0x11, 0x13}, .clock = &clock});
    ASSERT_TRUE(session.is_open());
    EXPECT_EQ(session.wake(), LinkError::none);
    EXPECT_EQ(session.identify(), LinkError::none);
    EXPECT_STREQ(session.identification(), "03");
  }
  EXPECT_EQ(line.sends().front(), "\x11");
  // The session has gone out of scope here. The test itself sends no "G9", so this one comes from
  // the session's end.
  EXPECT_EQ(line.sends().back(), "G9");
}

TEST_F(ProtocolTest, WakeOfVanishedDeviceFailsWithoutWaiting) {
  line.vanish();
  // The first failed send ends the wake; a further attempt or a wait for an answer would move the
  // clock.
  EXPECT_EQ(radio_wake(port), LinkError::device_lost);
  EXPECT_EQ(clock.now(), 0u);
  EXPECT_EQ(line.sends().size(), 0u);
}

TEST_F(ProtocolTest, IdentifyTakesUpToTwoCharacters) {
  struct Case {
    std::string answer;
    std::string text;
  };
  for (const Case& c : {Case{"09", "09"}, Case{"417", "41"}, Case{"7\x80", "7"}, Case{"", ""}}) {
    // The third character of "417" is not taken by the call and could otherwise be read as the
    // start of the next answer.
    port_flush(port);
    answer_with(c.answer);
    // Filled with 'x' so that a missing terminator shows in the comparison.
    char text[3] = {'x', 'x', 'x'};
    EXPECT_EQ(radio_identify(port, text), LinkError::none);
    EXPECT_EQ(std::string(text), c.text);
  }
  EXPECT_EQ(line.sends().back(), "G2");
}

TEST_F(ProtocolTest, IdentifyFailsWhenItsCommandCannotGoOut) {
  char text[3] = {'x', 'x', 'x'};
  line.set_transmitter_stuck(true);
  EXPECT_EQ(radio_identify(port, text), LinkError::transmit_timeout);
  // The 'x' characters are gone although nothing was sent: the text is emptied before the command.
  EXPECT_STREQ(text, "");
  line.set_transmitter_stuck(false);
  line.vanish();
  EXPECT_EQ(radio_identify(port, text), LinkError::device_lost);
  EXPECT_EQ(clock.now(), 0u);  // no wait for an answer that cannot come
}

// "G4" carries its count in two hexadecimal digits: 1 to 255 bytes, inside the memory.
TEST_F(ProtocolTest, BlockReadRefusesWhatItsCommandCannotCarry) {
  std::array<std::uint8_t, RADIO_MEMORY_SIZE> image{};
  const struct {
    // The last two start inside the memory but end past it, at 2049 and 2055.
    int address, count;
  } refused[] = {{0, 0}, {0, -1}, {0, 256}, {0, 300}, {-1, 1}, {2047, 2}, {1800, 255}};
  for (const auto& r : refused) {
    EXPECT_EQ(radio_read_block(port, r.address, r.count, image.data(), 200), LinkError::bad_request)
        << r.address << "+" << r.count;
  }
  // A refusal comes before any send and, unlike a failed read, shows no message.
  EXPECT_TRUE(line.sends().empty());
  EXPECT_TRUE(messages.empty());
  answer_with(std::string(2 * 255, 'A'));
  // The longest read at the highest address it can have: 1793 + 255 = 2048. In the command, 255 is
  // FF and 1793 is 0701.
  EXPECT_EQ(radio_read_block(port, 1793, 255, image.data(), 200), LinkError::none);
  EXPECT_EQ(line.sends(), std::vector<std::string>{"G4FF0701"});
  EXPECT_EQ(image[2047], 0xAA);
  // The byte just below the first address must stay untouched.
  EXPECT_EQ(image[1792], 0x00);
}

TEST_F(ProtocolTest, PrepareReadsSendTheirCommandsAndFillOnlyTheirPlaces) {
  RadioCore radio(counting_memory(), "09", {});
  attach(radio);
  std::string out;
  // The radio is woken directly, not over the line, so the recorded sends hold the read commands
  // alone.
  radio.receive(RADIO_WAKE_CHAR, out);
  std::array<std::uint8_t, RADIO_MEMORY_SIZE> image;
  // A marker other than zero, so that a stray write of zero would be noticed.
  image.fill(0xEE);
  EXPECT_EQ(radio_prepare_reads(port, image.data()), LinkError::none);
  // The second read takes 31 bytes (1F) from 2016 (07E0) and so stops at 2046, short of the
  // checksum in byte 2047.
  EXPECT_EQ(line.sends(), (std::vector<std::string>{"G40A0000", "G41F07E0", "G4010623"}));
  for (std::size_t i = 0; i < image.size(); ++i) {
    const bool read = i < 10 || (i >= 2016 && i <= 2046) || i == 1571;
    ASSERT_EQ(image[i], read ? radio.memory()[i] : 0xEE) << i;
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(ProtocolTest, PrepareStopsAtTheFirstFailedRead) {
  // Answers the header read only; the tracking read runs dry after three bytes.
  answer_with("47322047035A01000000");
  std::array<std::uint8_t, RADIO_MEMORY_SIZE> image{};
  line.set_responder([](std::span<const std::uint8_t> sent, MemoryLine& l) {
    const std::string s(sent.begin(), sent.end());
    if (s == "G40A0000") l.deliver("47322047035A01000000");
    if (s == "G41F07E0") l.deliver("606A68");
  });
  EXPECT_EQ(radio_prepare_reads(port, image.data()), LinkError::timed_out);
  // The third command is absent because the second read failed.
  EXPECT_EQ(line.sends(), (std::vector<std::string>{"G40A0000", "G41F07E0"}));
  EXPECT_EQ(image[3], 0x47);
  EXPECT_EQ(image[2016], 0x60);  // bytes before the failure stay stored
  EXPECT_EQ(image[2018], 0x68);
  EXPECT_EQ(messages, std::vector<ShownMessage>{READ_FAILED_SHOWN});
  // One time-out only: the three delivered bytes cost nothing, and the wait for the next digit
  // ends the read.
  EXPECT_EQ(clock.now(), 200u);
}

TEST_F(ProtocolTest, BlockReadRejectsAnythingButUpperCaseHex) {
  // "\r0A" would be a good byte in a memory read, which skips line ends; a block read refuses it.
  // "0" is the one case that runs out of characters, hence its different failure.
  for (const std::string answer : {"0a", "0G", "\r0A", "0\n", "\x80\x41", "0"}) {
    SCOPED_TRACE(answer);
    port_flush(port);
    // Cleared so that each case must show exactly one message of its own.
    messages.clear();
    answer_with(answer);
    std::array<std::uint8_t, RADIO_MEMORY_SIZE> image{};
    EXPECT_EQ(radio_read_block(port, 0x0623, 1, image.data(), 200),
              answer == "0" ? LinkError::timed_out : LinkError::bad_answer);
    // A pair that fails in its second digit stores nothing, not even the half already received.
    EXPECT_EQ(image[0x0623], 0);
    EXPECT_EQ(messages, std::vector<ShownMessage>{READ_FAILED_SHOWN});
  }
}

TEST_F(ProtocolTest, MemoryReadIgnoresLineEndsBetweenPairs) {
  // The three answers have no line ends between pairs, one after every 16 bytes, and one after
  // every byte with a reversed line end in front.
  const RadioMemory m = counting_memory();
  // The last line end of an answer is its two closing characters.
  for (const std::string& answer : {hex_of(m) + "\r\n", hex_of(m, 16), "\n\r" + hex_of(m, 1)}) {
    port_flush(port);
    answer_with(answer);
    std::array<std::uint8_t, RADIO_MEMORY_SIZE> buf{};
    const std::uint32_t start = clock.now();
    EXPECT_EQ(radio_read_memory(port, buf.data(), 2048, 200), LinkError::none);
    EXPECT_EQ(buf, m);
    EXPECT_EQ(clock.now() - start, 200u);  // the closing pause after the read
    EXPECT_EQ(port_pending(port), 0);         // both closing characters taken
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(ProtocolTest, LineEndInsideAPairDropsItsFirstDigit) {
  // "1" then a line end, CR or LF: the 1 is dropped and "23" is the first byte.
  for (const char line_end : {'\r', '\n'}) {
    SCOPED_TRACE(line_end == '\r' ? "CR" : "LF");
    port_flush(port);
    std::string answer = {'1', line_end, '2', '3'};
    // The 2047 bytes that follow "23", so that the answer still fills the whole memory although
    // one digit is dropped.
    answer.append(2 * 2047, '0');
    answer.append("\r\n");
    answer_with(answer);
    std::array<std::uint8_t, RADIO_MEMORY_SIZE> buf{};
    // Without this marker the zeros checked below could be bytes that were never stored.
    buf.fill(0xEE);
    EXPECT_EQ(radio_read_memory(port, buf.data(), 2048, 200), LinkError::none);
    EXPECT_EQ(buf[0], 0x23);
    EXPECT_EQ(buf[1], 0x00);
    EXPECT_EQ(buf[2047], 0x00);
  }
}

TEST_F(ProtocolTest, MemoryReadThatStopsFails) {
  // 1001 digits make 500 whole pairs, bytes 0 to 499, and one digit whose partner never comes. The
  // time-out of 200 falls on that partner.
  answer_with(hex_of(counting_memory()).substr(0, 1001));  // half a pair at the end
  std::array<std::uint8_t, RADIO_MEMORY_SIZE> buf{};
  EXPECT_EQ(radio_read_memory(port, buf.data(), 2048, 200), LinkError::timed_out);
  EXPECT_EQ(messages, std::vector<ShownMessage>{READ_FAILED_SHOWN});
  EXPECT_EQ(clock.now(), 200u);
  EXPECT_EQ(buf[499], counting_memory()[499]);
}

TEST_F(ProtocolTest, WriteImageSendsSixtyFourBlocksWithPauses) {
  RadioCore radio(RadioMemory{}, "09", {});
  attach(radio);
  std::string out;
  radio.receive(RADIO_WAKE_CHAR, out);
  const RadioMemory image = counting_memory();
  EXPECT_EQ(radio_write_image(port, image.data(), 2048), LinkError::none);
  const auto sends = line.sends();
  ASSERT_EQ(sends.size(), 64u);
  char address[5];
  for (std::size_t k = 0; k < 64; ++k) {
    std::snprintf(address, sizeof address, "%04zX", 32 * k);
    // Eight characters of command and two for each of the 32 bytes.
    EXPECT_EQ(sends[k].size(), 72u);
    EXPECT_EQ(sends[k].substr(0, 8), std::string("G120") + address);
  }
  EXPECT_EQ(radio.memory(), image);
  // A pause of 20 after each of the 64 blocks, the last included: 1280.
  EXPECT_EQ(clock.now(), 64u * 20u);
}

// The length says how much of the image goes out, in whole blocks from address 0.
TEST_F(ProtocolTest, WriteImageHonoursItsLength) {
  const RadioMemory image = counting_memory();
  std::vector<int> totals;
  TransferControl control;
  control.progress = [&](int, int total) { totals.push_back(total); };
  // 96 bytes are three blocks of 32; the third starts at 64, which is 0040 in the command. The
  // line has no responder here, as a write needs no answer.
  EXPECT_EQ(radio_write_image(port, image.data(), 96, &control), LinkError::none);
  const auto sends = line.sends();
  ASSERT_EQ(sends.size(), 3u);
  EXPECT_EQ(sends[2].substr(0, 8), "G1200040");
  EXPECT_EQ(totals.back(), 3);
  line.clear_sent();
  // In turn: nothing to write, a negative length, one byte short of a block, one byte over, and
  // one block more than the memory holds.
  for (const int length : {0, -32, 31, 33, 2048 + 32}) {
    EXPECT_EQ(radio_write_image(port, image.data(), length), LinkError::bad_request) << length;
  }
  EXPECT_TRUE(line.sends().empty());
}

TEST_F(ProtocolTest, WriteReportsProgressAndStopsBetweenBlocksWhenAsked) {
  std::atomic<bool> stop{false};
  std::vector<int> seen;
  TransferControl control;
  control.cancel = &stop;
  control.progress = [&](int done, int total) {
    EXPECT_EQ(total, 64);
    seen.push_back(done);
    if (done == 10) stop = true;  // as a Ctrl+C would, while block 10 is due
  };
  const RadioMemory image{};
  EXPECT_EQ(radio_write_image(port, image.data(), 2048, &control), LinkError::cancelled);
  // The flag is set in the report for block 10 and seen before that block is sent: blocks 0 to 9
  // went out, while the reports ran from 0 to 10.
  EXPECT_EQ(line.sends().size(), 10u);
  EXPECT_EQ(seen.size(), 11u);
  EXPECT_EQ(seen.back(), 10);

  // The same control serves again once the flag is lowered, and the write starts over at block 0.
  stop = false;
  seen.clear();
  control.progress = [&](int done, int) { seen.push_back(done); };
  EXPECT_EQ(radio_write_image(port, image.data(), 2048, &control), LinkError::none);
  EXPECT_EQ(seen.front(), 0);
  EXPECT_EQ(seen.back(), 64);
}

TEST_F(ProtocolTest, WriteOnALostLineIsNotReportedAsSuccess) {
  line.vanish();
  const RadioMemory image{};
  // Writes are not acknowledged, so the failed send is the only sign that the device has gone.
  EXPECT_EQ(radio_write_image(port, image.data(), 2048), LinkError::device_lost);
}

TEST_F(ProtocolTest, MemoryReadReportsBytesAndCanBeStopped) {
  // A line end after every 32 bytes falls exactly where reports are due, so the loop passes the
  // same count several times.
  answer_with(hex_of(counting_memory(), 32) + "\r\n");
  std::atomic<bool> stop{false};
  int last = -1;
  TransferControl control;
  control.cancel = &stop;
  control.progress = [&](int done, int total) {
    EXPECT_EQ(total, 2048);
    EXPECT_GT(done, last);  // line ends do not repeat a report
    last = done;
    if (done == 1024) stop = true;
  };
  std::array<std::uint8_t, RADIO_MEMORY_SIZE> buf{};
  EXPECT_EQ(radio_read_memory(port, buf.data(), 2048, 200, &control), LinkError::cancelled);
  // The flag set during the report for 1024 is seen right after it, before another byte is read.
  EXPECT_EQ(last, 1024);
  // A cancelled read is not shown as a failed one.
  EXPECT_TRUE(messages.empty());
}

// The command goes out alone, and no answer is set up because the call does not wait for one.
TEST_F(ProtocolTest, EndSessionSendsG9) {
  EXPECT_EQ(radio_end_session(port), LinkError::none);
  EXPECT_EQ(line.sends(), std::vector<std::string>{"G9"});
}

}  // namespace
