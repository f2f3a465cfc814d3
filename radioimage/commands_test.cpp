// radioimage's commands against the radio's core on the in-memory line, with the fake
// clock: every success and failure path of read, verify and write, and the usage errors.
#include "radioimage/commands.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "common/state_files.h"
#include "link/backend/memory_serial.h"
#include "tests/support/fake_clock.h"
#include "link/port.h"
#include "radioimage/radio_link.h"
#include "sim/radio_core.h"
#include "tests/support/env_var.h"
#include "tests/support/fifo.h"
#include "tests/support/stream_file.h"
#include "tests/support/temp_dir.h"

namespace {

// Captures what a stream received.
using Capture = StreamFile;

// Copies the memory into the vector type that read_bytes returns, so a test can compare a saved
// file with a radio byte for byte and write_bytes can store an image.
std::vector<unsigned char> bytes_of(const RadioMemory& m) { return {m.begin(), m.end()}; }

// Puts the command under test in front of a simulated radio: run() hands the fixture's members to
// run_command as options, the command sends through `line`, and the responder passes those bytes
// to `core` and delivers its answer. Tests set the members before run() and afterwards look at the
// captured streams, the radio's memory, the sent bytes and the log. The flags, the stop state and
// the block count live on from one run to the next, so a test that loops or changes command sets
// them again.
class RadioimageCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before a command can run, so the programming log and the radio backups land below the
    // temporary directory, where log_text() looks for them.
    state_folder.emplace(STATE_FOLDER_VARIABLE, dir.file("state").c_str());
    radio();
  }
  void TearDown() override { state_folder.reset(); }

  // Swaps in a new radio with factory memory and the given faults; what earlier runs wrote to the
  // old one is gone. The responder looks up `core` through `this` at the time of the call, so it
  // talks to the current radio. `stop`, `stop_signal`, `stop_after_blocks` and `blocks_stored` are
  // left as they are.
  void radio(FactoryRadio kind = {}, RadioFaults faults = {}) {
    core = std::make_unique<RadioCore>(factory_memory(kind), default_identification(kind.kind), faults);
    line.set_responder([this](std::span<const std::uint8_t> sent, MemoryLine& l) {
      std::string answer;
      // The core takes one byte at a time; the replies to one send are gathered in `answer` and
      // delivered together.
      for (const std::uint8_t b : sent) core->receive(b, answer);
      // The order of the tests matters: with a negative limit nothing is taken or counted, and the
      // count rises only when the core reports a stored block. With a limit of 5 the fifth stored
      // block sets `stop` while the command is still inside its write, as a signal handler would.
      if (stop_after_blocks >= 0 && core->take_written() && ++blocks_stored >= stop_after_blocks)
        stop.store(true);
      if (!answer.empty()) l.deliver(answer);
    });
    // The record of sent bytes starts empty with the new radio, so session_ended() and the
    // searches for "G1" judge what was sent to this radio and not to the one before.
    line.clear_sent();
  }

  // A radio memory with something in every region, so that a write changes the radio.
  RadioMemory programmed_memory(FactoryRadio kind = {}) {
    // Starts from the factory memory of the wanted kind, so the bytes the loop leaves alone still
    // suit that band and type. The same kind gives the same bytes again, and tests rely on this
    // when they call it a second time for the expected result.
    RadioMemory m = factory_memory(kind);
    const std::uint8_t mode_flags = m[1571];  // tells a Scan radio from a System radio
    // Fills bytes 32 to 2015 and leaves the first and last 32 of the 2048 as the factory made
    // them. The value is the low byte of i * 7: byte 32 becomes 224 (E0h), byte 40 becomes 280 -
    // 256 = 24 (18h).
    for (std::size_t i = 32; i < 2016; ++i) m[i] = static_cast<std::uint8_t>(i * 7);
    // The loop has just overwritten this byte; without putting it back the image could pass for
    // the other radio type, and a write would be refused without --force.
    m[1571] = mode_flags;
    return m;
  }

  // Runs one command with the fixture's current members and returns its exit status. The captures
  // are made anew, so `out` and `err` hold the text of the latest run alone; text needed after
  // another run has to be copied first.
  int run(std::string command, std::vector<std::string> args, std::string answer = {}) {
    CommandOptions o;
    o.command = std::move(command);
    o.args = std::move(args);
    o.port = port;
    o.force = force;
    o.yes = yes;
    o.json = json;
    o.backup = backup_file;
    o.program_dir = dir.path().string();
    o.stop = &stop;
    o.stop_signal = &stop_signal;
    // With the line and the clock supplied here, no serial device is opened and the session's
    // pauses pass on the fake clock.
    o.line = line.source();
    o.clock = &clock;
    out = std::make_unique<Capture>();
    err = std::make_unique<Capture>();
    // Declared outside the `if` so that the answer's file stays open until run_command has
    // returned. An empty answer makes no file: the command then gets a null input stream, which is
    // a different case from an empty line ("\n").
    std::optional<StreamFile> in;
    if (!answer.empty()) in.emplace(answer);
    CommandIo io{out->file(), err->file(), in ? in->file() : nullptr, false};
    return run_command(o, io);
  }

  // True when the last two bytes sent are "G9", the command that ends a session, so anything sent
  // after it makes this false. The size is checked first because substr would throw if `size() -
  // 2` wrapped around on a shorter record. The record covers every run since it was last cleared.
  bool session_ended() const {
    const std::string sent = line.sent();
    return sent.size() >= 2 && sent.substr(sent.size() - 2) == "G9";
  }

  std::string log_text() const {
    // The vector behind data() is a temporary that lives until the end of the return statement,
    // long enough for the string to copy it. The length comes from a second read of the file,
    // which gives the same size because the command has finished by then.
    return std::string(reinterpret_cast<const char*>(read_bytes(dir.file("state/rvx/programming.log")).data()),
                       read_bytes(dir.file("state/rvx/programming.log")).size());
  }

  TempDir dir;
  std::optional<EnvVar> state_folder;  // the state folder, set to one inside it
  FakeClock clock;
  MemoryLine line;
  std::unique_ptr<RadioCore> core;
  std::atomic<bool> stop{false};
  std::atomic<int> stop_signal{0};
  // Number of stored blocks after which the responder sets `stop`; negative means no stop and no
  // counting.
  int stop_after_blocks = -1;
  // Runs on over several runs and radios; a test that wants a second stop sets it back to 0
  // itself.
  int blocks_stored = 0;
  // Empty in the normal case, since the device comes from `line`; the usage errors fill it to give
  // --port to a command that does not take it.
  std::string port;
  bool force = false, yes = false, json = false;
  std::string backup_file;
  std::unique_ptr<Capture> out, err;
};

