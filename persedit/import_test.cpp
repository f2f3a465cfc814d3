// The readers of persedit: the JSON form read back exactly, bad input refused with the
// path or line that is wrong.
#include "exchange/import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "common/text.h"
#include "exchange/export.h"
#include "image/check.h"
#include "persedit/commands.h"
#include "persprint/report.h"
#include "tools/personality_fixture/personality_fixture.h"

namespace {

// The tests that loop over this list take the four samples in turn; load_sample adds the folder,
// so an entry is a bare file name.
const char* const SAMPLES[] = {"scan-vhf.per", "standard-vhf.per", "system-800.per", "system-uhf.per"};

// A load that is not complete marks the running test as failed but still returns the record,
// because a gtest ASSERT can be used only in a function that returns nothing. The caller therefore
// runs on, and its later failures may only follow from this one.
PersonalityRecord load_sample(const std::string& name) {
  PersonalityRecord r{};
  const LoadResult loaded = load_personality(std::string(RVX_EXAMPLES_DIR) + "/" + name, r, OpenFor::read_only);
  EXPECT_TRUE(loaded.complete()) << name;
  return r;
}

// An empty list gives an empty string, so a test that expects success compares with "" and a
// failure then prints the reasons themselves, one to a line, not just a count.
std::string joined(const Reasons& reasons) {
  std::string out;
  for (const std::string& r : reasons) out += r + "\n";
  return out;
}

// The JSON of `r` read onto `r` itself gives back every byte.
void expect_round_trip(const PersonalityRecord& r, const std::string& what) {
  // The base is `r` itself, so the bytes the JSON does not describe agree from the start. What is
  // tested is that import_json neither disturbs those nor alters one it does describe.
  PersonalityRecord back = r;
  const Reasons reasons = import_json(json_text(r, what), back);
  ASSERT_EQ(joined(reasons), "") << what;
  // Compared one byte at a time, not with memcmp, so that a failure names the offset of the first
  // byte that differs.
  const auto a = fixture::record_bytes(r), b = fixture::record_bytes(back);
  for (std::size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i], b[i]) << what << ": byte " << i << " differs";
  }
}

TEST(JsonImport, EverySampleReadsBackByteForByte) {
  // A fatal assertion inside expect_round_trip leaves only that helper, so the loop goes on and
  // the remaining samples are tried as well.
  for (const char* name : SAMPLES) expect_round_trip(load_sample(name), name);
}

TEST(JsonImport, RandomRecordsReadBackByteForByte) {
  // The seed is fixed and the standard defines what mt19937 yields for it, so a failing record
  // number can be reproduced by running the test again.
  std::mt19937 rng(25);
  for (int i = 0; i < 300; ++i) {
    const PersonalityRecord r = fixture::random_personality(rng);
    expect_round_trip(r, "random record " + std::to_string(i));
    // An ASSERT in the helper does not end this test. Without this check one fault in the reader
    // could be reported up to 300 times.
    if (HasFatalFailure()) return;
    // Read onto an empty record, the JSON still says all it said.
    PersonalityRecord fresh{};
    ASSERT_EQ(joined(import_json(json_text(r, "R"), fresh)), "") << i;
    // Only the texts are compared, not the bytes: `fresh` starts at zero and cannot regain what
    // the JSON leaves out. Both texts get the same name "R", so a difference can come only from
    // the records.
    ASSERT_EQ(json_text(fresh, "R"), json_text(r, "R")) << i;
  }
}

// Whatever the check passes goes through the JSON form and back: onto itself byte for
// byte, and onto nothing to a record that reports, exports and lists its channels the same.
// The random records have empty modes, empty first channels, gaps inside modes and receive
// tones of value 0.
TEST(JsonImport, EveryRecordTheCheckPassesComesBackThroughTheJson) {
  std::mt19937 rng(32);
  // Both reports are given this one day, so the clock cannot make them differ. tm_year counts from
  // 1900, so 127 stands for 2027, and tm_mon stays 0, which is January.
  std::tm today{};
  today.tm_mday = 4;
  today.tm_year = 127;
  for (int i = 0; i < 300; ++i) {
    const PersonalityRecord r = fixture::random_personality(rng);
    const std::string what = "random record " + std::to_string(i);
    // The promise covers only records that pass the check, so a record with reasons is passed over
    // and does not count as a failure.
    if (!program_check(r, "", std::nullopt).empty()) continue;
    const std::string json = json_text(r, "R.per");
    expect_round_trip(r, what);
    PersonalityRecord fresh{};
    ASSERT_EQ(joined(import_json(json, fresh)), "") << what;
    // The record built from nothing has to pass the same check, otherwise a personality that could
    // be programmed would stop being so by a trip through its JSON.
    ASSERT_EQ(joined(program_check(fresh, "", std::nullopt)), "") << what;
    // Report, JSON and CSV are compared as texts because the bytes may differ: what the JSON does
    // not carry is zero in `fresh` and can be something else in `r`.
    ASSERT_EQ(report_text(fresh, "R.per", today), report_text(r, "R.per", today)) << what;
    ASSERT_EQ(json_text(fresh, "R.per"), json) << what;
    ASSERT_EQ(csv_text(fresh), csv_text(r)) << what;
  }
}

// This tests the generator that the random tests draw on, not a reader. A failure here points at
// random_personality or at check_personality, and is worth settling before looking into the round
// trips.
TEST(JsonImport, RandomRecordsPassTheCheck) {
  std::mt19937 rng(26);
  for (int i = 0; i < 300; ++i) {
    const PersonalityRecord r = fixture::random_personality(rng);
    ASSERT_EQ(joined(check_personality(r, "")), "") << "random record " << i;
  }
}

