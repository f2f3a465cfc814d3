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

}  // namespace
