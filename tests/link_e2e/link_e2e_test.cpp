// The link's procedures over a real pseudo-terminal against radiosim (not paced).
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "link/clock.h"
#include "link/link_events.h"
#include "link/device.h"
#include "link/port.h"
#include "link/transfer.h"
#include "sim/radio_core.h"
#include "sim_process.h"
#include "tests/support/temp_dir.h"

namespace {

using Image = std::array<std::uint8_t, RADIO_MEMORY_SIZE>;

// Real time, sped up `speed` times for the waits and ten times for the delays. The
// pauses still keep their order with the radio: what it says after the last block comes
// during the pause that follows, before the read-back discards unread input.
class QuickClock : public LinkClock {
 public:
  void set_speed(std::uint32_t speed) { speed_ = speed; }
  std::uint32_t now() override { return system_link_clock().now() * speed_; }
  void sleep(std::uint32_t hundredths) override {
    std::this_thread::sleep_for(std::chrono::microseconds(1000 * hundredths));
  }
  void wait(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
            std::uint32_t hundredths) override {
    cv.wait_for(lock, std::chrono::milliseconds(10 * hundredths / speed_ + 1));
  }

 private:
  std::uint32_t speed_ = 1;
};

struct Shown : LinkEvents {
  void message(const char* text, int, const char*) override { texts.push_back(text); }
  std::vector<std::string> texts;
};

class LinkOverPty : public ::testing::Test {
 protected:
  void TearDown() override { port.close(); }
  // Before the port opens: the reader thread reads the clock too.
  void use_clock(std::uint32_t speed) { clock.set_speed(speed); }

