#include "screen/backend/terminal_keys.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "screen/pc_keys.h"
#include "screen/screen_backend.h"

namespace {

constexpr int ext(int scan) { return PC_EXTENDED | scan; }
constexpr int IGNORED = -1;

// Small terminal descriptions with the capabilities the decoder asks for.
TerminalKeyCaps caps_of(const std::map<std::string, std::string>& description, bool utf8 = true) {
  return terminal_key_caps(
      [&description](const char* name) -> const char* {
        const auto it = description.find(name);
        return it == description.end() ? nullptr : it->second.c_str();
      },
      utf8);
}

const std::map<std::string, std::string> XTERM = {
    {"kf1", "\033OP"}, {"kf5", "\033[15~"}, {"kf10", "\033[21~"}, {"kf11", "\033[23~"},
    {"kf13", "\033[1;2P"}, {"kf14", "\033[1;2Q"}, {"kcbt", "\033[Z"}};
const std::map<std::string, std::string> LINUX = {
    {"kf1", "\033[[A"},  {"kf5", "\033[[E"},  {"kf10", "\033[21~"}, {"kf11", "\033[23~"},
    {"kf12", "\033[24~"}, {"kf13", "\033[25~"}, {"kf14", "\033[26~"}, {"kf15", "\033[28~"},
    {"kf16", "\033[29~"}, {"kf17", "\033[31~"}, {"kf18", "\033[32~"}, {"kf19", "\033[33~"},
    {"kf20", "\033[34~"}, {"kcbt", "\033\t"}};
const std::map<std::string, std::string> VT100 = {
    {"kf1", "\033OP"}, {"kf4", "\033OS"}, {"kf5", "\033Ot"}, {"kf10", "\033Ox"}, {"kf0", "\033Oy"}};

// The key (or IGNORED) and the bytes used for the first key of `bytes`, the terminal having
// gone quiet after them.
std::pair<int, std::size_t> first_key(const std::string& bytes, const TerminalKeyCaps& caps) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const DecodedKey d = decode_terminal_key({data, bytes.size()}, caps, false);
  EXPECT_NE(d.status, KeyStatus::incomplete);
  return {d.status == KeyStatus::key ? d.key : IGNORED, d.length};
}

// Every key of `bytes`, in order, with dropped keys left out.
std::vector<int> all_keys(const std::string& bytes, const TerminalKeyCaps& caps) {
  std::vector<int> keys;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const auto [k, n] = first_key(bytes.substr(at), caps);
    if (n == 0) break;
    if (k != IGNORED) keys.push_back(k);
    at += n;
  }
  return keys;
}

struct Case {
  const char* bytes;
  int key;
};

void expect_whole(const TerminalKeyCaps& caps, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    const std::string bytes = c.bytes[0] == '\0' ? std::string(1, '\0') : std::string(c.bytes);
    const auto [k, n] = first_key(bytes, caps);
    EXPECT_EQ(k, c.key) << "bytes: " << testing::PrintToString(bytes);
    EXPECT_EQ(n, bytes.size()) << "bytes: " << testing::PrintToString(bytes);
  }
}