// Without a base, what the JSON carries is all there is: the sample's channels and fields,
// zero elsewhere.
TEST(JsonImport, WithoutABaseTheBytesTheJsonDoesNotCarryAreZero) {
  for (const char* name : SAMPLES) {
    const PersonalityRecord r = load_sample(name);
    PersonalityRecord fresh{};
    ASSERT_EQ(joined(import_json(json_text(r, name), fresh)), "") << name;
    EXPECT_EQ(json_text(fresh, name), json_text(r, name)) << name;
    // No JSON key fills these members, so the zeros `fresh` began with must still be there. A
    // value here would mean that the reader wrote outside the fields it was given.
    EXPECT_EQ(fresh.unused_7859, 0);
    for (const std::uint8_t b : fresh.unused_tail) ASSERT_EQ(b, 0);
  }
}


// A small System radio on band G (5 and 6.25 kHz steps) with two modes of four channels.
PersonalityRecord small_system() {
  // Only channels 1 and 2 of mode 1 are in use; mode 2 stays empty. The tests below depend on that
  // layout: they edit the texts of ONE and TWO, add a channel 1 to mode 2, and expect refusals for
  // channel 5 and mode 3, which lie just past the four channels and two modes made here.
  PersonalityRecord r = fixture::make_personality(RADIO_SYSTEM, 0, 2, 4);
  fixture::set_mode_channels(r, 1,
                             {{.tx_mhz = 151.0, .rx_mhz = 151.0, .tx_tone = fixture::tone_hz(100.0), .name = "ONE"},
                              {.tx_mhz = 0.0, .rx_mhz = 152.5, .name = "TWO"}});
  return r;
}

// The edits in the tests search this text for exact pieces, including indents, line ends and
// decimals. A change to the layout json_text writes therefore has to be followed in those search
// strings.
std::string small_json() { return json_text(small_system(), "s.per"); }

