// Any bytes as the input of persedit's readers: the first byte chooses the reader (JSON onto
// an empty record or onto a sample, CSV onto a sample in some mode, PATH=VALUE lines for
// set), the rest is the input. A reader either refuses with reasons and leaves the record as
// it was, or gives a record whose JSON reads back onto it unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/personality.h"
#include "exchange/export.h"
#include "persedit/import.h"

namespace {

const PersonalityRecord& sample(unsigned which) {
  static const auto samples = [] {
    std::vector<PersonalityRecord> list;
    for (const char* name : {"scan-vhf.per", "standard-vhf.per", "system-800.per", "system-uhf.per"}) {
      PersonalityRecord r{};
      if (!load_personality(std::string(RVX_EXAMPLES_DIR) + "/" + name, r, OpenFor::read_only).complete())
        std::abort();
      list.push_back(r);
    }
    return list;
  }();
  return samples[which % samples.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned choice = data[0];
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  PersonalityRecord record = (choice & 3) == 0 ? PersonalityRecord{} : sample(choice >> 2);
  const PersonalityRecord before = record;
  Reasons reasons;
  switch (choice & 3) {
    case 0:
    case 1: reasons = import_json(input, record); break;
    case 2: reasons = import_csv(input, record, static_cast<int>((choice >> 4) % 9)); break;
    case 3: {
      std::vector<std::string> assignments;
      std::size_t start = 0;
      for (std::size_t i = 0; i <= input.size(); ++i) {
        if (i == input.size() || input[i] == '\n') {
          assignments.emplace_back(input.substr(start, i - start));
          start = i + 1;
        }
      }
      reasons = set_fields(record, assignments);
      break;
    }
  }
  if (!reasons.empty()) {
    if (std::memcmp(&record, &before, sizeof record) != 0) std::abort();  // refused, yet changed
    return 0;
  }
  PersonalityRecord again = record;
  if (!import_json(json_text(record, "f"), again).empty()) std::abort();
  if (std::memcmp(&record, &again, sizeof record) != 0) std::abort();
  return 0;
}