// Uses band Z and the system type because the default radio is band G and standard: a command that
// printed fixed or default values would fail here.
TEST_F(RadioimageCommand, ReadSavesTheWholeMemoryAndTellsWhatTheRadioIs) {
  FactoryRadio z;
  z.band_letter = 'Z';
  z.kind = RadioKind::system;
  radio(z);
  const std::string file = dir.file("radio.img");
  EXPECT_EQ(run("read", {file}), EXIT_OK) << err->text();
  EXPECT_EQ(read_bytes(file), bytes_of(core->memory()));
  const std::string text = out->text();
  EXPECT_NE(text.find("Identification:    03"), std::string::npos) << text;
  EXPECT_NE(text.find("Band:              Z (800 806 - 870 MHz)"), std::string::npos) << text;
  EXPECT_NE(text.find("Radio type:        system"), std::string::npos) << text;
  EXPECT_NE(text.find("Software revision: 03"), std::string::npos) << text;
  EXPECT_NE(line.sent().find("G3"), std::string::npos);
  EXPECT_TRUE(session_ended());
  // A run that only reads says so; it prepares nothing.
  EXPECT_NE(err->text().find("Reading radio personality."), std::string::npos) << err->text();
  EXPECT_EQ(err->text().find("Preparing radio personality."), std::string::npos) << err->text();
}