// `from` replaced once by `to` in `text`; a test that names a text not there fails.
std::string edited(std::string text, const std::string& from, const std::string& to) {
  // Only the first match is replaced. Channel ONE has 151.0 MHz on both sides, and its transmit
  // side comes first in the text, which is why the edits of the frequency and the step expect
  // reasons that begin with tx.
  const auto at = text.find(from);
  // A search text that is missing fails the test here and the text comes back unedited, so the
  // later complaint that nothing was refused is only a consequence.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(JsonImport, BadDocumentsAreRefusedWithTheirPathAndTheRecordIsLeftAlone) {
  const std::string good = small_json();
  // The rows on ranges sit at or near a limit: 256 is one above a byte, band code 11 one above 10,
  // and a serial of 13 characters one above 12. Channel 49 is more than a mode can have at all,
  // while channel 5 would fit but this personality has only 4 per mode, so the two give different
  // reasons.
  const struct {
    const char* what;
    // An owned string, since most rows are built at run time by edited(). Rows that test a
    // frequency by itself drop the code next to it; with the code kept, a new MHz value is refused
    // for disagreeing with it. Code 5001 stands for 126.0 MHz + 5000 x 5 kHz = 151.0 MHz, so
    // 151.00500 does not match.
    std::string json;
    const char* reason;  // a part of the one reason expected
  } cases[] = {
      {"malformed", "{\"serial\": \"A\",}", "line 1, column 16: a key in quotes expected"},
      {"not an object", "[1, 2]", "the document is a list, not an object"},
      {"text after it", "{} {}", "text after the end of the document"},
      {"key twice", "{\"serial\": \"A\",\n \"serial\": \"B\"}", "line 2, column 2: key \"serial\" given twice"},
      {"unknown key", edited(good, "\"serial\"", "\"serial_no\": \"X\", \"serial\""), "serial_no: unknown key"},
      {"unknown key in a section", edited(good, "\"beep\": false", "\"beep\": false, \"bleep\": 1"),
       "radio_options.bleep: unknown key"},
      {"wrong type", edited(good, "\"min_volume\": 0", "\"min_volume\": \"0\""),
       "radio_options.min_volume: is a string, not a number"},
      {"not whole", edited(good, "\"min_volume\": 0", "\"min_volume\": 1.5"), "min_volume: 1.5 is not a whole number"},
      {"beyond its byte", edited(good, "\"min_volume\": 0", "\"min_volume\": 256"),
       "radio_options.min_volume: 256 is not within 0 to 255"},
      {"band code", edited(good, "\"code\": 0,\n    \"label\"", "\"code\": 11,\n    \"label\""),
       "band.code: 11 is not within 0 to 10"},
      {"text too long", edited(good, "\"serial\": \"\"", "\"serial\": \"ABCDEFGHIJKLM\""),
       "serial: \"ABCDEFGHIJKLM\" is longer than 12 characters"},
      {"beyond U+00FF", edited(good, "\"serial\": \"\"", "\"serial\": \"\\u20ac\""), "serial: holds a character beyond U+00FF"},
      {"list length", edited(good, "\"home_channels\": [0, 0, 0, 0, 0, 0, 0, 0]", "\"home_channels\": [0]"),
       "radio_options.home_channels: has 1 entries, not 8"},
      {"tenths", edited(good, "\"resume_delay_s\": 0.0", "\"resume_delay_s\": 0.25"),
       "scan.resume_delay_s: 0.25 has more than one decimal place"},
      {"flag against its byte", edited(good, "\"beep\": false", "\"beep\": true"),
       "radio_options.beep: true disagrees with radio_options.flags"},
      {"phone number", edited(good, "\"phone_numbers\": [\n      \"\"", "\"phone_numbers\": [\n      \"555-0142\""),
       "dtmf.phone_numbers[0]: \"555-0142\" holds a character other than digits"},
      {"date", edited(good, "\"programmed_date\": null", "\"programmed_date\": \"2024-03-07\""),
       "programmed_date: \"2024-03-07\" is not month-day-year"},
      {"off the step",
       edited(good, "\"code\": 5001,\n        \"mhz\": 151.00000,\n        \"step_khz\": 5.00", "\"mhz\": 155.3425"),
       "channels[0], channel 1 of mode 1: tx.mhz: 155.3425 is not on the 5 or 6.25 kHz step of band G"},
      {"outside the band", edited(good, "\"code\": 5001,\n        \"mhz\": 151.00000", "\"mhz\": 450.0"),
       "tx.mhz: 450.0 is outside band G"},
      {"code and MHz disagree", edited(good, "\"mhz\": 151.00000", "\"mhz\": 151.00500"),
       "tx.mhz: 151.00500 does not match tx.code 5001 (151.00000 MHz)"},
      {"a step the band lacks", edited(good, "\"step_khz\": 5.00", "\"step_khz\": 12.50"),
       "tx.step_khz: 12.50 is not a channel step of band G"},
      {"tone it cannot make", edited(good, "\"hz\": 100.0", "\"hz\": 0.0"), "tx.tone.hz: 0.0 Hz: a tone frequency of 0 Hz"},
      {"tone too low", edited(good, "\"hz\": 100.0", "\"hz\": 20.0"), "tx.tone.hz: 20.0 Hz is too low"},
      {"code without a row", edited(good, "\"type\": \"frequency\",\n          \"hz\": 100.0", "\"type\": \"digital\", \"code\": 99"),
       "tx.tone.code: 99 has no row in the digital-code table"},
      {"tone type", edited(good, "\"type\": \"frequency\",\n          \"hz\": 100.0", "\"type\": \"dcs\""),
       "tx.tone.type: \"dcs\" is not none, digital, frequency or inverted"},
      {"name", edited(good, "\"name\": \"ONE\"", "\"name\": \"one\""), "channel 1 of mode 1: name: \"one\": the radio cannot show 'o'"},
      {"name too long", edited(good, "\"name\": \"ONE\"", "\"name\": \"ONETWOTHREE\""), "is longer than 8 characters"},
      {"duplicate channel", edited(good, "\"channel\": 2,", "\"channel\": 1,"),
       "channels[1]: channel 1 of mode 1 is given twice (also channels[0])"},
      {"channel beyond a mode", edited(good, "\"channel\": 2,", "\"channel\": 49,"),
       "channels[1].channel: 49 is not within 0 to 48"},
      {"channel the mode does not have", edited(good, "\"channel\": 2,", "\"channel\": 5,"),
       "line 138, column 18: channels[1].channel: 5: mode 1 has 4 channels"},
      {"mode the personality does not have", edited(good, "\"mode\": 1,\n      \"channel\": 2,", "\"mode\": 3,\n      \"channel\": 2,"),
       "channels[1].mode: 3: the personality has 2 modes"},
      {"no mode", edited(good, "\"mode\": 1,\n      \"channel\": 2,", "\"channel\": 2,"), "channels[1]: has no \"mode\""},
      {"option", edited(good, "\"tne\": false", "\"tne\": 0"), "options.tne: is a number, not true or false"},
  };
  for (const auto& c : cases) {
    // A new record for each row, so that a row which wrongly changes it cannot spoil the result of
    // the next.
    PersonalityRecord r = small_system();
    const PersonalityRecord before = r;
    const Reasons reasons = import_json(c.json, r);
    // Being fatal, this ends the whole table at the first document that is wrongly accepted,
    // whereas a wrong text or a changed record lets the remaining rows run.
    ASSERT_FALSE(reasons.empty()) << c.what;
    // The expected text is looked for anywhere in the joined reasons, because a row gives only the
    // telling part and leaves out, for instance, the position in front of it.
    EXPECT_NE(joined(reasons).find(c.reason), std::string::npos) << c.what << ":\n" << joined(reasons);
    // The whole record is compared, so even a value read correctly before the faulty one was met
    // must not have been left in it.
    EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0) << c.what << ": the record changed";
  }
}

TEST(JsonImport, AChannelTheBaseListsAndTheDocumentLeavesOutIsCleared) {
  const PersonalityRecord base = small_system();
  PersonalityRecord r = base;
  const std::string json = json_text(base, "s.per");
  // The start of the second channel's object, found by its indent and first two keys. The
  // assertion after it matters because the cut below does arithmetic on this position.
  const auto second = json.find("    {\n      \"mode\": 1,\n      \"channel\": 2,");
  ASSERT_NE(second, std::string::npos);
  // Stepping back 2 drops the comma and the line end between the two objects. The text added then
  // closes the list and the document, which works because the channel list is the document's last
  // member.
  std::string one = json.substr(0, second - 2) + "\n  ]\n}\n";  // the list ends after channel 1
  ASSERT_EQ(joined(import_json(one, r)), "");
  EXPECT_EQ(mode_slot(r, 1, 1).rx_code, mode_slot(base, 1, 1).rx_code);
  // A receive code of 0 is what marks a channel as not in use.
  EXPECT_EQ(mode_slot(r, 1, 2).rx_code, 0);
}

// CSV in CHIRP's older 18 columns, rows as CHIRP writes them.
const char* const CHIRP_HEADER =
    "Location,Name,Frequency,Duplex,Offset,Tone,rToneFreq,cToneFreq,DtcsCode,DtcsPolarity,Mode,"
    "TStep,Skip,Comment,URCALL,RPT1CALL,RPT2CALL,DVCODE\r\n";