TEST(TerminalKeys, PlainKeysOfXtermCompatibleTerminals) {
  expect_whole(caps_of(XTERM), {
      {"\033OP", ext(SCAN_F1)},          {"\033OS", ext(SCAN_F1 + 3)},
      {"\033[11~", ext(SCAN_F1)},        {"\033[15~", ext(SCAN_F1 + 4)},
      {"\033[17~", ext(SCAN_F1 + 5)},    {"\033[21~", ext(SCAN_F1 + 9)},
      {"\033[A", ext(SCAN_UP)},          {"\033OA", ext(SCAN_UP)},
      {"\033[B", ext(SCAN_DOWN)},        {"\033OD", ext(SCAN_LEFT)},
      {"\033[C", ext(SCAN_RIGHT)},       {"\033[H", ext(SCAN_HOME)},
      {"\033OH", ext(SCAN_HOME)},        {"\033[1~", ext(SCAN_HOME)},
      {"\033[7~", ext(SCAN_HOME)},       {"\033[F", ext(SCAN_END)},
      {"\033OF", ext(SCAN_END)},         {"\033[4~", ext(SCAN_END)},
      {"\033[8~", ext(SCAN_END)},        {"\033[5~", ext(SCAN_PGUP)},
      {"\033[6~", ext(SCAN_PGDN)},       {"\033[2~", ext(SCAN_INS)},
      {"\033[3~", ext(SCAN_DEL)},        {"\033[Z", ext(SCAN_SHIFT_TAB)},
      {"\033", CH_ESC},                  {"\r", CH_ENTER},
      {"\t", CH_TAB},                    {"\x7f", CH_BACKSPACE},
      {"\b", CH_BACKSPACE},              {"a", 'a'},
      {"\x1c", 0x1C},                    // Ctrl+\: an ordinary character
      {"", ext(SCAN_NUL)},               // Ctrl+Space sends NUL: 0 then 3, as on the PC
      {"\xc3\xa9", 0x82},                // UTF-8 e acute is PC 82h
      {"\xe2\x94\x80", 0xC4},            // a box-drawing character typed
      {"\xe2\x82\xac", IGNORED},         // the euro sign is not in the PC's set
  });
}

TEST(TerminalKeys, ModifiedKeysGiveThePcCodeOrNothing) {
  expect_whole(caps_of(XTERM), {
      // function keys with Shift, Ctrl and Alt: the PC has all three
      {"\033[1;2P", ext(SCAN_SHIFT_F1)},     {"\033O2P", ext(SCAN_SHIFT_F1)},
      {"\033O1;2S", ext(SCAN_SHIFT_F1 + 3)}, {"\033[15;2~", ext(SCAN_SHIFT_F1 + 4)},
      {"\033[20;2~", ext(SCAN_SHIFT_F1 + 8)}, {"\033[21;2~", ext(SCAN_SHIFT_F1 + 9)},
      {"\033[1;5P", ext(SCAN_CTRL_F1)},      {"\033[20;5~", ext(SCAN_CTRL_F1 + 8)},
      {"\033[1;3R", ext(SCAN_ALT_F1 + 2)},   {"\033[21;3~", ext(SCAN_ALT_F1 + 9)},
      {"\033[11^", ext(SCAN_CTRL_F1)},       // rxvt
      // Ctrl with the editing keys the PC has
      {"\033[1;5D", ext(SCAN_CTRL_LEFT)},    {"\033[1;5C", ext(SCAN_CTRL_RIGHT)},
      {"\033[5D", ext(SCAN_CTRL_LEFT)},      {"\033O5C", ext(SCAN_CTRL_RIGHT)},
      {"\033Od", ext(SCAN_CTRL_LEFT)},       {"\033Oc", ext(SCAN_CTRL_RIGHT)},
      {"\033[1;5F", ext(SCAN_CTRL_END)},     {"\033[4;5~", ext(SCAN_CTRL_END)},
      {"\033[8^", ext(SCAN_CTRL_END)},       {"\033[1;5H", ext(SCAN_CTRL_HOME)},
      {"\033[5;5~", ext(SCAN_CTRL_PGUP)},    {"\033[6;5~", ext(SCAN_CTRL_PGDN)},
      // keys the PC does not have: dropped whole, never another key
      {"\033[3;5~", IGNORED},   // Ctrl+Del (was F5, F7)
      {"\033[3;3~", IGNORED},   // Alt+Del (was F3)
      {"\033[3;2~", IGNORED},   // Shift+Del
      {"\033[1;3B", IGNORED},   // Alt+Down (was F8)
      {"\033[1;4B", IGNORED},   // Alt+Shift+Down (was F9, field help)
      {"\033[1;6D", IGNORED},   // Ctrl+Shift+Left (was Shift+F9, window help)
      {"\033[1;5A", IGNORED},   // Ctrl+Up
      {"\033[1;5B", IGNORED},   // Ctrl+Down
      {"\033[1;2A", IGNORED},   // Shift+Up
      {"\033[1;2H", IGNORED},   // Shift+Home
      {"\033[2;5~", IGNORED},   // Ctrl+Ins
      {"\033[1;6P", IGNORED},   // Ctrl+Shift+F1
      {"\033[1;7P", IGNORED},   // Ctrl+Alt+F1
      {"\033[23~", IGNORED},    // F11
      {"\033[24;2~", IGNORED},  // Shift+F12
      {"\033[1;2Z", IGNORED},
      {"\033[2$", IGNORED},     // rxvt Shift+Ins
      {"\033[a", IGNORED},      // rxvt Shift+Up
      {"\033Oa", IGNORED},      // rxvt Ctrl+Up
      {"\033[E", IGNORED},      // keypad 5 without Num Lock
      {"\033OE", IGNORED},
      {"\033[G", IGNORED},
      {"\033[I", IGNORED},      // focus in
      {"\033[200~", IGNORED},   // start of a paste
      {"\033[<0;3;4M", IGNORED},  // mouse report
      {"\033[M !!", IGNORED},     // old-style mouse report
      {"\033[?1;2c", IGNORED},    // a device report
      {"\033[1;2;3;4;5;6A", IGNORED},  // more parameters than any key has
      {"\033O;;;;;;;;;;8~", IGNORED},
      // characters with modifiers reported by the terminal
      {"\033[27;5;13~", IGNORED},  // Ctrl+Enter
      {"\033[27;2;65~", 'A'},
      {"\033[97;5u", IGNORED},     // Ctrl+A in CSI u form
      {"\033[13u", CH_ENTER},
  });
}

