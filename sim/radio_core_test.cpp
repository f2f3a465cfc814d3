/*
 * Drives the simulated radio in memory, passing it command text and comparing the answer, the
 * stored bytes, the change flag and the log lines. A radio keeps its state between calls, so the
 * order matters: it has to receive the wake character before it answers commands, and G9 puts it
 * back to sleep. Fault parsing and the factory memory are checked without a radio.
 */
#include "sim/radio_core.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

// Returns just the answer to this text, since the output string starts empty on each call, while
// the radio's session carries on.
std::string talk(RadioCore& radio, std::string_view text) {
  std::string out;
  radio.receive(text, out);
  return out;
}

const std::string kWake(1, static_cast<char>(RADIO_WAKE_CHAR));
const std::string kReady(1, static_cast<char>(RADIO_READY_CHAR));

int sum_mod_256(const RadioMemory& m, std::size_t from, std::size_t n) {
  return static_cast<int>(std::accumulate(m.begin() + static_cast<long>(from),
                                          m.begin() + static_cast<long>(from + n), 0u) % 256u);
}

// Counts the nonzero bytes among twelve offsets from 2016; the offsets skipped between them are
// not looked at.
int tracking_points_set(const RadioMemory& m) {
  int n = 0;
  for (const std::size_t off : {0u, 2u, 4u, 5u, 7u, 9u, 10u, 12u, 14u, 15u, 16u, 17u}) n += m[2016 + off] != 0;
  return n;
}

TEST(Faults, ParseNamesAndValues) {
  RadioFaults f;
  std::string error;
  EXPECT_TRUE(parse_fault("no-wake", f, error));
  EXPECT_TRUE(parse_fault("wake-after=4", f, error));
  EXPECT_TRUE(parse_fault("stop-read-after=100", f, error));
  EXPECT_TRUE(parse_fault("corrupt-write=2047", f, error));
  EXPECT_TRUE(parse_fault("drop-write-block=63", f, error));
  EXPECT_TRUE(parse_fault("noise-during-write", f, error));
  EXPECT_TRUE(parse_fault("no-id", f, error));
  EXPECT_TRUE(f.no_wake && f.noise_during_write && f.no_id);
  EXPECT_EQ(f.wake_after, 4);
  EXPECT_EQ(f.stop_read_after, 100);
  EXPECT_EQ(f.corrupt_write, 2047);
  EXPECT_EQ(f.drop_write_block, 63);
  // 2048 and 64 are one past the greatest values accepted above: the memory has 2048 bytes, or 64
  // blocks of 32.
  for (const char* bad : {"", "no-wake=1", "wake-after", "wake-after=", "wake-after=-1",
                          "wake-after=3x", "corrupt-write=2048", "drop-write-block=64",
                          "stop-read-after=0x10", "sleep"}) {
    // Cleared each time so that a message left by the previous bad name cannot satisfy the check
    // below.
    error.clear();
    EXPECT_FALSE(parse_fault(bad, f, error)) << bad;
    EXPECT_FALSE(error.empty());
  }
}

TEST(FactoryMemory, PlausibleRadioOfEachKind) {
  struct Case {
    RadioKind kind;
    std::uint8_t type_code;
    std::uint8_t mode_flags;
  };
  for (const Case c : {Case{RadioKind::scan, 1, 1}, Case{RadioKind::system, 2, 0},
                       Case{RadioKind::standard, 3, 0}}) {
    const RadioMemory m = factory_memory({'U', c.kind, TrackingState::present});
    EXPECT_EQ(m[0], 0x47);
    EXPECT_EQ(m[1], 0x32);
    EXPECT_EQ(m[2], 0x20);
    EXPECT_EQ(m[3], 'U');
    EXPECT_EQ(m[4], c.type_code);
    EXPECT_EQ(m[1571] & 1, c.mode_flags);
    EXPECT_EQ(sum_mod_256(m, 2016, 32), 0);
    EXPECT_EQ(tracking_points_set(m), 12);
    if (c.kind == RadioKind::standard) {
      EXPECT_EQ(sum_mod_256(m, 0, 32), 0);
    }
  }
  EXPECT_EQ(tracking_points_set(factory_memory({'G', RadioKind::standard, TrackingState::incomplete})), 11);
  const RadioMemory none = factory_memory({'G', RadioKind::standard, TrackingState::absent});
  EXPECT_EQ(tracking_points_set(none), 0);
  // The sum still has to come to 0 modulo 256 with no tracking points set.
  EXPECT_EQ(sum_mod_256(none, 2016, 32), 0);
}

TEST(RadioCore, SleepsUntilWokenAndAfterG9) {
  RadioCore radio(RadioMemory{}, "09", {});
  EXPECT_EQ(talk(radio, "G2G40A0000"), "");  // idle: not in programming mode
  EXPECT_EQ(talk(radio, kWake + "G2"), kReady + "09");
  // G9 takes effect within the same text, so the G2 right behind it goes unanswered.
  EXPECT_EQ(talk(radio, "G9G2"), "");
  EXPECT_FALSE(radio.awake());
}

