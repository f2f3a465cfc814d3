// The wire trace: the step each command belongs to, the line format, a whole session as the
// trace shows it, the receiver's thread that only buffers, and a trace file that cannot be
// used or written.
#include "link/port_trace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "link/link_test_support.h"
#include "link/radio_session.h"
#include "link/transfer.h"
#include "sim/radio_core.h"
#include "tests/support/temp_dir.h"

namespace {

std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(TraceStep, EachCommandNamesItsStep) {
  const std::string block = "G1200" "1A0" + std::string(64, '0');
  struct Case {
    std::string sent;
    const char* step;
  } const cases[] = {
      {"\x05", "wake"},
      {"G2", "identify"},
      {"G40A0000", "read 10 bytes at 0000h"},
      {"G41F07E0", "read 31 bytes at 07E0h"},
      {"G3", "read memory"},
      {block, "write block 13 at 01A0h"},
      {"G10A0076" + std::string(20, '1'), "write 10 bytes at 0076h"},
      {"G101069404", "write 1 byte at 0694h"},
      {"G9", "end"},
      {"G7", "send"},
      {"G4zz0000", "send"},
  };
  for (const Case& c : cases) EXPECT_EQ(trace_step_of(bytes_of(c.sent)), c.step) << c.sent;
}

TEST(TraceLine, TimeDirectionStepHexAndText) {
  const std::uint8_t ready[] = {0x06};
  EXPECT_EQ(trace_line(241, "<-", "wake", ready),
            "     2.41 <- wake                       06  |.|");
  EXPECT_EQ(trace_line(12345, "->", "identify", bytes_of("G2")),
            "   123.45 -> identify                   47 32  |G2|");
  const std::uint8_t odd[] = {'0', '9', 0x80, '\r', '\n'};
  EXPECT_EQ(trace_line(0, "<-", "identify", odd),
            "     0.00 <- identify                   30 39 80 0D 0A  |09...|");
}

class TraceSession : public LinkTest {
 protected:
  void radio(RadioFaults faults = {}) {
    std::array<std::uint8_t, RADIO_MEMORY_SIZE> memory{};
    for (std::size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<std::uint8_t>(i);
    core = std::make_unique<RadioCore>(memory, "09", faults);
    line.set_responder([this](std::span<const std::uint8_t> sent, MemoryLine& l) {
      std::string out;
      for (const std::uint8_t b : sent) core->receive(b, out);
      if (!out.empty()) l.deliver(out);
    });
  }
  std::string text() {
    std::fflush(stream);
    return std::string(data, size);
  }
  void TearDown() override {
    LinkTest::TearDown();
    std::fclose(stream);
    std::free(data);
  }
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* stream = open_memstream(&data, &size);
  std::unique_ptr<RadioCore> core;
};

// A whole read as the trace shows it: the port opened, each command with its step, the
// answers below it (the memory in lines as the radio sends them), the link's messages, the
// end and the close.
TEST_F(TraceSession, EveryByteOfASessionWithItsStep) {
  radio();
  PortTrace trace(stream);
  {
    RadioSession session({.events = &recorder, .device = line.source(), .trace = &trace, .clock = &clock});
    std::array<std::uint8_t, RADIO_MEMORY_SIZE> image{};
    ASSERT_EQ(read_radio(session.port(), image.data(), static_cast<int>(image.size())), LinkError::none);
  }
  const std::string t = text();
  for (const char* want : {
           "# port (a test's line) opened ",
           "     0.00 -- Beginning radio handshake sequence.\n",
           "     0.00 -> wake                       05  |.|\n",
           "     0.00 <- wake                       06  |.|\n",
           "     0.00 -> identify                   47 32  |G2|\n",
           "     0.00 <- identify                   30 39  |09|\n",
           "     0.00 -- Reading radio personality.\n",
           "     0.00 -> read memory                47 33  |G3|\n",
           "     0.00 <- read memory                30 30 30 31 30 32",
           "  |000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F..|\n",
           " -> end                        47 39  |G9|\n",
           " -- port closed\n"})
    EXPECT_NE(t.find(want), std::string::npos) << want << "\n" << t;
  // The memory's 64 lines of 32 bytes, one trace line each.
  std::size_t lines = 0;
  for (std::size_t at = t.find("<- read memory"); at != std::string::npos;
       at = t.find("<- read memory", at + 1))
    ++lines;
  EXPECT_EQ(lines, 64u) << t;
  EXPECT_EQ(trace.finish(), "");
}

// A radio that never wakes: six wake calls two seconds apart, nothing back, and the message.
TEST_F(TraceSession, ARadioThatNeverWakes) {
  radio({.no_wake = true});
  PortTrace trace(stream);
  {
    RadioSession session({.events = &recorder, .device = line.source(), .trace = &trace, .clock = &clock});
    EXPECT_EQ(session.handshake(), LinkError::no_wake);
  }
  const std::string t = text();
  for (const char* want : {"     0.00 -> wake", "     2.00 -> wake", "    10.00 -> wake",
                           "    12.00 -- Error - Check Connections. Recycle power on radio."})
    EXPECT_NE(t.find(want), std::string::npos) << want << "\n" << t;
  EXPECT_EQ(t.find("<-"), std::string::npos) << t;
}

// What the receiver delivers waits in memory until the program's thread writes it.
TEST_F(TraceSession, TheReceiversThreadOnlyBuffers) {
  PortTrace trace(stream);
  trace.opened("/dev/ttyS9", 0);
  const std::string before = text();
  std::thread receiver([&trace] { trace.received(bytes_of("0A1B\r\n2C"), 5); });
  receiver.join();
  EXPECT_EQ(text(), before);
  EXPECT_TRUE(trace.received_waiting());  // the line that ended at its line end
  trace.write_received(false);
  EXPECT_NE(text().find("0.05 <- before any command"), std::string::npos) << text();
  EXPECT_EQ(text().find("32 43"), std::string::npos) << "the burst still growing was written";
  trace.write_received(true);
  EXPECT_NE(text().find("32 43  |2C|"), std::string::npos) << text();
}

// A trace that cannot be written stops itself; the session goes on and ends as always.
TEST_F(TraceSession, AFullDiskNeverStopsTheTransfer) {
  radio();
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  {
    PortTrace trace(full);
    {
      RadioSession session({.events = &recorder, .device = line.source(), .trace = &trace, .clock = &clock});
      std::array<std::uint8_t, RADIO_MEMORY_SIZE> image{};
      EXPECT_EQ(read_radio(session.port(), image.data(), static_cast<int>(image.size())), LinkError::none);
      EXPECT_EQ(image[100], 100);
    }
    EXPECT_EQ(trace.finish(), std::strerror(ENOSPC));
  }
  std::fclose(full);
  EXPECT_EQ(line.sends().back(), "G9");
}

TEST(TraceFile, OnlyANewFileAnEmptyOneOrAnEarlierTraceIsTaken) {
  TempDir dir;
  std::string error;
  const std::string path = dir.file("trace.txt");
  {
    auto trace = PortTrace::create(path, "progradio", error);
    ASSERT_NE(trace, nullptr) << error;
    trace->opened("/dev/ttyS0", 0);
    EXPECT_EQ(trace->finish(), "");
  }
  EXPECT_EQ(file_text(path).rfind(std::string(TRACE_HEADER) + ": progradio ", 0), 0u) << file_text(path);
  // An earlier trace is replaced.
  EXPECT_NE(PortTrace::create(path, "maint", error), nullptr) << error;
  EXPECT_NE(file_text(path).find(": maint "), std::string::npos);
  EXPECT_EQ(file_text(path).find("/dev/ttyS0"), std::string::npos);

  // Anything else is refused and left as it was: a file given by mistake, a directory, a
  // FIFO nobody reads (at once, not after waiting for a reader), a missing directory.
  const std::string personality = dir.file("radio.per");
  std::ofstream(personality) << "not a trace";
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    const char* why;
  } const cases[] = {
      {personality, "exists and is not a trace; not replaced"},
      {dir.path().string(), std::strerror(EISDIR)},
      {fifo, std::strerror(ENXIO)},
      {dir.file("no/such/trace.txt"), std::strerror(ENOENT)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    error.clear();
    EXPECT_EQ(PortTrace::create(c.path, "progradio", error), nullptr);
    EXPECT_EQ(error, c.path + ": " + c.why);
  }
  EXPECT_EQ(file_text(personality), "not a trace");
}

}  // namespace
