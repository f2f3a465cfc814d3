// Arbitrary key sequences on the full-screen editor, over a copy of a sample: nothing may
// crash, hang or overrun, and the file is either left as it was or holds a personality
// that passes the programmer's check.
//
// Input: byte 0 chooses the sample; the remaining bytes are keys (below 80h a printable
// character, from 80h one of the keys the editor acts on).
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "persedit/editor.h"
#include "screen/backend/headless.h"
#include "screen/help.h"
#include "screen/keyboard.h"
#include "screen/pc_keys.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr const char* SAMPLES[] = {"system-uhf.per", "standard-vhf.per", "scan-vhf.per", "system-800.per"};

void push_keys(HeadlessScreen& screen, const std::uint8_t* data, std::size_t size) {
  static constexpr int CHARS[] = {CH_ENTER, CH_ESC, CH_TAB, CH_CTRL_X, CH_BACKSPACE, '+', '-'};
  static constexpr int SCANS[] = {SCAN_UP, SCAN_DOWN, SCAN_LEFT, SCAN_RIGHT, SCAN_PGUP, SCAN_PGDN,
                                  SCAN_HOME, SCAN_END, SCAN_INS, SCAN_DEL, SCAN_SHIFT_TAB,
                                  SCAN_SHIFT_F1 + 8};
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t b = data[i];
    if (b < 0x80) {
      screen.push_char(0x20 + b % 0x5f);
    } else if (b < 0x80 + std::size(CHARS)) {
      screen.push_char(CHARS[b - 0x80]);
    } else if (b < 0xc0) {
      screen.push_ext(SCANS[(b - 0x80) % std::size(SCANS)]);
    } else {
      screen.push_ext(SCAN_F1 + (b - 0xc0) % 10);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  help_set_directory(RVX_HELP_DIR);
  TempDir dir;
  const std::string path = dir.file("work.per");
  std::filesystem::copy_file(std::string(RVX_EXAMPLES_DIR) + "/" + SAMPLES[data[0] % std::size(SAMPLES)], path);
  const std::vector<unsigned char> before = read_bytes(path);
  {
    HeadlessOptions o;
    o.start_ui = false;
    o.keep_snapshots = false;
    HeadlessScreen screen(o);
    push_keys(screen, data + 1, size - 1);
    EditSession session;
    if (session.open(path).status != COMMAND_DONE) std::abort();
    if (edit_run(session, EditorOptions{}) != 0) std::abort();
  }
  const std::vector<unsigned char> after = read_bytes(path);
  if (after != before) {
    PersonalityRecord saved{};
    if (!load_whole(path, saved).empty()) std::abort();  // never half a file
    if (!program_check(saved, "", std::nullopt).empty()) std::abort();
  }
  return 0;
}