TEST(RadioCore, AnswersReadsAsUpperCaseHex) {
  RadioMemory m{};
  m[0x623] = 0xAB;
  for (std::size_t i = 0; i < 32; ++i) m[i] = static_cast<std::uint8_t>(i);
  RadioCore radio(m, "7", {});
  EXPECT_EQ(talk(radio, kWake + "G2"), kReady + "7\x80");  // a short identification ends
  // Two hexadecimal digits of count, then four of address: 01 byte at 0623.
  EXPECT_EQ(talk(radio, "G4010623"), "AB");
  const std::string g3 = talk(radio, "G3");
  // 2048 bytes give 4096 digits, and each of the 64 lines of 32 bytes adds a carriage return and a
  // line feed.
  EXPECT_EQ(g3.size(), 4096u + 2 * 64);
  EXPECT_EQ(g3.substr(0, 66), "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F\r\n");
  EXPECT_EQ(g3.substr(g3.size() - 2), "\r\n");
  EXPECT_EQ(talk(radio, "G4FF0780"), "");  // beyond the memory: ignored
}

TEST(RadioCore, StoresBlocksAndFlagsTheChange) {
  RadioCore radio(RadioMemory{}, "09", {});
  talk(radio, kWake);
  // Waking alone stores nothing. Taking the flag also clears it, hence true and then false after
  // the one write below.
  EXPECT_FALSE(radio.take_written());
  EXPECT_EQ(talk(radio, "G10307E0A1B2C3"), "");
  EXPECT_TRUE(radio.take_written());
  EXPECT_FALSE(radio.take_written());
  EXPECT_EQ(radio.memory()[0x7E0], 0xA1);
  EXPECT_EQ(radio.memory()[0x7E2], 0xC3);
  talk(radio, "G1010000zz");  // not hexadecimal: nothing stored
  EXPECT_FALSE(radio.take_written());
}

TEST(RadioCore, FaultsBehaveAsNamed) {
  std::vector<std::string> log;
  // The first two wake characters are ignored and the third is answered; all three are logged.
  RadioCore late(RadioMemory{}, "09", {.wake_after = 2});
  late.set_log([&](const std::string& line) { log.push_back(line); });
  EXPECT_EQ(talk(late, kWake + kWake), "");
  EXPECT_EQ(talk(late, kWake), kReady);
  EXPECT_EQ(log.size(), 3u);

  RadioCore silent(RadioMemory{}, "09", {.stop_read_after = 3, .no_id = true});
  EXPECT_EQ(talk(silent, kWake + "G2"), kReady);
  EXPECT_EQ(talk(silent, "G40A0000"), "000000");
  // The limit of 3 bytes starts afresh with each read command, so G3 also yields six digits after
  // G4 used up its own.
  EXPECT_EQ(talk(silent, "G3"), "000000");

  // Block 0 is a real choice here, not "no fault": it covers addresses 0 to 31, so address 33
  // falls in block 1, which is stored.
  RadioCore faulty(RadioMemory{}, "09", {.corrupt_write = 33, .noise_during_write = true, .drop_write_block = 0});
  talk(faulty, kWake);
  EXPECT_FALSE(talk(faulty, "G1200000" + std::string(64, '1')).empty());
  EXPECT_EQ(faulty.memory()[0], 0);  // block 0 dropped
  // Address 0016 is hexadecimal, so these 10 bytes cover 22 to 31.
  talk(faulty, "G10A0016" + std::string(20, '2'));
  EXPECT_EQ(faulty.memory()[22], 0);  // a part of block 0 as well
  talk(faulty, "G1200020" + std::string(64, '1'));
  EXPECT_EQ(faulty.memory()[32], 0x11);
  EXPECT_NE(faulty.memory()[33], 0x11);
}

}  // namespace

TEST(RadioCore, EachSessionEndIsLoggedWithTheCharactersOnTheLine) {
  std::vector<std::string> log;
  // A wake call that goes unanswered and a stray byte count too: they crossed the line.
  RadioCore radio(RadioMemory{}, "09", {.wake_after = 1, .stop_read_after = 5});
  radio.set_log([&](const std::string& line) { log.push_back(line); });
  talk(radio, "x" + kWake + kWake + "G2" + "G40A0000" + "G9");
  // Received 1 + 2 + 2 + 8 + 2; answered the ready byte, "09" and the 5 bytes the fault
  // leaves of the answer (10 digits).
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "G9: session ended; 15 characters received, 13 sent");
  // The next session counts from its own start: the whole memory, 4096 digits and a line
  // end after every 32 bytes.
  RadioCore whole(RadioMemory{}, "09", {});
  whole.set_log([&](const std::string& line) { log.push_back(line); });
  // A short session first, so that counts carried over would show: 3 characters here plus 5 in the
  // next would log 8.
  talk(whole, kWake + "G9");
  talk(whole, kWake + "G3" + "G9");
  EXPECT_EQ(log.back(), "G9: session ended; 5 characters received, " + std::to_string(1 + 4096 + 128) + " sent");
}