TEST(CsvImport, BadRowsAreRefusedWithTheirLineAndColumnAndTheRecordIsLeftAlone) {
  const std::string h = CHIRP_HEADER;
  // The row has 18 fields to match the header. Its tail of six commas covers Skip, Comment and the
  // four after them, so an edit that puts text after the second comma of the tail and keeps four
  // behind it fills the Comment.
  const std::string good = "0,ONE,151.000000,,0.000000,,88.5,88.5,023,NN,FM,5.00,,,,,,\r\n";
  const struct {
    const char* what;
    std::string csv;
    const char* reason;
  } cases[] = {
      {"no frequency column", "Location,Name\r\n1,A\r\n", "line 1: no Frequency column"},
      {"column twice", "Frequency,Name,frequency\r\n", "line 1: column frequency is named twice"},
      {"fields", h + good + "1,TWO,151.0\r\n", "line 3: 3 fields, the header has 18"},
      {"not closed", h + "0,\"ONE,151.0\r\n", "line 2: a quoted field is not closed"},
      {"frequency", h + edited(good, "151.000000", "x151"), "line 2, column Frequency: \"x151\" is not a frequency"},
      {"off the step", h + edited(good, "151.000000", "155.342500"),
       "line 2, column Frequency: 155.342500 is not on the 5 or 6.25 kHz step of band G"},
      {"AM", h + edited(good, ",FM,", ",AM,"), "line 2, column Mode: \"AM\": the radio receives and transmits FM only"},
      {"split out of reach", h + edited(good, ",,0.000000,", ",split,450.000000,"),
       "line 2, column Offset: 450.000000 (transmit 450.000000 MHz) is outside band G"},
      {"offset off the step", h + edited(good, ",,0.000000,", ",+,0.001000,"), "line 2, column Offset: 0.001000"},
      {"duplex", h + edited(good, ",,0.000000,", ",x,0.000000,"), "line 2, column Duplex: \"x\" is not empty"},
      {"cross mode missing", h + edited(good, ",,88.5,", ",Cross,88.5,"),
       "line 2, column CrossMode: Cross needs it, and the header has no such column"},
      {"tone mode", h + edited(good, ",,88.5,", ",TSQL-R,88.5,"), "line 2, column Tone: \"TSQL-R\" has no equivalent"},
      {"tone", h + edited(good, ",,88.5,88.5,", ",Tone,20.0,88.5,"), "line 2, column rToneFreq: 20.0 Hz is too low"},
      {"code", h + edited(good, ",,88.5,88.5,023,", ",DTCS,88.5,88.5,099,"),
       "line 2, column DtcsCode: \"099\" is not a digital code"},
      {"polarity", h + edited(good, ",,88.5,88.5,023,NN,", ",DTCS,88.5,88.5,023,NX,"),
       "line 2, column DtcsPolarity: \"NX\" is not NN, NR, RN or RR"},
      {"name", h + edited(good, "0,ONE,", "0,ONE TWO 3,"), "line 2, column Name: \"ONE TWO 3\" is longer than 8"},
      {"name character", h + edited(good, "0,ONE,", "0,ONE!,"), "line 2, column Name: \"ONE!\": the radio cannot show '!'"},
      {"too many rows", h + good + good + good + good + good, "line 6: row 5 is more than the 4 channels of mode 1"},
      {"level above a byte", h + edited(good, ",,,,,,\r\n", ",,Ch 1 Cct 256,,,,\r\n"),
       "line 2, column Comment: Cct \"256\" is not a tone level of 0 to 255"},
      {"negative level", h + edited(good, ",,,,,,\r\n", ",,Cct -1,,,,\r\n"),
       "line 2, column Comment: Cct \"-1\" is not a tone level of 0 to 255"},
      {"tone above what the value holds", h + edited(good, ",,88.5,88.5,", ",Tone,500.0,88.5,"),
       "line 2, column rToneFreq: 500.0 Hz is above 409.5 Hz"},
      {"below the band", h + edited(good, "151.000000", "135.000000"),
       "line 2, column Frequency: 135.00000 MHz is outside band G (136 to 160 MHz); --allow-out-of-band"},
      {"split above the band", h + edited(good, "151.000000,,0.000000,", "157.000000,+,5.000000,"),
       "line 2, column Offset: 162.00000 MHz is outside band G (136 to 160 MHz)"},
      {"row of another mode", h + edited(good, ",,,,,,\r\n", ",,Mode 2 Ch 1 Cct 0,,,,\r\n"),
       "line 2, column Comment: the row is for channel 1 of mode 2, and the rows go into mode 1"},
      {"channel the mode does not have", h + edited(good, ",,,,,,\r\n", ",,Mode 1 Ch 5 Cct 0,,,,\r\n"),
       "line 2, column Comment: channel 5: mode 1 has 4 channels"},
      {"channel given twice", h + edited(good, ",,,,,,\r\n", ",,Mode 1 Ch 1,,,,\r\n") + edited(good, ",,,,,,\r\n", ",,Mode 1 Ch 1,,,,\r\n"),
       "line 3: channel 1 of mode 1 is given twice (also line 2)"},
      {"control characters", h + edited(good, "0,ONE,", "0,\x1b[2J\xc2\x9b,"), "line 2, column Name: \"?[2J?\""},
  };
  for (const auto& c : cases) {
    PersonalityRecord r = small_system();
    const PersonalityRecord before = r;
    // The rows are sent to mode 1, which is what makes a Comment naming mode 2 a contradiction and
    // limits the rows to that mode's 4 channels.
    const Reasons reasons = import_csv(c.csv, r, 1);
    ASSERT_FALSE(reasons.empty()) << c.what;
    EXPECT_NE(joined(reasons).find(c.reason), std::string::npos) << c.what << ":\n" << joined(reasons);
    EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0) << c.what << ": the record changed";
    for (std::size_t i = 0; i < reasons.size(); ++i) {
      // The same sentence twice would tell the user nothing new, so each reason must occur exactly
      // once in the list.
      EXPECT_EQ(std::count(reasons.begin(), reasons.end(), reasons[i]), 1) << c.what << ": said twice: " << reasons[i];
      for (const char ch : reasons[i]) {
        // Plain char may be signed. Without the cast the bytes of UTF-8 text, 80h and up, would be
        // negative and look like control characters below 20h.
        const auto b = static_cast<unsigned char>(ch);
        EXPECT_FALSE(b < 0x20 || b == 0x7F) << c.what << ": a control byte in " << reasons[i];
      }
      // These two bytes are the UTF-8 form of the control character U+009B. Both are above 7Fh, so
      // the loop over single bytes does not catch them and the pair is searched for separately.
      EXPECT_EQ(reasons[i].find("\xc2\x9b"), std::string::npos) << c.what;
    }
  }
  // The two sides of one DTCS code are one mistake, said once.
  PersonalityRecord one = small_system();
  // The entire text is compared here, not a part of it, so a second copy of the reason for the
  // receive side would fail.
  EXPECT_EQ(joined(import_csv(h + edited(good, ",,88.5,88.5,023,", ",DTCS,88.5,88.5,099,"), one, 1)),
            "line 2, column DtcsCode: \"099\" is not a digital code of the code table\n");
  PersonalityRecord r = small_system();
  // The input has a header and no rows, so the only thing left to refuse is the mode number
  // itself: 3 where the personality has 2.
  EXPECT_EQ(joined(import_csv(h, r, 3)), "mode 3: the personality has 2 modes\n");
}

