// The readers of persedit: the JSON form read back exactly, bad input refused with the
// path or line that is wrong.
#include "persedit/import.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "exchange/export.h"
#include "image/check.h"
#include "tools/personality_fixture/personality_fixture.h"

namespace {

const char* const SAMPLES[] = {"scan-vhf.per", "standard-vhf.per", "system-800.per", "system-uhf.per"};

PersonalityRecord load_sample(const std::string& name) {
  PersonalityRecord r{};
  const LoadResult loaded = load_personality(std::string(RVX_EXAMPLES_DIR) + "/" + name, r, OpenFor::read_only);
  EXPECT_TRUE(loaded.complete()) << name;
  return r;
}

std::string joined(const Reasons& reasons) {
  std::string out;
  for (const std::string& r : reasons) out += r + "\n";
  return out;
}

// The JSON of `r` read onto `r` itself gives back every byte.
void expect_round_trip(const PersonalityRecord& r, const std::string& what) {
  PersonalityRecord back = r;
  const Reasons reasons = import_json(json_text(r, what), back);
  ASSERT_EQ(joined(reasons), "") << what;
  const auto a = fixture::record_bytes(r), b = fixture::record_bytes(back);
  for (std::size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i], b[i]) << what << ": byte " << i << " differs";
  }
}

TEST(JsonImport, EverySampleReadsBackByteForByte) {
  for (const char* name : SAMPLES) expect_round_trip(load_sample(name), name);
}

TEST(JsonImport, RandomRecordsReadBackByteForByte) {
  std::mt19937 rng(25);
  for (int i = 0; i < 300; ++i) {
    const PersonalityRecord r = fixture::random_personality(rng);
    expect_round_trip(r, "random record " + std::to_string(i));
    if (HasFatalFailure()) return;
    // Read onto an empty record, the JSON still says all it said.
    PersonalityRecord fresh{};
    ASSERT_EQ(joined(import_json(json_text(r, "R"), fresh)), "") << i;
    ASSERT_EQ(json_text(fresh, "R"), json_text(r, "R")) << i;
  }
}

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
    EXPECT_EQ(fresh.unused_7859, 0);
    for (const std::uint8_t b : fresh.unused_tail) ASSERT_EQ(b, 0);
  }
}


// A small System radio on band G (5 and 6.25 kHz steps) with two modes of four channels.
PersonalityRecord small_system() {
  PersonalityRecord r = fixture::make_personality(RADIO_SYSTEM, 0, 2, 4);
  fixture::set_mode_channels(r, 1,
                             {{.tx_mhz = 151.0, .rx_mhz = 151.0, .tx_tone = fixture::tone_hz(100.0), .name = "ONE"},
                              {.tx_mhz = 0.0, .rx_mhz = 152.5, .name = "TWO"}});
  return r;
}

std::string small_json() { return json_text(small_system(), "s.per"); }

// `from` replaced once by `to` in `text`; a test that names a text not there fails.
std::string edited(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(JsonImport, BadDocumentsAreRefusedWithTheirPathAndTheRecordIsLeftAlone) {
  const std::string good = small_json();
  const struct {
    const char* what;
    std::string json;
    const char* reason;  // a part of the one reason expected
  } cases[] = {
      {"malformed", "{\"serial\": \"A\",}", "line 1: a key in quotes expected"},
      {"not an object", "[1, 2]", "the document is a list, not an object"},
      {"text after it", "{} {}", "text after the end of the document"},
      {"key twice", "{\"serial\": \"A\",\n \"serial\": \"B\"}", "line 2: key \"serial\" given twice"},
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
      {"no mode", edited(good, "\"mode\": 1,\n      \"channel\": 2,", "\"channel\": 2,"), "channels[1]: has no \"mode\""},
      {"option", edited(good, "\"tne\": false", "\"tne\": 0"), "options.tne: is a number, not true or false"},
  };
  for (const auto& c : cases) {
    PersonalityRecord r = small_system();
    const PersonalityRecord before = r;
    const Reasons reasons = import_json(c.json, r);
    ASSERT_FALSE(reasons.empty()) << c.what;
    EXPECT_NE(joined(reasons).find(c.reason), std::string::npos) << c.what << ":\n" << joined(reasons);
    EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0) << c.what << ": the record changed";
  }
}

TEST(JsonImport, AChannelTheBaseListsAndTheDocumentLeavesOutIsCleared) {
  const PersonalityRecord base = small_system();
  PersonalityRecord r = base;
  const std::string json = json_text(base, "s.per");
  const auto second = json.find("    {\n      \"mode\": 1,\n      \"channel\": 2,");
  ASSERT_NE(second, std::string::npos);
  std::string one = json.substr(0, second - 2) + "\n  ]\n}\n";  // the list ends after channel 1
  ASSERT_EQ(joined(import_json(one, r)), "");
  EXPECT_EQ(mode_slot(r, 1, 1).rx_code, mode_slot(base, 1, 1).rx_code);
  EXPECT_EQ(mode_slot(r, 1, 2).rx_code, 0);
}

