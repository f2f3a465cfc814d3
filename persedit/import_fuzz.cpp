// Any bytes as the input of persedit's readers: the first byte chooses the reader (JSON onto
// an empty record or onto a sample, CSV onto a sample in some mode, PATH=VALUE lines for
// set), the rest is the input. A reader either refuses with reasons and leaves the record as
// it was, or gives a record whose JSON reads back onto it unchanged and which, written to a
// file the way persedit writes one, loads back byte for byte.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/personality.h"
#include "exchange/export.h"
#include "persedit/commands.h"
#include "exchange/import.h"
#include "persedit/output.h"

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

// A scratch folder for the whole run (in memory where the system has such a folder, so
// that the flushes of each write cost nothing), removed at exit. Kept on the heap so that
// it outlives the static destructors that run before the exit handler.
const std::string& scratch_dir() {
  static const std::string* dir = [] {
    std::error_code ec;
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", ec) ? std::filesystem::path("/dev/shm")
                                                      : std::filesystem::temp_directory_path();
    std::string tmpl = (base / "persedit-fuzz-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    auto* kept = new std::string(tmpl);
    std::atexit([] {
      std::error_code e;
      std::filesystem::remove_all(scratch_dir(), e);
    });
    return kept;
  }();
  return *dir;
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
  // Written and loaded again, the file holds exactly the record accepted.
  const std::string path = scratch_dir() + "/accepted.per";
  if (write_personality(path, record, true).failed()) std::abort();
  PersonalityRecord loaded{};
  if (!load_whole(path, loaded).empty()) std::abort();
  if (std::memcmp(&record, &loaded, sizeof record) != 0) std::abort();
  return 0;
}