// Cct and the options: from the Comment when it gives a Cct; else the options of the base's
// channel of the same receive frequency and name (or none), the Cct of the base's channel
// in that place, and for a new tone channel the Cct most of the base's tone channels have.
TEST(CsvImport, ToneLevelsAndOptionsComeFromTheCommentElseFromTheBase) {
  // The three channels are made to be told apart: ONE alone has TXL, THREE alone has Tne, and
  // THREE has level 120 where the others have 96. If options or levels move to the wrong channel,
  // it shows. With two channels against one, 96 is also the usual level.
  PersonalityRecord base = fixture::make_personality(RADIO_SYSTEM, 0, 1, 8);
  fixture::set_mode_channels(base, 1,
                             {{.tx_mhz = 151.0, .rx_mhz = 151.0, .tx_tone = fixture::tone_hz(100.0), .cct = 96,
                               .name = "ONE", .slot_flags = SLOT_TXL},
                              {.tx_mhz = 152.0, .rx_mhz = 152.0, .tx_tone = fixture::tone_hz(100.0), .cct = 96, .name = "TWO"},
                              {.tx_mhz = 153.0, .rx_mhz = 153.0, .tx_tone = fixture::tone_hz(110.9), .cct = 120,
                               .name = "THREE", .tx_flags = TX_TONE_TNE}});
  // A base with a level but no tone on its only channel, so there is no tone channel from which a
  // usual level could be taken.
  PersonalityRecord plain = fixture::make_personality(RADIO_SYSTEM, 0, 1, 8);
  fixture::set_mode_channels(plain, 1, {{.tx_mhz = 151.0, .rx_mhz = 151.0, .cct = 40, .name = "ONE"}});
  const std::string h = CHIRP_HEADER;
  // The tone is 100.0 Hz in each row that has one, also for THREE, whose base tone is 110.9. It
  // keeps its options and level even so, because the match is by receive frequency and name and
  // the level goes by place.
  auto row = [](const char* name, const char* mhz, const char* tone, const char* comment) {
    return text_printf("0,%s,%s,,0.000000,%s,100.0,88.5,023,NN,FM,5.00,,%s,,,,\r\n", name, mhz, tone, comment);
  };
  const std::string one = row("ONE", "151.000000", "Tone", ""), two = row("TWO", "152.000000", "Tone", ""),
                    three = row("THREE", "153.000000", "Tone", "");
  // In the second row TWO is gone and THREE moves up to place 2: it brings its Tne along but takes
  // the 96 of that place, not its own 120. In the last row the Comment gives a Cct, so the options
  // come from there alone, and ONE loses the TXL it has in the base.
  const struct {
    const char* what;
    const PersonalityRecord* base;
    std::string csv;
    // Only the channels listed are checked, so a row can name just the one it is about.
    std::vector<std::pair<int, int>> ccts;  // per channel
    // The position in the list gives the channel, counted from 1. `txl` is read with the same
    // index and must be at least as long as this list.
    std::vector<std::uint16_t> tne;         // Tne per channel
    std::vector<bool> txl;
    const char* note;  // part of the one note expected, or empty for none
  } cases[] = {
      {"read back in place", &base, h + one + two + three, {{1, 96}, {2, 96}, {3, 120}}, {0, 0, TX_TONE_TNE}, {true, false, false}, ""},
      {"a row deleted: the options stay with their channel, the level with its place", &base, h + one + three,
       {{1, 96}, {2, 96}}, {0, TX_TONE_TNE}, {true, false}, ""},
      {"a new tone channel takes the usual level", &base, h + one + two + three + row("NEW", "154.000000", "Tone", ""),
       {{4, 96}}, {0, 0, TX_TONE_TNE, 0}, {true, false, false, false}, "1 new tone channel without a Cct in the Comment got tone level Cct 96"},
      {"without tone channels in the base, the default", &plain,
       h + row("ONE", "151.000000", "", "") + row("NEW", "154.000000", "Tone", "") + row("QUIET", "155.000000", "", ""),
       {{1, 40}, {2, DEFAULT_TONE_CCT}, {3, 0}}, {0, 0, 0}, {false, false, false}, "got tone level Cct 110, the default"},
      {"the Comment's own level and options", &base, h + row("ONE", "151.000000", "Tone", "Mode 1 Ch 1 Cct 77 Tne"),
       {{1, 77}}, {TX_TONE_TNE}, {false}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Several rows point to the same base, so the import works on a copy.
    PersonalityRecord r = *c.base;
    std::vector<std::string> notes;
    // No mode is given, so the rows are not tied to one, and the list passed last receives the
    // notes.
    ASSERT_EQ(joined(import_csv(c.csv, r, std::nullopt, {}, &notes)), "");
    for (const auto& [channel, cct] : c.ccts) EXPECT_EQ(mode_slot(r, 1, channel).cct, cct) << channel;
    for (std::size_t i = 0; i < c.tne.size(); ++i) {
      const ChannelSlot& s = mode_slot(r, 1, static_cast<int>(i) + 1);
      // Tne is a bit inside the transmit tone word, so it is masked out and compared with the bit
      // itself or 0. TXL lies in the slot's flags and is compared as true or false.
      EXPECT_EQ(s.tx_tone & TX_TONE_TNE, c.tne[i]) << i + 1;
      EXPECT_EQ((s.slot_flags & SLOT_TXL) != 0, c.txl[i]) << i + 1;
    }
    // An empty note in the table demands that nothing at all was said: levels found in the base or
    // the Comment are not worth a note.
    if (*c.note == '\0') {
      EXPECT_TRUE(notes.empty()) << joined(notes);
    } else {
      ASSERT_EQ(notes.size(), 1u);
      EXPECT_NE(notes[0].find(c.note), std::string::npos) << notes[0];
    }
  }
}

// persprint's CSV of a personality of several modes, read onto an empty copy of it without
// --mode, gives back every channel in its place; with --mode a row of another mode is
// refused.
TEST(CsvImport, PersprintsCsvOfSeveralModesComesBackWhole) {
  const PersonalityRecord r = load_sample("system-800.per");
  // With one mode the test would not show that rows find their way back to different modes, so a
  // sample that no longer has several must fail here.
  ASSERT_GT(r.mode_count, 1);
  PersonalityRecord back = r;
  // Only the channels are emptied. The rest of the record stays, because the CSV does not carry it
  // and the comparison of all bytes below would otherwise fail.
  for (ChannelSlot& s : back.channels) s = ChannelSlot{};
  ASSERT_EQ(joined(import_csv(csv_text(r), back, std::nullopt)), "");
  EXPECT_EQ(json_text(back, "x"), json_text(r, "x"));
  EXPECT_EQ(std::memcmp(&back, &r, sizeof r), 0);
  // A row added without a place takes the first channel of mode 1 that no row names.
  int free = 1;
  while (mode_slot(r, 1, free).rx_code != 0) ++free;
  // The search above stops at the first unused slot without regard to the mode's own size, so this
  // makes sure that the slot is one the personality really has.
  ASSERT_LE(free, r.channels_per_mode);
  PersonalityRecord added = r;
  // This row has the 21 columns persprint writes, not the 18 of the header above, since it is
  // appended to persprint's own text. Its Location of 99 is no channel number: the row is expected
  // in slot `free`.
  const std::string row = "99,NEW,851.500000,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,FM,12.50,,Low,,,,,\r\n";
  ASSERT_EQ(joined(import_csv(csv_text(r) + row, added, std::nullopt)), "");
  EXPECT_EQ(field_text(mode_slot(added, 1, free).name), "NEW");
  // The first and the last match are the same place, so the channel was added once. That it is
  // there at all is shown by the line before.
  EXPECT_EQ(json_text(added, "x").find("\"NEW\""), json_text(added, "x").rfind("\"NEW\""));
  PersonalityRecord again = r;
  // The same text that was accepted without a mode is now forced into mode 1, so its rows for
  // other modes have to be refused, not moved.
  const Reasons reasons = import_csv(csv_text(r), again, 1);
  ASSERT_FALSE(reasons.empty());
  EXPECT_NE(joined(reasons).find("and the rows go into mode 1"), std::string::npos) << joined(reasons);
}

// A damaged base that claims more channels per mode than a mode has slots gets no more
// than those slots.
TEST(CsvImport, RowsStayWithinTheModesSlotsWhateverTheBaseSays) {
  // The record claims 200 channels per mode, and mode 8 is the last of its 8, so rows written
  // beyond that mode's slots would have no further mode to land in.
  PersonalityRecord r = fixture::make_personality(RADIO_SYSTEM, 0, 8, 200);
  std::string csv = CHIRP_HEADER;
  for (int i = 0; i < 49; ++i) csv += "0,ONE,151.000000,,0.000000,,88.5,88.5,023,NN,FM,5.00,,,,,,\r\n";
  const PersonalityRecord before = r;
  EXPECT_EQ(joined(import_csv(csv, r, 8)), "line 50: row 49 is more than the 48 channels of mode 8\n");
  EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0);
}