// CSV in CHIRP's older 18 columns, rows as CHIRP writes them.
const char* const CHIRP_HEADER =
    "Location,Name,Frequency,Duplex,Offset,Tone,rToneFreq,cToneFreq,DtcsCode,DtcsPolarity,Mode,"
    "TStep,Skip,Comment,URCALL,RPT1CALL,RPT2CALL,DVCODE\r\n";

TEST(CsvImport, BadRowsAreRefusedWithTheirLineAndColumnAndTheRecordIsLeftAlone) {
  const std::string h = CHIRP_HEADER;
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
  };
  for (const auto& c : cases) {
    PersonalityRecord r = small_system();
    const PersonalityRecord before = r;
    const Reasons reasons = import_csv(c.csv, r, 1);
    ASSERT_FALSE(reasons.empty()) << c.what;
    EXPECT_NE(joined(reasons).find(c.reason), std::string::npos) << c.what << ":\n" << joined(reasons);
    EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0) << c.what << ": the record changed";
  }
  PersonalityRecord r = small_system();
  EXPECT_EQ(joined(import_csv(h, r, 3)), "mode 3: the personality has 2 modes\n");
}

// The CSV persprint writes of a one-list radio, read onto the same file, reports the same.
TEST(CsvImport, PersprintsCsvOfTheStandardSampleReadsBackToTheSameChannels) {
  const PersonalityRecord r = load_sample("standard-vhf.per");
  PersonalityRecord back = r;
  ASSERT_EQ(joined(import_csv(csv_text(r), back, 1)), "");
  EXPECT_EQ(json_text(back, "x"), json_text(r, "x"));
}

TEST(SetFields, NamedFieldsChangeAndNothingElse) {
  PersonalityRecord r = small_system();
  const std::string assignments[] = {"serial=803ZXP2290", "radio_text[0]=Harlan County Transit",
                                     "channel[1.2].name=YARD", "channel[2.1].rx.mhz=152.00625",
                                     "radio_options.beep=true", "channel[1.1].rx.tone.code=23",
                                     "scan.resume_delay_s=2.5"};
  ASSERT_EQ(joined(set_fields(r, assignments)), "");
  PersonalityRecord expected = small_system();
  fixture::set_text(expected.serial, "803ZXP2290");
  fixture::set_text(expected.radio_text[0], "Harlan County Transit");
  fixture::set_text(mode_slot(expected, 1, 2).name, "YARD");
  mode_slot(expected, 2, 1).rx_code = 4162;  // 126.0 + 4161 x 6.25 kHz
  mode_slot(expected, 2, 1).slot_flags |= SLOT_RX_6K25;
  expected.radio_flags |= RADIO_BEEP;
  fixture::set_tone(mode_slot(expected, 1, 1), false, fixture::digital(23));
  expected.scan_resume_delay = 25;
  EXPECT_EQ(json_text(r, "x"), json_text(expected, "x"));
  EXPECT_EQ(std::memcmp(&r, &expected, sizeof r), 0);
}

TEST(SetFields, BadAssignmentsAreRefusedAndChangeNothing) {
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
  };
  for (const auto& c : cases) {
    PersonalityRecord r = small_system();
    const std::string a[] = {c.assignment};
    const Reasons reasons = set_fields(r, a);
    EXPECT_FALSE(reasons.empty()) << c.assignment;
    EXPECT_NE(joined(reasons).find(c.reason), std::string::npos) << c.assignment << ":\n" << joined(reasons);
    const PersonalityRecord before = small_system();
    EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0) << c.assignment;
  }
}

// The date rules are for a new date: one the file holds already, as an outside editor wrote
// it, goes through the JSON form unchanged; a leap day is a day.
TEST(SetFields, ADateTheFileHoldsStaysAndALeapDayIsADay) {
  PersonalityRecord odd = small_system();
  fixture::set_text(odd.programmed_date, "13-01-124");
  expect_round_trip(odd, "odd date");
  PersonalityRecord r = small_system();
  const std::string a[] = {"programmed_date=2-29-124"};
  ASSERT_EQ(joined(set_fields(r, a)), "");
  EXPECT_EQ(field_text(r.programmed_date), "2-29-124");
}

TEST(SetFields, AChannelSetToNullIsCleared) {
  PersonalityRecord r = small_system();
  const std::string a[] = {"channel[1.2]=null"};
  ASSERT_EQ(joined(set_fields(r, a)), "");
  EXPECT_EQ(mode_slot(r, 1, 2).rx_code, 0);
  EXPECT_NE(mode_slot(r, 1, 1).rx_code, 0);
}

}  // namespace