  TempDir dir;
  Shown shown;
  QuickClock clock;
  // The pseudo-terminal of the simulator running when the port opens, which SimProcess
  // names in RVX_COM1 as a technician would.
  static DeviceSource simulator_device() {
    return {.name = "", .pace = false, .make = [] {
              const char* path = std::getenv("RVX_COM1");
              return open_device(device_source(path != nullptr ? path : ""));
            }};
  }
  SerialPort port{simulator_device(), &shown, {}, &clock};
};

// Until the port holds `count` unread bytes; false when they have not come within 10 s.
bool pending_reaches(SerialPort& port, int count) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (port_pending(port) < count) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Bytes 0 to 9 and 2016 to 2047 stay as they were prepared. The others rise by 4 or 5 from one to
// the next, modulo 256 (46 at 10, 50 at 11), so neighbours differ and a shifted byte shows.
Image new_contents(const Image& prepared) {
  Image image = prepared;
  for (std::size_t i = 10; i < 2016; ++i) image[i] = static_cast<std::uint8_t>((i * 37) >> 3);
  return image;
}

TEST_F(LinkOverPty, ProgrammingSessionsLeaveTheMemoryInTheFile) {
  use_clock(1);
  const std::string memory = dir.file("radio.bin");
  for (const char* fault : {"", "noise-during-write"}) {
    SCOPED_TRACE(fault);
    std::vector<std::string> args{"--memory", memory, "--new", "--band", "H", "--log", dir.file("log")};
    if (*fault != '\0') args.insert(args.end(), {"--fault", fault});
    SimProcess sim(args);
    ASSERT_FALSE(sim.path().empty());
    ASSERT_EQ(port.open(), LinkError::none);
    Image image{};
    char id[3] = {};
    ASSERT_EQ(prepare_radio(port, image.data(), id), LinkError::none);
    EXPECT_STREQ(id, "09");
    EXPECT_EQ(image[3], 'H');
    EXPECT_NE(image[2016], 0);  // tracking data came over
    image = new_contents(image);
    const int unread = port_pending(port);
    EXPECT_EQ(radio_write_image(port, image.data(), 2048), LinkError::none);
    // The noise of every block in before the verify: the pause after the last block is
    // shorter than a loaded machine may keep the simulator from answering it, and noise
    // that comes after the verify's flush is a radio answering late, not noise during the
    // write.
    if (*fault != '\0') {
      ASSERT_TRUE(pending_reaches(port, unread + 64 * static_cast<int>(WRITE_NOISE.size())))
          << port_pending(port) - unread << " bytes of noise came";
    }
    Image readback{};
    EXPECT_EQ(verify_radio(port, image.data(), readback.data(), 2048), LinkError::none);
    radio_end_session(port);
    port.close();
    EXPECT_EQ(read_bytes(memory), std::vector<unsigned char>(image.begin(), image.end()));

    // A later session, a new wake: the radio still holds the image.
    ASSERT_EQ(port.open(), LinkError::none);
    Image again{};
    EXPECT_EQ(read_radio(port, again.data(), 2048), LinkError::none);
    EXPECT_EQ(again, image);
    radio_end_session(port);
    port.close();
    EXPECT_EQ(sim.stop(), 0);
  }
  // The memory outlives the simulator.
  SimProcess sim({"--memory", memory, "--log", dir.file("log")});
  ASSERT_EQ(port.open(), LinkError::none);
  Image image{};
  EXPECT_EQ(read_radio(port, image.data(), 2048), LinkError::none);
  EXPECT_EQ(std::vector<unsigned char>(image.begin(), image.end()), read_bytes(memory));
  EXPECT_TRUE(shown.texts.size() >= 2);
  for (const std::string& t : shown.texts) EXPECT_EQ(t.find("fail"), std::string::npos) << t;
}

const std::string kHandshake = "Beginning radio handshake sequence.";
const std::string kNoWake = "Error - Check Connections. Recycle power on radio.";
const std::string kReadFailed = "Read failed. Check Connection.";
const std::string kPreparing = "Preparing radio personality.";

struct FaultCase {
  std::string fault;
  LinkError prepare;
  LinkError verify;  // when prepared
  std::vector<std::string> texts;
};

// GoogleTest finds this by argument type, so it has to stay in FaultCase's namespace; without it a
// failing case is printed as raw bytes.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.fault; }

class FaultOverPty : public LinkOverPty, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultOverPty, GivesItsMessageAndResult) {
  const FaultCase& c = GetParam();
  use_clock(4);
  SimProcess sim({"--fault", c.fault, "--log", dir.file("log")});
  ASSERT_EQ(port.open(), LinkError::none);
  Image image{};
  char id[3] = {};
  EXPECT_EQ(prepare_radio(port, image.data(), id), c.prepare);
  // The rest needs a prepared radio; where preparing fails, the case's verify value is not looked
  // at.
  if (c.prepare == LinkError::none) {
    EXPECT_STREQ(id, c.fault == "no-id" ? "" : "09");
    image = new_contents(image);
    // Writing reports success even when the radio spoils or drops a block; the difference comes
    // out in verify_radio().
    EXPECT_EQ(radio_write_image(port, image.data(), 2048), LinkError::none);
    Image readback{};
    EXPECT_EQ(verify_radio(port, image.data(), readback.data(), 2048), c.verify);
  }
  // Compared before the session ends, so the list holds just what preparing, writing and verifying
  // showed.
  EXPECT_EQ(shown.texts, c.texts);
  radio_end_session(port);
  port.close();
}