// The CSV persprint writes of a one-list radio, read onto the same file, reports the same.
TEST(CsvImport, PersprintsCsvOfTheStandardSampleReadsBackToTheSameChannels) {
  const PersonalityRecord r = load_sample("standard-vhf.per");
  PersonalityRecord back = r;
  ASSERT_EQ(joined(import_csv(csv_text(r), back, 1)), "");
  // The test asks for the same JSON text and not for the same bytes, so it is less strict than the
  // one for several modes.
  EXPECT_EQ(json_text(back, "x"), json_text(r, "x"));
}

TEST(SetFields, NamedFieldsChangeAndNothingElse) {
  PersonalityRecord r = small_system();
  // One assignment for each kind of target: a text, a list entry, a channel's name, a frequency, a
  // flag, a tone and a number in tenths. Channel 1 of mode 2 is empty in the base, and giving it a
  // receive frequency is what puts it in use.
  const std::string assignments[] = {"serial=803ZXP2290", "radio_text[0]=Harlan County Transit",
                                     "channel[1.2].name=YARD", "channel[2.1].rx.mhz=152.00625",
                                     "radio_options.beep=true", "channel[1.1].rx.tone.code=23",
                                     "scan.resume_delay_s=2.5"};
  ASSERT_EQ(joined(set_fields(r, assignments)), "");
  // The expected record is put together by direct writes to a new base and never passes through
  // set_fields, so an error there cannot hide in both records.
  PersonalityRecord expected = small_system();
  fixture::set_text(expected.serial, "803ZXP2290");
  fixture::set_text(expected.radio_text[0], "Harlan County Transit");
  fixture::set_text(mode_slot(expected, 1, 2).name, "YARD");
  mode_slot(expected, 2, 1).rx_code = 4162;  // 126.0 + 4161 x 6.25 kHz
  // 152.00625 MHz is 5201.25 steps of 5 kHz above 126.0, not a whole number, so only the 6.25 kHz
  // step fits. The flag has to go with the code, which would otherwise mean a different frequency.
  mode_slot(expected, 2, 1).slot_flags |= SLOT_RX_6K25;
  expected.radio_flags |= RADIO_BEEP;
  // Naming `code` was enough to make the tone a digital one; the assignment gives no type. The
  // false selects the receive side.
  fixture::set_tone(mode_slot(expected, 1, 1), false, fixture::digital(23));
  // The record keeps the delay in tenths of a second, so 2.5 becomes 25.
  expected.scan_resume_delay = 25;
  EXPECT_EQ(json_text(r, "x"), json_text(expected, "x"));
  // The bytes are compared after the JSON so that a stray change in a place the JSON does not show
  // is also found.
  EXPECT_EQ(std::memcmp(&r, &expected, sizeof r), 0);
}

