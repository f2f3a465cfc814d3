/*
 * Runs the parser on argument lists and checks the status, the stored options and the text on each
 * stream. Every call of parse() gets fresh options and streams, but getopt's own state is global,
 * so the many calls in one process also rely on the parser restarting its scan.
 */
#include "progradio/options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>
#include "tests/support/stream_file.h"

namespace {

// The stream contents are copied into strings, so they outlast the temporary streams of the call.
struct Parsed {
  int status;
  ProgradioOptions options;
  std::string out;
  std::string err;
};

// Takes the arguments by value because the program name is inserted and getopt_long needs writable
// pointers, which it may reorder.
Parsed parse(std::vector<std::string> args) {
  args.insert(args.begin(), "progradio");
  std::vector<char*> argv;
  // Pointers are taken only after the insert, which moves the strings, and by reference, since a
  // copy would be gone after each pass.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Parsed p{};
  const StreamFile out, err;
  // args.size() counts the program name but not the closing null pointer, as argc does.
  p.status = parse_progradio_options(static_cast<int>(args.size()), argv.data(), p.options,
                                     out.file(), err.file());
  p.out = out.text();
  p.err = err.text();
  return p;
}

TEST(ProgradioOptions, UsageErrorsEndWithStatus2AndSayWhy) {
  struct Case {
    std::vector<std::string> args;
    // Only a part of the message, so the wording around it may change freely.
    const char* says;
  } cases[] = {
      {{}, "no personality file given"},
      {{"--hlep", "a.per"}, "unknown option: --hlep"},
      {{"-x", "a.per"}, "unknown option: -x"},
      {{"a.per", "b.per"}, "extra argument: b.per"},
      {{"--port"}, "option needs a value"},
      {{"--wake", "", "a.per"}, "--wake needs a hexadecimal byte"},  // not the default
      {{"--ready=", "a.per"}, "--ready needs a hexadecimal byte"},
      {{"--yes", "--no", "a.per"}, "--yes and --no together"},
      {{""}, "empty personality file name"},
      {{"--show-config", "a.per"}, "--show-config takes no file: a.per"},
      {{"--port", "/dev/a", "--port", "/dev/a", "x.per"}, "the same port given twice: /dev/a"},
      {{"--ports", "/dev/a,/dev/b,/dev/a", "x.per"}, "the same port given twice: /dev/a"},
      {{"--ports", "/dev/a,,/dev/b", "x.per"}, "--ports needs devices separated by commas"},
      {{"--ports", "/dev/a,", "x.per"}, "--ports needs devices separated by commas"},
      {{"--ports", "/dev/a,/dev/b", "--show-config"}, "--show-config takes one port"},
  };
  for (const Case& c : cases) {
    // Names the case in a failure, as all of them share the same checks.
    SCOPED_TRACE(c.says);
    const Parsed p = parse(c.args);
    EXPECT_EQ(p.status, 2);
    EXPECT_NE(p.err.find(c.says), std::string::npos) << p.err;
    EXPECT_NE(p.err.find("Try 'progradio --help'."), std::string::npos);
    // A usage error must leave standard output empty, so that a script reading it gets no stray
    // text.
    EXPECT_EQ(p.out, "");
  }
}

TEST(ProgradioOptions, HelpAndVersionGoToStandardOutput) {
  for (const char* a : {"-h", "--help"}) {
    // The file is there to show that help wins over a normal run; the version below is asked for
    // without one and must not complain.
    const Parsed p = parse({a, "ignored.per"});
    EXPECT_EQ(p.status, 0);
    EXPECT_NE(p.out.find("Usage: progradio [OPTION]... FILE"), std::string::npos);
    EXPECT_NE(p.out.find("--wake HEX"), std::string::npos);
    // This text is in the last piece printed, so finding it shows that the help ran to its end.
    EXPECT_NE(p.out.find("Exit status: 0"), std::string::npos);
  }
  for (const char* a : {"-V", "--version"}) {
    const Parsed p = parse({a});
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.out, std::string("progradio ") + RVX_VERSION + "\n");
  }
}

TEST(ProgradioOptions, OptionsBeforeOrAfterTheFile) {
  // Mixes the forms on purpose: the file first, then a value joined with "=" and others as
  // separate arguments.
  const Parsed p = parse({"radio.per", "--batch", "-y", "--port", "/dev/ttyUSB0", "--wake=1b",
                          "--ready", "1c"});
  // Stops the test here, since the options mean little after a refused parse; the message says
  // why.
  ASSERT_EQ(p.status, -1) << p.err;
  EXPECT_EQ(p.options.personality_path, "radio.per");
  EXPECT_TRUE(p.options.batch);
  EXPECT_EQ(p.options.answer, Answer::yes);
  EXPECT_EQ(p.options.port, "/dev/ttyUSB0");
  EXPECT_EQ(p.options.wake, "1b");
  EXPECT_EQ(p.options.ready, "1c");
  // After "--" a name that looks like an option is the file.
  const Parsed q = parse({"-n", "--", "-h"});
  ASSERT_EQ(q.status, -1) << q.err;
  EXPECT_EQ(q.options.personality_path, "-h");
  EXPECT_EQ(q.options.answer, Answer::no);
}

// --port repeated and --ports add up, in the order given; one device is the single run.
TEST(ProgradioOptions, SeveralPortsMakeAFleetInTheOrderGiven) {
  // The devices are out of numeric order, so a parser that sorted them or grouped them by option
  // would fail.
  const Parsed p = parse({"--port", "/dev/ttyUSB1", "--ports", "/dev/ttyUSB2,/dev/ttyUSB0",
                          "-p", "/dev/ttyUSB3", "fleet.per"});
  ASSERT_EQ(p.status, -1) << p.err;
  EXPECT_EQ(p.options.ports,
            (std::vector<std::string>{"/dev/ttyUSB1", "/dev/ttyUSB2", "/dev/ttyUSB0", "/dev/ttyUSB3"}));
  EXPECT_TRUE(p.options.fleet());
  // A list of one is no fleet, and its device must reach `port` just as with --port.
  const Parsed one = parse({"--ports", "/dev/ttyUSB1", "one.per"});
  ASSERT_EQ(one.status, -1) << one.err;
  EXPECT_FALSE(one.options.fleet());
  EXPECT_EQ(one.options.port, "/dev/ttyUSB1");
}

TEST(ProgradioOptions, ShowConfigNeedsNoFileAndTakesThePort) {
  const Parsed p = parse({"--port", "/dev/ttyUSB0", "--show-config"});
  // Without --show-config the missing file would give status 2.
  EXPECT_EQ(p.status, -1);
  EXPECT_TRUE(p.options.show_config);
  EXPECT_EQ(p.options.port, "/dev/ttyUSB0");
  EXPECT_EQ(p.err, "");
}

}  // namespace