TEST(TerminalKeys, AltKeys) {
  expect_whole(caps_of(XTERM), {
      {"\033x", ext(45)},       {"\033X", ext(45)},    {"\033o", ext(24)},
      {"\033]", ext(27)},       {"\033\\", ext(SCAN_ALT_BACKSLASH)},
      {"\0331", ext(SCAN_ALT_1)}, {"\033=", ext(SCAN_ALT_1 + 11)},
      {"\033a", ext(SCAN_ALT_A)}, {"\033q", ext(SCAN_ALT_Q)}, {"\033/", ext(53)},
      {"\033O", ext(24)},       // Alt+Shift+O with nothing after it
      // Alt with keys the PC gives no Alt code: dropped, not Esc and the key
      {"\033\r", IGNORED},      // Alt+Enter (ended a form)
      {"\033\t", IGNORED},      // Alt+Tab
      {"\033\x7f", IGNORED},    // Alt+Backspace
      {"\033\b", IGNORED},
      {"\033\033", IGNORED},    // Alt+Esc
      {"\033 ", IGNORED},       // Alt+Space
      {"\033!", IGNORED},
      {"\033\xc3\xa9", IGNORED},
      {"\033\033[A", IGNORED},  // Alt+Up as some terminals send it
      {"\033\033OP", IGNORED},
      {"\033[", IGNORED},       // Alt+[
  });
}

TEST(TerminalKeys, NumericKeypadInApplicationMode) {
  for (const auto* description : {&XTERM, &VT100}) {
    expect_whole(caps_of(*description), {
        {"\033Op", '0'}, {"\033Oq", '1'}, {"\033Ot", '4'}, {"\033Ox", '8'}, {"\033Oy", '9'},
        {"\033Ok", '+'}, {"\033Om", '-'}, {"\033Oj", '*'}, {"\033Oo", '/'}, {"\033On", '.'},
        {"\033OM", CH_ENTER}, {"\033Ol", ','}, {"\033OX", '='},
        {"\033O2k", '+'},     // Shift with a keypad key
        {"\033O5k", IGNORED}, {"\033O2M", IGNORED},
    });
  }
  // vt100 names PF1 to PF4 as F1 to F4; its keypad digits stay digits.
  expect_whole(caps_of(VT100), {{"\033OP", ext(SCAN_F1)}, {"\033OS", ext(SCAN_F1 + 3)}});
}