TEST(SetFields, BadAssignmentsAreRefusedAndChangeNothing) {
  // The rows sit close to what is allowed: 160.005 MHz is one 5 kHz step above band G, and
  // 155.3425 falls between the steps, being 5868.5 steps of 5 kHz or 4694.8 of 6.25 kHz above
  // 126.0. Years count from 1900, so 2-29-123 is refused because 2023 is no leap year.
  const struct {
    const char* assignment;
    const char* reason;
  } cases[] = {
      {"serial", "serial: not PATH=VALUE"},
      {"nothing=1", "unknown key"},
      {"radio_text[8]=x", "radio_text[8]: no such field"},
      {"channel[3]=x", "a channel of a Scan or System radio is channel[MODE.CHANNEL]"},
      {"channel[1.5].name=X", "channel[1.5].name: the personality has 2 modes of 4 channels"},
      {"channel[3.1].name=X", "channel[3.1].name: the personality has 2 modes of 4 channels"},
      {"channel[1.1].rx.mhz=155.3425", "rx.mhz: 155.3425 is not on the 5 or 6.25 kHz step of band G"},
      {"radio_options.min_volume=300", "radio_options.min_volume: 300 is not within 0 to 255"},
      {"channel[1.1].name=abc", "the radio cannot show 'a'"},
      {"channel[1.1].tx.tone.hz=0", "a tone frequency of 0 Hz"},
      {"channel[1.1].rx.mhz=135.0", "rx: 135.00000 MHz is outside band G (136 to 160 MHz); --allow-out-of-band"},
      {"channel[1.2].tx.mhz=160.005", "tx: 160.00500 MHz is outside band G (136 to 160 MHz)"},
      {"channel[1.1].name=\x1b[2J", "name: \"?[2J\": the radio cannot show 1Bh"},
      // Members the export writes for reading only: setting them would change nothing.
      {"band.label=UHF", "band.label: is not kept in the file: it follows from band.code"},
      {"band.range=1 - 2", "band.range: is not kept in the file"},
      {"radio_type.name=System", "radio_type.name: is not kept in the file"},
      {"personality=other.per", "personality: is not kept in the file"},
      // A date must be a day of the calendar, written as the programming run writes it.
      {"programmed_date=13-1-124", "\"13-1-124\": month 13 is not 1 to 12"},
      {"programmed_date=4-31-124", "day 31 is not 1 to 30 in month 4 of 2024"},
      {"programmed_date=2-29-123", "day 29 is not 1 to 28 in month 2 of 2023"},
      {"programmed_date=03-7-91", "a number with a leading zero"},
      // Control characters would reach the terminal or printer through the report.
      {"radio_text[0]=a\x1b[2Jb", "radio_text[0]: holds the control character 1Bh"},
      {"radio_text[7]=\"\\u009b\"", "radio_text[7]: holds the control character 9Bh"},
      {"serial=12\t34", "serial: holds the control character 09h"},
      // A channel without a receive frequency is given to no radio and listed nowhere.
      {"channel[2.3].name=X", "channel[2.3]: not in use, so the radio would not be given it"},
      {"channel[1.4].tx.mhz=151.0", "set channel[1.4].rx.mhz as well"},
  };
  for (const auto& c : cases) {
    PersonalityRecord r = small_system();
    // set_fields takes a span of strings, so even a single assignment needs an array around it.
    const std::string a[] = {c.assignment};
    const Reasons reasons = set_fields(r, a);
    EXPECT_FALSE(reasons.empty()) << c.assignment;
    EXPECT_NE(joined(reasons).find(c.reason), std::string::npos) << c.assignment << ":\n" << joined(reasons);
    // Built anew from the same function, which gives the same record, so it serves as the state
    // before the call.
    const PersonalityRecord before = small_system();
    EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0) << c.assignment;
  }
}