// Covers a radio that stays silent and one that stops after 100 of its 2048 bytes. Both must leave
// no file, not even a partial one, and still send "G9" so the radio is not left in a session.
TEST_F(RadioimageCommand, ReadFailuresSaveNothingAndEndTheSession) {
  struct Case {
    const char* what;
    RadioFaults faults;
    const char* message;
    const char* result;
  } cases[] = {
      {"no wake", RadioFaults{.no_wake = true}, "Error - Check Connections. Recycle power on radio.",
       "nothing saved: the radio did not answer\n"},
      {"short read", RadioFaults{.stop_read_after = 100}, "Read failed. Check Connection.",
       "nothing saved: the radio's memory could not be read whole\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new radio for each case also clears the sent bytes; otherwise the "G9" of the first case
    // could satisfy the check of the second.
    radio({}, c.faults);
    const std::string file = dir.file("radio.img");
    EXPECT_EQ(run("read", {file}), EXIT_FAILED);
    EXPECT_NE(err->text().find(c.message), std::string::npos) << err->text();
    EXPECT_NE(err->text().find(c.result), std::string::npos) << err->text();
    EXPECT_FALSE(std::filesystem::exists(file)) << "a file was left behind";
    EXPECT_TRUE(session_ended());
  }
}

// A step of the session that fails keeps the link's cause with it: what failed on the link
// and the device it happened on.
TEST_F(RadioimageCommand, AFailedSessionStepKeepsTheLinksCause) {
  Capture said;
  Console console(said.file(), false);
  RadioImage memory;
  std::string id;

  radio({}, RadioFaults{.no_wake = true});
  {
    // The braces end this session before the radio is replaced and a second session is opened on
    // the same line.
    RadioLink session({line.source(), {}, nullptr, &clock}, console, nullptr);
    const LinkFailure s = session.read_whole(memory, id);
    EXPECT_EQ(s.error, LinkError::no_wake);
    EXPECT_EQ(s.device, session.port_path());
  }

  // The cable pulled at the first block of a write.
  radio();
  RadioLink session({line.source(), {}, nullptr, &clock}, console, nullptr);
  // Has to succeed while the real core still answers. The responder set next replies to nothing,
  // so a session that was not yet prepared would fail at the wake and not at the write.
  ASSERT_EQ(session.prepare(memory, id), LinkError::none);
  line.set_responder([](std::span<const std::uint8_t> sent, MemoryLine& l) {
    // `rfind("G1", 0) == 0` asks whether the send begins with "G1", the command that writes a
    // block; the device disappears at that moment.
    if (std::string(sent.begin(), sent.end()).rfind("G1", 0) == 0) l.vanish();
  });
  EXPECT_EQ(session.write_memory(memory), LinkError::device_lost);
}

// Checks the refusal by what did not happen: no byte went to the radio and the three old bytes are
// still in the file. Only then is the same read repeated with force, which replaces them with the
// whole memory.
TEST_F(RadioimageCommand, ReadNeverReplacesAFileUnlessForced) {
  const std::string file = dir.file("radio.img");
  write_bytes(file, {1, 2, 3});
  EXPECT_EQ(run("read", {file}), EXIT_FAILED);
  EXPECT_NE(err->text().find("exists already; give --force"), std::string::npos);
  EXPECT_TRUE(line.sent().empty()) << "the radio was spoken to";
  EXPECT_EQ(read_bytes(file), (std::vector<unsigned char>{1, 2, 3}));
  force = true;
  EXPECT_EQ(run("read", {file}), EXIT_OK) << err->text();
  EXPECT_EQ(read_bytes(file), bytes_of(core->memory()));
  // A directory is refused even with --force, before the radio is read.
  line.clear_sent();
  EXPECT_EQ(run("read", {dir.path().string()}), EXIT_FAILED);
  EXPECT_TRUE(line.sent().empty());
}

TEST_F(RadioimageCommand, VerifyTellsEqualFromTheFirstDifferences) {
  const std::string file = dir.file("radio.img");
  write_bytes(file, bytes_of(core->memory()));
  EXPECT_EQ(run("verify", {file}), EXIT_OK) << err->text();
  EXPECT_NE(out->text().find("equals"), std::string::npos);
  EXPECT_TRUE(session_ended());
  // Looks for the write command itself, because an unchanged memory alone would not show a block
  // that was written with the contents it already had.
  EXPECT_EQ(line.sent().find("G1"), std::string::npos) << "verify wrote to the radio";
  EXPECT_EQ(err->text().find("Preparing radio personality."), std::string::npos) << err->text();

  auto changed = bytes_of(core->memory());
  // The factory memory holds 00h at 0300h, so 5Ah is sure to differ. The XOR below flips all the
  // bits of the last byte, 07FFh (2047), which differs whatever value it had; together they make
  // the 2 bytes the message counts and show that the comparison reaches the end.
  changed[0x300] = 0x5A;
  changed[0x7FF] ^= 0xFF;
  write_bytes(file, changed);
  EXPECT_EQ(run("verify", {file}), EXIT_FAILED);
  const std::string text = out->text();
  EXPECT_NE(text.find("differs from " + file + " in 2 bytes"), std::string::npos) << text;
  EXPECT_NE(text.find("0300h: radio 00h, file 5Ah"), std::string::npos) << text;
  char last[40];
  // The radio's value is taken from the core because the test does not fix what the factory puts
  // in the last byte. The text is 26 characters long and fits the buffer.
  std::snprintf(last, sizeof last, "07FFh: radio %02Xh, file %02Xh", core->memory()[0x7FF],
                changed[0x7FF]);
  EXPECT_NE(text.find(last), std::string::npos) << text;
}

TEST_F(RadioimageCommand, VerifyOfAShortReadIsAFailureNotADifference) {
  const std::string file = dir.file("radio.img");
  write_bytes(file, bytes_of(core->memory()));
  // The radio stops 48 bytes short of 2048. The file equals the radio's memory, so a comparison
  // that went ahead with the missing bytes would report differences that do not exist.
  radio({}, RadioFaults{.stop_read_after = 2000});
  EXPECT_EQ(run("verify", {file}), EXIT_FAILED);
  EXPECT_NE(err->text().find("not verified: the radio's memory could not be read whole"), std::string::npos)
      << err->text();
  EXPECT_EQ(out->text().find("differs"), std::string::npos);
  EXPECT_TRUE(session_ended());
}

// What a write says of the step that failed: the radio that never woke, the cable pulled
// once the first block has gone out.
TEST_F(RadioimageCommand, AFailedWriteSaysWhichStepFailed) {
  const std::string file = dir.file("new.img");
  write_bytes(file, bytes_of(programmed_memory()));
  yes = true;
  struct Case {
    const char* what;
    RadioFaults faults;
    bool pulled_after_first_block;
    const char* result;
  } cases[] = {
      {"no wake", RadioFaults{.no_wake = true}, false, "not written: the radio did not answer\n"},
      {"pulled", {}, true, "write failed: a command could not be sent to the radio after 1 of 64 blocks;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    radio({}, c.faults);
    // Comes after radio(), which installs the ordinary responder; this one replaces it. The core
    // still answers the wake, the identification and the reads, so the write gets as far as its
    // first block.
    if (c.pulled_after_first_block)
      line.set_responder([this](std::span<const std::uint8_t> sent, MemoryLine& l) {
        // Returns before the core sees the block, so the radio stores nothing. The command still
        // reports 1 of 64 blocks, because it counts the block that went out and not one the radio
        // confirmed.
        if (std::string(sent.begin(), sent.end()).rfind("G1", 0) == 0) return l.vanish();
        std::string answer;
        for (const std::uint8_t b : sent) core->receive(b, answer);
        if (!answer.empty()) l.deliver(answer);
      });
    EXPECT_EQ(run("write", {file}), EXIT_FAILED);
    EXPECT_NE(err->text().find(c.result), std::string::npos) << err->text();
  }
}

TEST_F(RadioimageCommand, WriteRestoresAnImageAndLogsIt) {
  const RadioMemory image = programmed_memory();
  const std::string file = dir.file("backup.img");
  write_bytes(file, bytes_of(image));
  yes = true;
  EXPECT_EQ(run("write", {file}), EXIT_OK) << err->text();
  // Compares the whole memory and not just the filled range, so a block stored at a wrong place
  // would show too.
  EXPECT_EQ(core->memory(), image);
  EXPECT_NE(out->text().find("Written and verified"), std::string::npos);
  // The progress lines say the time gone (the pauses, on the fake clock) and left.
  EXPECT_NE(err->text().find("radioimage: writing 32 of 64 blocks, 0:06 gone, 0:26 left\n"),
            std::string::npos)
      << err->text();
  EXPECT_TRUE(session_ended());
  const std::string log = log_text();
  EXPECT_NE(log.find("\tradioimage\t"), std::string::npos) << log;
  EXPECT_NE(log.find("\t09\t"), std::string::npos) << log;
  EXPECT_NE(log.find("backup.img\tverified\n"), std::string::npos) << log;
  // radioimage log prints it as it is.
  yes = false;
  // `yes` was cleared because a flag that does not apply to a command is a usage error. The output
  // is compared with text taken before this run, so it also shows that printing the log adds no
  // entry to it.
  EXPECT_EQ(run("log", {}), EXIT_OK);
  EXPECT_EQ(out->text(), log);
}

TEST_F(RadioimageCommand, WriteAsksFirstAndANoLeavesTheRadioAlone) {
  const RadioMemory before = core->memory();
  const std::string file = dir.file("backup.img");
  write_bytes(file, bytes_of(programmed_memory()));
  // The empty string gives no input stream at all, "\n" is a bare Enter, and the third answer
  // begins with "yes" but goes on. None of them may count as consent; "Yes" on a line of its own
  // does, further down, with its capital letter.
  for (const char* answer : {"n\n", "", "yes please? no: x\n", "\n"}) {
    SCOPED_TRACE(answer);
    EXPECT_EQ(run("write", {file}, answer), EXIT_FAILED);
    EXPECT_NE(err->text().find("Write " + file + " to the radio on"), std::string::npos) << err->text();
    EXPECT_NE(err->text().find("not confirmed"), std::string::npos) << err->text();
    EXPECT_EQ(core->memory(), before);
    EXPECT_EQ(line.sent().find("G1"), std::string::npos);
    // The question comes after the session has been opened, so a refusal has to end it as well.
    EXPECT_TRUE(session_ended());
  }
  EXPECT_EQ(run("write", {file}, "Yes\n"), EXIT_OK) << err->text();
  EXPECT_EQ(core->memory(), programmed_memory());
}

// A radio that answers "G2" with nothing is not written: its identification decides the
// layout and the checks, and an empty one would pass for radio code 0.
TEST_F(RadioimageCommand, WriteRefusesARadioThatDoesNotIdentifyItself) {
  radio({}, RadioFaults{.no_id = true});
  const RadioMemory before = core->memory();
  const std::string file = dir.file("backup.img");
  write_bytes(file, bytes_of(programmed_memory()));
  yes = true;
  EXPECT_EQ(run("write", {file}), EXIT_FAILED);
  EXPECT_NE(err->text().find("The radio did not identify itself. Nothing written."), std::string::npos)
      << err->text();
  EXPECT_NE(err->text().find("not written: the radio did not identify itself"), std::string::npos)
      << err->text();
  EXPECT_EQ(core->memory(), before);
  EXPECT_EQ(line.sent().find("G1"), std::string::npos);
  EXPECT_TRUE(session_ended());
}

TEST_F(RadioimageCommand, WriteRefusesAnImageOfAnotherSizeOrWithoutTheMark) {
  yes = true;
  const std::string file = dir.file("odd.img");
  // 2047 and 2049 are the sizes next to the right one, so a check for "at least" or "at most" 2048
  // would let one of them through.
  for (const std::size_t size : {std::size_t{0}, std::size_t{2047}, std::size_t{2049}, std::size_t{10246}}) {
    write_bytes(file, std::vector<unsigned char>(size, 0x47));
    EXPECT_EQ(run("write", {file}), EXIT_FAILED);
    EXPECT_NE(err->text().find("a radio image is exactly 2048 bytes"), std::string::npos) << err->text();
  }
  // The size is right here, so the file passes that check and is refused for its contents.
  write_bytes(file, std::vector<unsigned char>(2048, 0));
  EXPECT_EQ(run("write", {file}), EXIT_FAILED);
  EXPECT_NE(err->text().find("image mark"), std::string::npos) << err->text();
  // The record has not been cleared since the test began, so this covers all five refused files:
  // they are judged before the line is used.
  EXPECT_TRUE(line.sent().empty()) << "the radio was spoken to";
  EXPECT_EQ(run("write", {dir.path().string()}), EXIT_FAILED) << "a directory";
}

// On POSIX, opening a FIFO to read waits until someone opens it to write. Nobody does here, so a
// command that opened the file in the ordinary way before looking at its type would hang the test.
TEST_F(RadioimageCommand, WriteRefusesAFifoWithoutBlocking) {
  const std::string fifo = dir.file("fifo");
  ASSERT_TRUE(make_fifo(fifo));
  EXPECT_EQ(run("write", {fifo}), EXIT_FAILED);
  EXPECT_NE(err->text().find("not a regular file"), std::string::npos) << err->text();
  EXPECT_TRUE(line.sent().empty()) << "the radio was spoken to";
}

TEST_F(RadioimageCommand, WriteRefusesAnotherBandOrTypeUnlessForced) {
  struct Case {
    const char* what;
    FactoryRadio image;
    const char* message;
  } cases[] = {
      {"band", FactoryRadio{.band_letter = 'H'}, "band: radio G (VHF 136 - 160 MHz), image H"},
      {"type", FactoryRadio{.kind = RadioKind::system}, "radio type: radio standard, image system"},
  };
  yes = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The forced write of the previous case gave the radio the other image, so each case needs a
    // factory radio again for the mismatch to be the one it names.
    radio();
    const RadioMemory before = core->memory();
    const std::string file = dir.file("other.img");
    write_bytes(file, bytes_of(programmed_memory(c.image)));
    // The previous case left `force` set; without this reset its successor would be written at
    // once instead of refused.
    force = false;
    EXPECT_EQ(run("write", {file}), EXIT_FAILED);
    EXPECT_NE(err->text().find(c.message), std::string::npos) << err->text();
    EXPECT_NE(err->text().find("give --force"), std::string::npos) << err->text();
    EXPECT_EQ(core->memory(), before);
    EXPECT_TRUE(session_ended());
    force = true;
    EXPECT_EQ(run("write", {file}), EXIT_OK) << err->text();
    // Force turns the refusal into a warning and does not silence it. The image then goes in
    // whole, including the bytes that made it another band or type.
    EXPECT_NE(err->text().find("warning: "), std::string::npos);
    EXPECT_EQ(core->memory(), programmed_memory(c.image));
  }
}

TEST_F(RadioimageCommand, WriteThatDoesNotVerifySaysSoAndLogsTheFailure) {
  // The image holds 00h at 0300h (768 * 7 = 5376 = 21 * 256) and the factory memory holds 00h
  // there too, so the difference found when reading back comes from the fault alone.
  radio({}, RadioFaults{.corrupt_write = 0x300});
  const std::string file = dir.file("backup.img");
  write_bytes(file, bytes_of(programmed_memory()));
  yes = true;
  EXPECT_EQ(run("write", {file}), EXIT_FAILED);
  EXPECT_NE(err->text().find("verify failed at 0300h"), std::string::npos) << err->text();
  EXPECT_NE(log_text().find("failed: verify differs at 0300h"), std::string::npos) << log_text();
  EXPECT_TRUE(session_ended());
}

TEST_F(RadioimageCommand, ASignalStopsAtABlockAndTheSessionStillEnds) {
  const std::string file = dir.file("backup.img");
  write_bytes(file, bytes_of(programmed_memory()));
  yes = true;
  // `stop_signal` stays 0 in this test, so the messages speak of "a signal" without a name.
  stop_after_blocks = 5;
  EXPECT_EQ(run("write", {file}), EXIT_FAILED);
  EXPECT_NE(err->text().find("stopped by a signal"), std::string::npos) << err->text();
  EXPECT_NE(err->text().find("stopped by a signal after 5 of 64 blocks; the radio may hold a partial image"),
            std::string::npos)
      << err->text();
  // Counted on the radio's side: the command must look at `stop` between blocks, and a sixth block
  // would make this 6.
  EXPECT_EQ(blocks_stored, 5) << "the write went on after the stop";
  EXPECT_TRUE(session_ended());
  EXPECT_NE(log_text().find("failed: stopped by a signal"), std::string::npos);

  // A stop that came before the read leaves no file.
  yes = false;
  // The read starts with the stop already requested. It must still fail, leave no image and end
  // its session.
  stop.store(true);
  const std::string read_file = dir.file("read.img");
  EXPECT_EQ(run("read", {read_file}), EXIT_FAILED);
  EXPECT_TRUE(read_bytes(read_file).empty());
  EXPECT_TRUE(session_ended());
}

// The stop names the signal that asked for it, on standard error and in the log, with the
// blocks that went out before it.
TEST_F(RadioimageCommand, AStoppedWriteNamesTheSignalAndTheBlocksSent) {
  struct Case {
    int sig;
    const char* cause;
  } const cases[] = {{SIGTERM, "stopped by SIGTERM"}, {SIGINT, "stopped by Ctrl+C"},
#if defined(SIGHUP)  // a hang-up is a signal only POSIX has
                     {SIGHUP, "stopped by SIGHUP"},
#endif
  };
  const std::string file = dir.file("image.img");
  write_bytes(file, bytes_of(programmed_memory()));
  yes = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cause);
    radio();
    // The previous case left `stop` set, and the next write would then stop before its seventh
    // block.
    stop.store(false);
    stop_signal.store(c.sig);
    // Without this the count would go on from 7: the next stored block would make it 8, which is
    // past the limit, and the write would stop after one block.
    blocks_stored = 0;
    stop_after_blocks = 7;
    EXPECT_EQ(run("write", {file}), EXIT_FAILED);
    EXPECT_NE(err->text().find(std::string("write failed: ") + c.cause +
                               " after 7 of 64 blocks; the radio may hold a partial image"),
              std::string::npos)
        << err->text();
    // The log keeps the entries of the earlier cases, but the causes differ, so each search can
    // match only its own entry.
    EXPECT_NE(log_text().find(std::string("failed: ") + c.cause), std::string::npos) << log_text();
    EXPECT_TRUE(session_ended());
  }
}