TEST(TerminalKeys, TheLinuxConsoleNumbersShiftedFunctionKeysOnFromF11) {
  const TerminalKeyCaps linux = caps_of(LINUX);
  expect_whole(linux, {
      {"\033[[A", ext(SCAN_F1)},           {"\033[[E", ext(SCAN_F1 + 4)},
      {"\033[23~", ext(SCAN_SHIFT_F1)},    {"\033[24~", ext(SCAN_SHIFT_F1 + 1)},
      {"\033[25~", ext(SCAN_SHIFT_F1 + 2)}, {"\033[33~", ext(SCAN_SHIFT_F1 + 8)},
      {"\033[34~", ext(SCAN_SHIFT_F1 + 9)}, {"\033\t", ext(SCAN_SHIFT_TAB)},
      {"\033[[F", IGNORED},
  });
  // An xterm has F11 where the console has Shift+F1, and Alt+Tab where it has Shift+Tab.
  expect_whole(caps_of(XTERM), {{"\033[23~", IGNORED}, {"\033[25~", IGNORED}, {"\033\t", IGNORED}});
}

TEST(TerminalKeys, TheLocaleDecidesHowHighBytesRead) {
  expect_whole(caps_of(XTERM, false), {{"\xe9", 0x82}, {"\xa4", IGNORED}});
  expect_whole(caps_of(XTERM, true), {{"\xe9", IGNORED}, {"\xc0", IGNORED}, {"\xed\xa0\x80", IGNORED}});
}

TEST(TerminalKeys, SequencesWaitForTheirEndAndEscAloneWaitsForSilence) {
  const TerminalKeyCaps caps = caps_of(XTERM);
  for (const std::string prefix : {"\033", "\033[", "\033[1", "\033[1;", "\033[1;5", "\033O",
                                   "\033O1;", "\033[[", "\033\033", "\033\033[1;3", "\xe2",
                                   "\xe2\x94", "\033\xe2", "\033[M !"}) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(prefix.data());
    const DecodedKey d = decode_terminal_key({data, prefix.size()}, caps, true);
    EXPECT_EQ(d.status, KeyStatus::incomplete) << testing::PrintToString(prefix);
  }
  // When the terminal has gone quiet, a cut-off sequence is dropped whole.
  EXPECT_EQ(first_key("\033[1;5", caps), std::make_pair(IGNORED, std::size_t{5}));
  EXPECT_EQ(first_key("\xe2\x94", caps), std::make_pair(IGNORED, std::size_t{2}));
}

TEST(TerminalKeys, KeysThatArriveTogetherStayApart) {
  const TerminalKeyCaps caps = caps_of(XTERM);
  EXPECT_EQ(all_keys("\033[A\033[3;5~x\033OPy\033\r\033[1;2Pz", caps),
            (std::vector<int>{ext(SCAN_UP), 'x', ext(SCAN_F1), 'y', ext(SCAN_SHIFT_F1), 'z'}));
  // A control character cuts a sequence short; the character is its own key.
  EXPECT_EQ(all_keys("\033[1\r", caps), (std::vector<int>{CH_ENTER}));
  EXPECT_EQ(all_keys("\033[1\033[B", caps), (std::vector<int>{ext(SCAN_DOWN)}));
  // Noise longer than any key sequence is dropped whole, without what follows it.
  EXPECT_EQ(all_keys("\033[" + std::string(100, '1') + ";" + std::string(100, '2') + "~q", caps),
            (std::vector<int>{'q'}));
  // Ctrl+Space then D is Ctrl+Space and D, not an extended key.
  EXPECT_EQ(all_keys(std::string("\0D", 2), caps), (std::vector<int>{ext(SCAN_NUL), 'D'}));
}

}  // namespace