TEST(SetFields, WhatTheRadioTakesAndATechnicianMeansGoesThrough) {
  PersonalityRecord r = small_system();
  // The frequency is 1 MHz below band G and needs the option given in the call. The two zero tones
  // do not depend on it: they are receive tones, while a transmit tone of 0 Hz is among the
  // refusals in the test above.
  const std::string a[] = {"channel[1.1].rx.mhz=135.0", "channel[1.1].rx.tone.code=0", "channel[1.2].rx.tone.hz=0"};
  ASSERT_EQ(joined(set_fields(r, a, {.allow_out_of_band = true})), "");
  // The step flag goes in along with the code, because a code alone does not say which step it
  // counts. The result is a floating-point number, hence a tolerance and no exact comparison.
  EXPECT_NEAR(frequency_mhz(mode_slot(r, 1, 1).rx_code, r.band, mode_slot(r, 1, 1).slot_flags & SLOT_RX_6K25), 135.0, 1e-9);
  // A receive tone of value 0 is no tone to the radio, of whatever type.
  EXPECT_EQ(rx_tone_type(mode_slot(r, 1, 1)), ToneType::digital);
  EXPECT_EQ(rx_tone_type(mode_slot(r, 1, 2)), ToneType::frequency);
  // The value bits are 0 although the type bits still say frequency, so the two have to be looked
  // at separately.
  EXPECT_EQ(mode_slot(r, 1, 2).rx_tone & TONE_VALUE_MASK, 0);
  // What the file holds already stays, without the option.
  const std::string rename[] = {"channel[1.1].name=LOW"};
  // This call has no option to allow it, yet channel 1 is still at 135.0 MHz. It passes because
  // the assignment changes only the name.
  ASSERT_EQ(joined(set_fields(r, rename)), "");
}

// A Standard radio is given its list up to the first channel not in use.
TEST(SetFields, AStandardChannelPastTheEndOfTheListIsRefused) {
  // Channels 1 to 3 of 20 are filled, so the list ends at 3 and the next channel that can be added
  // is 4.
  PersonalityRecord base = fixture::make_personality(RADIO_STANDARD, 1, 1, 20);
  fixture::set_standard_channels(base, {{.tx_mhz = 151.0, .rx_mhz = 151.0}, {.tx_mhz = 152.0, .rx_mhz = 152.0},
                                        {.tx_mhz = 153.0, .rx_mhz = 153.0}});
  // Channel 5 alone would leave 4 empty and is refused, but 4 and 5 together are taken, so the
  // list is judged once all assignments are in. Clearing channel 2 is refused for what it does to
  // another one: channel 3 would be cut off behind the gap.
  const struct {
    std::vector<std::string> assignments;
    const char* reason;  // empty: taken
  } cases[] = {
      {{"channel[5].rx.mhz=155.0"}, "channel[5].rx.mhz: the Standard list ends at channel 3, so the radio would never be given channel 5"},
      {{"channel[4].rx.mhz=154.0", "channel[5].rx.mhz=155.0"}, ""},
      {{"channel[2]=null"}, "channel 3: the Standard list ends at channel 1 (channel 2 is not in use)"},
      {{"channel[63].name=X"}, "a Standard radio is programmed with channels 1 to 62"},
  };
  for (const auto& c : cases) {
    PersonalityRecord r = base;
    const Reasons reasons = set_fields(r, c.assignments);
    // An empty reason marks a row that must be accepted. It goes no further, since its record is
    // meant to differ from the base.
    if (*c.reason == '\0') {
      EXPECT_EQ(joined(reasons), "") << c.assignments[0];
      continue;
    }
    EXPECT_NE(joined(reasons).find(c.reason), std::string::npos) << c.assignments[0] << ":\n" << joined(reasons);
    EXPECT_EQ(std::memcmp(&r, &base, sizeof r), 0) << c.assignments[0];
  }
}

// The date rules are for a new date: one the file holds already, as an outside editor wrote
// it, goes through the JSON form unchanged; a leap day is a day.
TEST(SetFields, ADateTheFileHoldsStaysAndALeapDayIsADay) {
  PersonalityRecord odd = small_system();
  // Month 13 and the leading zero would both be refused from set_fields, so the text is written
  // straight into the record, as a file from elsewhere might hold it.
  fixture::set_text(odd.programmed_date, "13-01-124");
  expect_round_trip(odd, "odd date");
  PersonalityRecord r = small_system();
  // 124 stands for 2024, a leap year, so this day exists; the same day in 123 is among the
  // refusals above.
  const std::string a[] = {"programmed_date=2-29-124"};
  ASSERT_EQ(joined(set_fields(r, a)), "");
  EXPECT_EQ(field_text(r.programmed_date), "2-29-124");
}

TEST(SetFields, AChannelSetToNullIsCleared) {
  PersonalityRecord r = small_system();
  const std::string a[] = {"channel[1.2]=null"};
  ASSERT_EQ(joined(set_fields(r, a)), "");
  EXPECT_EQ(mode_slot(r, 1, 2).rx_code, 0);
  // The neighbour must keep its frequency: clearing one channel leaves a gap or an end and does
  // not empty the mode.
  EXPECT_NE(mode_slot(r, 1, 1).rx_code, 0);
}

}  // namespace