TEST_F(RadioimageCommand, AMissingPortIsAFailureNotACrash) {
  line.set_missing(true);
  EXPECT_EQ(run("verify", {dir.file("x.img")}), EXIT_FAILED);  // the file is checked first
  // With the file in place the command gets past its check and reaches the port, whose failure is
  // the one expected here.
  write_bytes(dir.file("x.img"), bytes_of(core->memory()));
  EXPECT_EQ(run("verify", {dir.file("x.img")}), EXIT_FAILED);
  EXPECT_NE(err->text().find("cannot open the serial port"), std::string::npos) << err->text();
}

TEST_F(RadioimageCommand, UsageErrorsExitTwo) {
  // One row for each error, with nothing else wrong in it, so the message shows which check
  // refused the command.
  struct Case {
    const char* command;
    std::vector<std::string> args;
    bool json, force, yes;
    std::string port;
    const char* message;
  } cases[] = {
      {"", {}, false, false, false, "", "no command given"},
      {"frobnicate", {}, false, false, false, "", "unknown command 'frobnicate'"},
      {"read", {}, false, false, false, "", "read takes FILE"},
      {"diff", {"a"}, false, false, false, "", "diff takes A B"},
      {"ports", {"x"}, false, false, false, "", "ports takes no arguments"},
      {"read", {"a"}, true, false, false, "", "--json does not apply to read"},
      {"verify", {"a"}, false, true, false, "", "--force does not apply to verify"},
      {"read", {"a"}, false, false, true, "", "--yes does not apply to read"},
      {"show", {"a"}, false, false, false, "/dev/null", "--port does not apply to show"},
      {"show", {""}, false, false, false, "", "an empty file name"},
      {"verify", {"a"}, false, false, false, "", "--backup does not apply to verify"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // All options are assigned from the row, false and empty ones too, so nothing carries over
    // from the row before.
    json = c.json;
    force = c.force;
    yes = c.yes;
    port = c.port;
    // The rows have no field for --backup; the one that tests it is recognised by its message, and
    // the others run without a backup.
    backup_file = std::string(c.message).find("--backup") != std::string::npos ? "b.img" : "";
    EXPECT_EQ(run(c.command, c.args), EXIT_USAGE);
    EXPECT_NE(err->text().find(c.message), std::string::npos) << err->text();
    EXPECT_TRUE(line.sent().empty());
  }
}

TEST_F(RadioimageCommand, WriteWithABackupKeepsTheRadioAsItWasFirst) {
  // Copied before the run, because the write changes the core's memory and the backup has to match
  // what was there earlier.
  const RadioMemory before = core->memory();
  const std::string file = dir.file("new.img");
  const std::string backup = dir.file("before.img");
  write_bytes(file, bytes_of(programmed_memory()));
  yes = true;
  backup_file = backup;
  EXPECT_EQ(run("write", {file}), EXIT_OK) << err->text();
  EXPECT_EQ(read_bytes(backup), bytes_of(before));
  EXPECT_EQ(core->memory(), programmed_memory());

  // A backup name that is taken is refused before the radio is spoken to.
  line.clear_sent();
  // The first run created the backup file, so the same name is now taken. The radio already holds
  // this image, so the empty record of sent bytes is what shows the refusal came first.
  EXPECT_EQ(run("write", {file}), EXIT_FAILED);
  EXPECT_NE(err->text().find("a backup never replaces a file"), std::string::npos) << err->text();
  EXPECT_TRUE(line.sent().empty());
}

TEST_F(RadioimageCommand, NoBackupNoWriteAndAFailedWriteSaysHowToRestore) {
  const RadioMemory before = core->memory();
  const std::string file = dir.file("new.img");
  write_bytes(file, bytes_of(programmed_memory()));
  yes = true;
  backup_file = dir.file("before.img");
  // The backup read breaks off after 1000 bytes. The write must not begin, since there would be
  // nothing to restore from, and the part that was read must not remain as a file.
  radio({}, RadioFaults{.stop_read_after = 1000});
  EXPECT_EQ(run("write", {file}), EXIT_FAILED);
  EXPECT_NE(err->text().find("not written: the backup read failed: the radio's memory could not be read whole"),
            std::string::npos)
      << err->text();
  EXPECT_EQ(core->memory(), before);
  EXPECT_TRUE(read_bytes(backup_file).empty());
  EXPECT_TRUE(session_ended());

  // The same backup name can be used again because the failed run left no file there. This radio
  // reads well but stores a wrong byte at 0040h, so the backup is complete before the write fails,
  // and the message can name it.
  radio({}, RadioFaults{.corrupt_write = 0x40});
  EXPECT_EQ(run("write", {file}), EXIT_FAILED);
  EXPECT_NE(err->text().find("to put the radio back: radioimage write " + backup_file), std::string::npos)
      << err->text();
  EXPECT_EQ(read_bytes(backup_file), bytes_of(before));
}

TEST_F(RadioimageCommand, ARadioBackupOfTheStateDirectoryIsRestoredAsItIs) {
  // maint's calibration backup and radioimage's images are one format.
  const RadioMemory image = programmed_memory();
  const BackupResult saved = write_radio_backup("calibration", "SN 12", image, 0);
  ASSERT_FALSE(saved.path.empty()) << file_error_text(saved.error);
  yes = true;
  EXPECT_EQ(run("write", {saved.path}), EXIT_OK) << err->text();
  EXPECT_EQ(core->memory(), image);
  // The flag is for the question before a write, so it is cleared before the verify.
  yes = false;
  EXPECT_EQ(run("verify", {saved.path}), EXIT_OK) << err->text();
}

// Writing a calibration backup back puts the radio's own channels back: the calibration's
// warning for it, and for older backups of the radio, is settled; the files stay.
TEST_F(RadioimageCommand, WritingACalibrationBackupBackSettlesItsWarning) {
  // Two backups under one radio label, marked as not yet restored, with 100 and 200 telling the
  // older from the newer. The label is given by the test and not read from the radio on the line.
  const RadioMemory image = programmed_memory();
  const BackupResult older = write_radio_backup(CALIBRATION_BACKUP_WHAT, "03Z-01", image, 100);
  const BackupResult saved = write_radio_backup(CALIBRATION_BACKUP_WHAT, "03Z-01", image, 200);
  ASSERT_FALSE(mark_unrestored(older.path).failed() || mark_unrestored(saved.path).failed());
  yes = true;
  radio({}, {.corrupt_write = 40});  // a write that does not verify settles nothing
  EXPECT_EQ(run("write", {saved.path}), EXIT_FAILED);
  // Both warnings stand after the failed write: the settling depends on the verified result and
  // not on the write having been tried.
  EXPECT_EQ(unrestored_backups("03Z-01").size(), 2u);
  radio();
  EXPECT_EQ(run("write", {saved.path}), EXIT_OK) << err->text();
  EXPECT_TRUE(unrestored_backups("03Z-01").empty());
  EXPECT_NE(err->text().find("maint no longer warns about it or an older backup of this radio"), std::string::npos)
      << err->text();
  // Settling removes the warning and not the backup: the older file can still be read with its
  // contents unchanged.
  EXPECT_EQ(read_bytes(older.path), bytes_of(image));
}

}  // namespace