// The two read limits separate the stages. Preparing reads at most 31 bytes at a time, so a limit
// of 5 already cuts its first answer of 10 bytes, while 1500 passes there and cuts the read-back
// of 2048. Address 1000 and block 7 (224 to 255) lie in the range that new_contents() fills. A
// mismatch brings no message of its own, only the result.
INSTANTIATE_TEST_SUITE_P(
    Faults, FaultOverPty,
    ::testing::Values(
        FaultCase{"no-wake", LinkError::no_wake, {}, {kHandshake, kNoWake}},
        FaultCase{"wake-after=4", LinkError::none, LinkError::none, {kHandshake, kPreparing}},
        FaultCase{"no-id", LinkError::none, LinkError::none, {kHandshake, kPreparing}},
        FaultCase{"stop-read-after=5", LinkError::timed_out, {}, {kHandshake, kPreparing, kReadFailed}},
        FaultCase{"stop-read-after=1500", LinkError::none, LinkError::timed_out,
                  {kHandshake, kPreparing, kReadFailed}},
        FaultCase{"corrupt-write=1000", LinkError::none, LinkError::mismatch, {kHandshake, kPreparing}},
        FaultCase{"drop-write-block=7", LinkError::none, LinkError::mismatch, {kHandshake, kPreparing}}),
    [](const ::testing::TestParamInfo<FaultCase>& param_info) {
      // Test names may hold only letters, digits and underscores, so wake-after=4 becomes
      // wake_after_4. Two cases must not end up with the same name.
      std::string name;
      for (const char ch : param_info.param.fault) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

TEST_F(LinkOverPty, SimulatorGoneEndsTheWaitAtOnce) {
  use_clock(4);
  SimProcess sim({"--fault", "stop-read-after=100", "--log", dir.file("log")});
  ASSERT_EQ(port.open(), LinkError::none);
  Image image{};
  ASSERT_EQ(read_radio(port, image.data(), 2048), LinkError::timed_out);  // leaves the radio silent
  port_flush(port);
  ASSERT_EQ(port_send_string(port, "G3"), LinkError::none);
  sim.stop(SIGKILL);
  const auto start = std::chrono::steady_clock::now();
  PortByte c;
  while ((c = port_receive_byte(port, 200)).ok()) {
  }
  EXPECT_EQ(c.failure, LinkError::device_lost);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
}

TEST_F(LinkOverPty, CommandLineOfTheSimulator) {
  std::string out;
  EXPECT_EQ(run_radiosim("--help", &out), 0);
  for (const char* fault : {"no-wake", "wake-after=N", "stop-read-after=N", "corrupt-write=ADDR",
                            "noise-during-write", "drop-write-block=K", "no-id"})
    EXPECT_NE(out.find(fault), std::string::npos) << fault;
  EXPECT_EQ(run_radiosim("--version", &out), 0);
  EXPECT_NE(out.find(RVX_VERSION), std::string::npos);
  for (const char* bad : {"--band Q", "--type trunked", "--fault sleep", "--id 123", "--memory", "extra"})
    EXPECT_EQ(run_radiosim(bad), 2) << bad;
  write_bytes(dir.file("short.bin"), std::vector<unsigned char>(100, 0));
  EXPECT_EQ(run_radiosim("--memory " + dir.file("short.bin"), &out), 1);
  // run_radiosim() joins standard error to the output, so the message is found on either stream.
  EXPECT_NE(out.find("2048"), std::string::npos) << out;
  EXPECT_EQ(read_bytes(dir.file("short.bin")).size(), 100u);  // a bad file is left alone

  SimProcess sim({"--link-file", dir.file("link"), "--type", "scan", "--tracking", "absent",
                  "--memory", dir.file("new.bin"), "--log", dir.file("log")});
  // The constructor returned once the first line of output was in, so the link file and the new
  // memory have to be written before that line.
  std::ifstream link(dir.file("link"));
  std::string path;
  std::getline(link, path);
  EXPECT_EQ(path, sim.path());
  const std::vector<unsigned char> made = read_bytes(dir.file("new.bin"));
  ASSERT_EQ(made.size(), 2048u);
  EXPECT_EQ(made[4], 1);  // a scan radio
  EXPECT_EQ(made[2016], 0);
  const int status = sim.stop(SIGTERM);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(LinkOverPty, SimulatorLogsOneLinePerCommand) {
  use_clock(1);
  {
    SimProcess sim({"--log", dir.file("log")});
    ASSERT_EQ(port.open(), LinkError::none);
    Image image{};
    char id[3];
    ASSERT_EQ(prepare_radio(port, image.data(), id), LinkError::none);
    radio_end_session(port);
    port.close();
    // "G9" is not answered: wait until the simulator has taken it before stopping it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream log(dir.file("log"));
      std::stringstream seen;
      seen << log.rdbuf();
      if (seen.str().find("G9") != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    sim.stop();
  }
  std::ifstream in(dir.file("log"));
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(),
            "radiosim: wake: ready\nradiosim: G2: 09\nradiosim: G4: 10 bytes at 0000\n"
            "radiosim: G4: 31 bytes at 07E0\nradiosim: G4: 1 bytes at 0623\n"
            "radiosim: G9: session ended; 29 characters received, 87 sent\n");
}

}  // namespace
