// The field editor on the headless screen, driven by scripted keys: typing in overwrite and
// insert mode, deleting, leaving keys, input filters, toggles, commit before soft keys,
// validators, page handlers and help.
#include "screen/field.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "screen/backend/headless.h"
#include "screen/help.h"
#include "screen/keyboard.h"
#include "screen/window.h"
#include "tests/support/temp_dir.h"

namespace {

// The form window covers screen rows 5 to 21; window row r is screen row 5 + r and the
// prompt line (window row 15) is screen row 20.
constexpr int TOP = 5;
constexpr int PROMPT_ROW = TOP + 15;

// The values are positions in EditFixture::fields, where entry 0 is the label, so the numbering
// starts at 1. Reordering that table means renumbering here.
enum : int { NAME = 1, NUMBER = 2, SWITCH = 3, CODE = 4 };

// What the handlers below saw and what they shall answer. Form.context is left unset by the tests
// that use it, so the handlers reach it as a global.
struct Calls {
  int validated = 0;
  std::vector<int> keys_validated;
  int refuse_until = 0;  // the validator refuses this many calls
  // Validators get the key narrowed to eight bits, so a test must cast the expected key the same
  // way before comparing.
  std::int8_t last_key = 0;
  std::string seen_value;
  int handled = 0;
  int handler_answer = 0;
  int page_answer = 0;
  std::string handler_saw;
};
Calls calls;

// Records the call and answers by its number. It reads the value as zero-terminated text, so it
// belongs on character fields, not on NUMBER or SWITCH.
int counting_validator(void*, Window*, void* value, char* text, std::int8_t key, int) {
  ++calls.validated;
  calls.last_key = key;
  calls.keys_validated.push_back(key);
  calls.seen_value = value != nullptr ? static_cast<const char*>(value) : "";
  (void)text;
  // The count has already been raised: with refuse_until = 1 the first call gives 1 > 1, a
  // refusal, and the second 2 > 1, an acceptance. With the default 0 the first call is accepted.
  return calls.validated > calls.refuse_until ? 1 : 0;
}

// Looks up the field's variable through the form instead of reading the edit text it is handed.
// That is how a test tells whether the value was committed before the handler ran.
int recording_handler(void*, char* text, int, Form* form, int index) {
  ++calls.handled;
  calls.handler_saw = static_cast<const char*>(form->fields[static_cast<std::size_t>(index)].value);
  (void)text;
  return calls.handler_answer;
}

// Same recording as above, but for Form::page_handler. An answer of 1 ends the edit, 0 keeps it
// going.
int page_handler(void*, char*, int, Form* form, int index) {
  ++calls.handled;
  calls.handler_saw = static_cast<const char*>(form->fields[static_cast<std::size_t>(index)].value);
  return calls.page_answer;
}

// An open form over variables that live in the fixture itself. The edit gets a pointer into
// `fields` and the form refers to the same array, so a flag or validator changed by a test is seen
// from both sides.
struct EditFixture : ::testing::Test {
  HeadlessScreen screen;
  // Five characters and the ending zero, matching the field's width of 5; `code` below has 4 + 1
  // in the same way.
  char name[6] = "";
  std::uint8_t number = 0;
  std::uint8_t switches = 0;
  char code[5] = "";
  // The toggle's text holds both choices with a zero byte between them, each three characters wide
  // like the field. A second choice beginning with an octal digit would be swallowed by the \0
  // escape. CODE has its type letter in lower case and is still edited as text.
  Field fields[5] = {
      {.flags = F_LABEL, .row = 1, .col = 2, .attr = 0x02, .text = "Name:"},
      {.row = 1, .col = 10, .width = 5, .aux = 5, .type = 'C', .attr = 0x06, .attr2 = 0x08,
       .value = name, .text = "Enter a name"},
      {.row = 2, .col = 10, .width = 3, .aux = 3, .type = 'B', .attr = 0x06, .attr2 = 0x08,
       .value = &number, .text = "Enter a number"},
      {.flags = F_TOGGLE, .row = 3, .col = 10, .width = 3, .aux = 1, .type = 'C', .attr = 0x06,
       .value = &switches, .text = "ON \0OFF"},
      {.flags = F_UPPER, .row = 4, .col = 10, .width = 4, .aux = 4, .type = 'c', .attr = 0x03,
       .value = code, .text = "Enter a code"},
  };
  Form form{.top = 5, .left = 0, .bottom = 20, .right = 79, .fields = fields};

  void SetUp() override {
    // The record is global and would otherwise carry counts and answers over from the test before.
    calls = Calls{};
    ASSERT_EQ(form_open(&form), 1);
  }
  void TearDown() override { form_close(&form); }

  // Queues the whole script before the edit starts. field_edit returns only on a leaving key, so a
  // script has to finish with one.
  void keys(const std::vector<int>& ks) {
    for (int k : ks) screen.push_key(k);
  }
  int edit(int index) { return field_edit(&form, &fields[index], index); }
  // Fills the edit text only; the field's variable keeps its old value until an edit commits.
  // There is no length check, so the text must fit the buffer.
  void set_text(int index, const char* text) {
    std::strcpy(fields[index].buffer.data(), text);
  }
};

// Typing and editing keys on the five-character C field.
TEST_F(EditFixture, EditingKeysChangeTheTextAsExpected) {
  struct Case {
    const char* name;
    const char* start;
    std::vector<int> keys;
    const char* text;
    int ends_with;
  };
  // END and HOME stand for the keys that move inside the text, KEY_TEXT_END and KEY_FIELD_START.
  // KEY_HOME is a different key, the one a page change answers with.
  const int I = KEY_INSERT, R = KEY_RIGHT, L = KEY_LEFT, BS = KEY_BACKSPACE, DEL = KEY_DELETE,
            END = KEY_TEXT_END, HOME = KEY_FIELD_START, E = KEY_ENTER;
  // Positions count from 0. Inserting into "ABD": two Rights put the cursor on D, and C goes in
  // before it. Backspace in "ABCD" after two Rights removes B, the character before the cursor,
  // while Delete after one Right removes the B under it. In "AB" the first two Rights reach
  // position 2, just behind the text, and the third leaves. Inserting at the end of "AB" takes C,
  // D and E up to the width of 5 and drops F.
  const Case cases[] = {
      {"overwrite from the start", "ABCDE", {'x', 'y', E}, "xyCDE", E},
      {"overwrite past the end of a short text", "AB", {'1', '2', '3', E}, "123", E},
      {"a full field ignores keys after its last cell", "ABCDE", {'1', '2', '3', '4', '5', '6', '7', E},
       "12345", E},
      {"insert inside the text", "ABD", {R, R, I, 'C', E}, "ABCD", E},
      {"insert at the start", "BC", {I, 'A', E}, "ABC", E},
      {"insert into a full text is ignored", "ABCDE", {R, I, 'X', E}, "ABCDE", E},
      {"insert at the end behaves as overwrite", "AB", {END, I, 'C', 'D', 'E', 'F', E}, "ABCDE", E},
      {"backspace inside the text", "ABCD", {R, R, BS, E}, "ACD", E},
      {"backspace at the end", "ABC", {END, BS, E}, "AB", E},
      {"backspace at position 0 does nothing", "ABC", {BS, E}, "ABC", E},
      {"delete inside the text", "ABCD", {R, DEL, E}, "ACD", E},
      {"delete at the end changes nothing", "ABC", {END, DEL, E}, "ABC", E},
      {"delete of the last character", "ABC", {R, R, DEL, E}, "AB", E},
      {"clear empties the field", "ABC", {KEY_CLEAR, 'Z', E}, "Z", E},
      {"field start and text end", "ABC", {END, HOME, 'x', END, 'y', E}, "xBCy", E},
      {"left at position 0 leaves the field", "ABC", {L}, "ABC", L},
      {"left inside moves, then leaves at 0", "ABC", {R, L, L}, "ABC", L},
      {"right at the end of the text leaves the field", "AB", {R, R, R}, "AB", R},
      {"right on an empty field leaves at once", "", {R}, "", R},
      {"tab leaves a text field", "AB", {'x', KEY_TAB}, "xB", KEY_TAB},
      {"up, down, home, end and Esc leave", "AB", {KEY_UP}, "AB", KEY_UP},
      {"a form exit code leaves", "AB", {'Q', -36}, "QB", -36},
      {"unknown keys are ignored", "AB", {0, KEY_F9, E}, "AB", E},
  };
  // The cases share one form and one key queue, so each starts by setting the text anew.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_text(NAME, c.start);
    keys(c.keys);
    EXPECT_EQ(edit(NAME), c.ends_with);
    EXPECT_STREQ(fields[NAME].buffer.data(), c.text);
    EXPECT_STREQ(name, c.text);  // committed on leaving
    // A key left over here would be read by the next case and spoil it.
    EXPECT_EQ(screen.keys_pending(), 0u);
    // the field shows its text in the normal attribute, padded to its width
    win_refresh(form.window);
    // Five blanks are appended and the result cut to five, so "AB" is expected as "AB" and three
    // blanks, and an empty text as five blanks.
    EXPECT_EQ(screen.cells(TOP + 1, 10, 5), (std::string(c.text) + "     ").substr(0, 5));
    // 0Eh is the field's attr 06h combined with its attr2 08h. The highlight used during the edit
    // would be 60h.
    for (int col = 10; col < 15; ++col) EXPECT_EQ(screen.attr(TOP + 1, col), 0x0E) << col;
  }
  EXPECT_EQ(screen.key_underruns(), 0);
}

TEST_F(EditFixture, WhileEditingTheFieldIsHighlightedWithThePromptAndCursor) {
  set_text(NAME, "AB");
  keys({KEY_RIGHT, KEY_ENTER});
  // Snapshots are counted from 0, one per refresh, so the number of refreshes so far is the index
  // of the next one.
  const int before = screen.refreshes();
  edit(NAME);
  // the first refresh of the edit: highlight (06h & 7) << 4 = 60h, prompt in red
  const std::string& during = screen.snapshots()[static_cast<std::size_t>(before)];
  // A snapshot is one long string with 81 characters to a row, one more than the 80 columns. Row
  // 20, column 3 is therefore at 20 * 81 + 3 = 1623.
  EXPECT_EQ(during.substr(static_cast<std::size_t>(PROMPT_ROW * 81 + 3), 12), "Enter a name");
  // after the edit the prompt line is blank again
  win_refresh(form.window);
  EXPECT_EQ(screen.cells(PROMPT_ROW, 3, 12), std::string(12, ' '));
  EXPECT_EQ(screen.cursor_start_line(), 7);  // underline cursor once the edit is over
}

// What the display showed while the validator ran (the edit's last refresh).
struct Seen {
  // The validator's parameters do not include the screen, so the test passes it in here. It must
  // be set before the edit, as the validator uses it without a check.
  const HeadlessScreen* screen = nullptr;
  std::uint8_t attr = 0;
  int cursor_row = -1, cursor_col = -1, cursor_start = -1;
};
Seen seen_at_validation;

// field_edit does not return until it has put the normal display back, so the highlight and cursor
// can be looked at only from a call made during the edit. It accepts, which lets the edit end.
int looking_validator(void*, Window*, void*, char*, std::int8_t, int) {
  Seen& s = seen_at_validation;
  s.attr = s.screen->attr(TOP + 1, 10);
  s.cursor_row = s.screen->cursor_row();
  s.cursor_col = s.screen->cursor_col();
  s.cursor_start = s.screen->cursor_start_line();
  return 1;
}

TEST_F(EditFixture, EditShowsTheHighlightTheCursorAndItsShape) {
  seen_at_validation = Seen{&screen};
  fields[NAME].validator = looking_validator;
  set_text(NAME, "ABC");
  keys({KEY_RIGHT, KEY_RIGHT, KEY_ENTER});
  edit(NAME);
  EXPECT_EQ(seen_at_validation.attr, 0x60);  // (06h AND 7) x 16: the colour as background
  EXPECT_EQ(seen_at_validation.cursor_row, TOP + 1);
  // Field column 10 plus the two Rights.
  EXPECT_EQ(seen_at_validation.cursor_col, 12);
  EXPECT_NE(seen_at_validation.cursor_start, 1);  // no block in overwrite mode

  keys({KEY_INSERT, KEY_ENTER});
  edit(NAME);
  EXPECT_EQ(seen_at_validation.cursor_start, 1);  // block in insert mode
  EXPECT_EQ(screen.cursor_start_line(), 7);       // and the underline again afterwards
}

TEST_F(EditFixture, NumericFieldsTakeOnlyDigitsAndPointAndBeepAtTheRest) {
  // x, + and a are refused, which makes the three beeps. 1 and 2 remain and become the byte value
  // 12, not the characters.
  keys({'1', 'x', '2', '+', 'a', KEY_ENTER});
  const int beeps = screen.beeps();
  EXPECT_EQ(edit(NUMBER), KEY_ENTER);
  EXPECT_EQ(number, 12);
  EXPECT_EQ(screen.beeps() - beeps, 3);
  EXPECT_STREQ(fields[NUMBER].buffer.data(), "12");
}

TEST_F(EditFixture, PlusReachesANumericFieldOnlyAsAMappedExitCode) {
  // Unmapped, the plus sign is beeped at, as in the test before. Mapped to a form exit code it
  // gets past the digit filter and ends the edit.
  key_map[KEYMAP_PLUS] = -29;
  keys({'+'});
  EXPECT_EQ(edit(NUMBER), -29);
}

TEST_F(EditFixture, UpperFlagTurnsLettersIntoCapitals) {
  keys({'a', 'b', '1', KEY_ENTER});
  edit(CODE);
  EXPECT_STREQ(code, "AB1");
  // The same letters in a field without F_UPPER stay small.
  keys({'a', 'b', KEY_ENTER});
  set_text(NAME, "");
  edit(NAME);
  EXPECT_STREQ(name, "ab");
}

// A C field that accepts only some characters (hexadecimal digits) beeps at the others and
// does not store them; F_UPPER applies first.
TEST_F(EditFixture, AcceptedCharactersAreTheOnlyOnesTyped) {
  fields[CODE].accepts = HEX_DIGITS;
  keys({'z', '1', 'g', 'b', 'G', '.', 'F', KEY_ENTER});
  const int beeps = screen.beeps();
  EXPECT_EQ(edit(CODE), KEY_ENTER);
  EXPECT_STREQ(code, "1BF");
  EXPECT_EQ(screen.beeps() - beeps, 4);
}

TEST_F(EditFixture, TabFlipsAToggleAtOnceWithoutLeavingIt) {
  switches = 0x02;  // bit 1 set: "ON "
  // Three flips in all: Tab to OFF, Backtab to ON, Tab to OFF. That leaves the byte at 0 when
  // Enter ends the edit.
  keys({KEY_TAB});
  screen.push_key(KEY_BACKTAB);
  screen.push_key(KEY_TAB);
  screen.push_key('x');  // no typing in a toggle
  screen.push_key(KEY_ENTER);
  const int before = screen.refreshes();
  EXPECT_EQ(edit(SWITCH), KEY_ENTER);
  EXPECT_EQ(switches, 0x00);
  EXPECT_STREQ(fields[SWITCH].buffer.data(), "OFF");
  // the prompt of toggles, and the flipped choice shown right after the first Tab
  const auto& snaps = screen.snapshots();
  const std::string& first = snaps[static_cast<std::size_t>(before)];
  EXPECT_EQ(first.substr(static_cast<std::size_t>(PROMPT_ROW * 81 + 3), 32),
            "Press TAB to toggle, F9 for help");
  EXPECT_EQ(first.substr(static_cast<std::size_t>((TOP + 3) * 81 + 10), 3), "ON ");
  // The very next refresh must show the other choice; the row and column are those of the toggle,
  // (5 + 3) * 81 + 10 = 658.
  EXPECT_EQ(snaps[static_cast<std::size_t>(before) + 1].substr(
                static_cast<std::size_t>((TOP + 3) * 81 + 10), 3),
            "OFF");
  win_refresh(form.window);
  EXPECT_EQ(screen.cells(PROMPT_ROW, 3, 32), std::string(32, ' '));
  // Left and Right always leave a toggle
  keys({KEY_RIGHT});
  EXPECT_EQ(edit(SWITCH), KEY_RIGHT);
  keys({KEY_LEFT});
  EXPECT_EQ(edit(SWITCH), KEY_LEFT);
  EXPECT_EQ(switches, 0x00);
}

TEST_F(EditFixture, CommitBeforeASoftKeyLeavesAToggleByteAlone) {
  // the toggle's value is one byte; its choice text must never be copied into it
  struct {
    std::uint8_t byte = 0x02;
    // Guard bytes right behind the value. Copying "OFF" as text would write past `byte` and change
    // the first of them.
    std::uint8_t after[7] = {0xee, 0xee, 0xee, 0xee, 0xee, 0xee, 0xee};
  } value;
  fields[SWITCH].value = &value.byte;
  fields[SWITCH].flags = F_TOGGLE | F_COMMIT;
  // The handler answers with its own key, which is not KEY_BACK, so editing goes on and the script
  // needs the Enter.
  form.key_handlers = key_handlers({{1, [](void*, char*, int key, Form*, int) { return key; }}});
  keys({KEY_TAB, KEY_F1, KEY_ENTER});
  EXPECT_EQ(field_edit(&form, &fields[SWITCH], SWITCH), KEY_ENTER);
  EXPECT_EQ(value.byte, 0x00);
  for (std::uint8_t b : value.after) EXPECT_EQ(b, 0xee);
}

TEST_F(EditFixture, RefusingValidatorKeepsTheCursorInTheField) {
  fields[NAME].validator = counting_validator;
  calls.refuse_until = 1;
  set_text(NAME, "AB");
  // C makes "ABC" and Enter is refused. The second KEY_TEXT_END is needed because a refusal moves
  // the cursor to the start; D then makes "ABCD", and Down is accepted as the second call.
  keys({KEY_TEXT_END, 'C', KEY_ENTER, KEY_TEXT_END, 'D', KEY_DOWN});
  EXPECT_EQ(edit(NAME), KEY_DOWN);
  EXPECT_EQ(calls.validated, 2);
  EXPECT_EQ(calls.last_key, static_cast<std::int8_t>(KEY_DOWN));
  EXPECT_STREQ(name, "ABCD");
  EXPECT_EQ(screen.keys_pending(), 0u);
}

// Once no key can come (the program is stopping, the terminal has gone; here the script has
// run out, so every read answers Esc), a refused text does not hold the edit: it ends on
// its key instead of asking the validator again and again.
TEST_F(EditFixture, ARefusedTextDoesNotHoldTheEditOnceNoKeyCanCome) {
  fields[NAME].validator = counting_validator;
  calls.refuse_until = 1000;
  keys({'Z', KEY_ENTER});
  EXPECT_EQ(edit(NAME), KEY_ENTER);
  EXPECT_EQ(calls.validated, 1);
  EXPECT_STREQ(fields[NAME].buffer.data(), "Z");
}

TEST_F(EditFixture, RefusedValidationPutsTheCursorBackAtTheStart) {
  fields[NAME].validator = counting_validator;
  calls.refuse_until = 1;
  set_text(NAME, "AB");
  // X replaces A. Had the cursor stayed behind the text, the result would be "ABX".
  keys({KEY_TEXT_END, KEY_ENTER, 'X', KEY_ENTER});
  edit(NAME);
  EXPECT_STREQ(name, "XB");  // the text stayed; the cursor went back to position 0
}

TEST_F(EditFixture, CommitFlagConvertsAndValidatesBeforeTheSoftKeyHandler) {
  form.key_handlers = key_handlers({{2, recording_handler}});
  fields[NAME].flags = F_COMMIT;
  fields[NAME].validator = counting_validator;
  set_text(NAME, "");
  // F2 commits and validates, then the handler answers 0 and editing goes on. Enter validates a
  // second time, hence the two keys recorded below.
  keys({'Q', 'R', KEY_F2, KEY_ENTER});
  EXPECT_EQ(edit(NAME), KEY_ENTER);
  EXPECT_EQ(calls.handled, 1);
  EXPECT_EQ(calls.handler_saw, "QR");  // the value was committed before the handler ran
  EXPECT_EQ(calls.keys_validated, (std::vector<int>{KEY_F2, KEY_ENTER}));
}

// Soft-key handler, page handler and validator each get the context of their form, so a
// screen's handlers reach the state of its own run.
TEST_F(EditFixture, EveryHandlerGetsItsFormsContext) {
  struct Reached {
    std::vector<void*> by;
  } seen;
  form.context = &seen;
  // A lambda without captures can serve as a plain function pointer, but then it cannot reach
  // `seen` by itself. The context pointer is its only way there.
  form.key_handlers = key_handlers({{2, [](void* c, char*, int key, Form*, int) {
                                       static_cast<Reached*>(c)->by.push_back(c);
                                       return key;
                                     }}});
  form.page_handler = [](void* c, char*, int, Form*, int) {
    static_cast<Reached*>(c)->by.push_back(c);
    return 1;
  };
  fields[NAME].flags = F_COMMIT;
  fields[NAME].validator = [](void* c, Window*, void*, char*, std::int8_t, int) {
    static_cast<Reached*>(c)->by.push_back(c);
    return 1;
  };
  // No Enter is needed: the page handler answers 1, which ends the edit.
  keys({KEY_F2, KEY_PGDN});
  edit(NAME);
  // the commit's validator and the handler for F2; the page key's validator and handler
  EXPECT_EQ(seen.by, (std::vector<void*>(4, &seen)));
}

TEST_F(EditFixture, RefusedCommitSkipsTheHandler) {
  form.key_handlers = key_handlers({{2, recording_handler}});
  fields[NAME].flags = F_COMMIT;
  fields[NAME].validator = counting_validator;
  calls.refuse_until = 1;
  set_text(NAME, "");
  // The one refusal is used up by F2, so Enter is accepted and the edit can end.
  keys({'Q', KEY_F2, KEY_ENTER});
  edit(NAME);
  EXPECT_EQ(calls.handled, 0);
}

TEST_F(EditFixture, WithoutCommitTheHandlerSeesTheOldValue) {
  form.key_handlers = key_handlers({{2, recording_handler}});
  // Variable and edit text are set separately because set_text does not touch the variable.
  std::strcpy(name, "old");
  set_text(NAME, "old");
  keys({'n', 'e', 'w', KEY_F2, KEY_ENTER});
  edit(NAME);
  EXPECT_EQ(calls.handler_saw, "old");
  EXPECT_STREQ(name, "new");
}

TEST_F(EditFixture, SoftKeysWithoutHandlerAreIgnoredAndKeyBackFromAHandlerEndsTheEdit) {
  form.key_handlers = key_handlers({{1, recording_handler}});
  fields[NAME].validator = counting_validator;
  calls.handler_answer = KEY_BACK;
  set_text(NAME, "AB");
  keys({KEY_F3, 'x', KEY_F1});
  EXPECT_EQ(edit(NAME), KEY_BACK);
  EXPECT_EQ(calls.handled, 1);
  EXPECT_EQ(calls.validated, 1);  // the exit checks ran with KEY_BACK
  EXPECT_EQ(calls.last_key, static_cast<std::int8_t>(KEY_BACK));
  EXPECT_STREQ(name, "xB");
  EXPECT_EQ(form.current_field, NAME);
}

TEST_F(EditFixture, SoftKeyHandlerAnsweringOtherwiseLetsEditingGoOnFromPositionZero) {
  form.key_handlers = key_handlers({{1, recording_handler}});
  calls.handler_answer = KEY_F1;
  set_text(NAME, "ABC");
  // After the handler the cursor is back at position 0, so z replaces A instead of being added
  // behind C.
  keys({KEY_TEXT_END, KEY_F1, 'z', KEY_ENTER});
  EXPECT_EQ(edit(NAME), KEY_ENTER);
  EXPECT_STREQ(name, "zBC");
}

TEST_F(EditFixture, PageKeyWithAnsweringHandlerEndsWithHomeAfterCommitting) {
  form.page_handler = page_handler;
  calls.page_answer = 1;
  set_text(NAME, "");
  // The field has no F_COMMIT, yet the handler sees "pg": a page key commits by itself before its
  // handler is called. The edit then returns KEY_HOME in place of the page key.
  keys({'p', 'g', KEY_PGDN});
  EXPECT_EQ(edit(NAME), KEY_HOME);
  EXPECT_EQ(calls.handled, 1);
  EXPECT_EQ(calls.handler_saw, "pg");
  win_refresh(form.window);
  EXPECT_EQ(screen.cells(PROMPT_ROW, 3, 12), std::string(12, ' '));
}

TEST_F(EditFixture, PageKeyWithRefusingHandlerOrWithoutOneStaysInTheField) {
  form.page_handler = page_handler;
  calls.page_answer = 0;
  keys({KEY_PGUP, KEY_ENTER});
  EXPECT_EQ(edit(NAME), KEY_ENTER);
  EXPECT_EQ(calls.handled, 1);

  form.page_handler = nullptr;
  // With no page handler the key is passed over, so the count stays at 1 from the first half.
  keys({KEY_PGDN, KEY_ENTER});
  EXPECT_EQ(edit(NAME), KEY_ENTER);
  EXPECT_EQ(calls.handled, 1);
}

TEST_F(EditFixture, PageKeyIsNotHandedOnWhenTheValidatorRefuses) {
  form.page_handler = page_handler;
  fields[NAME].validator = counting_validator;
  calls.refuse_until = 1;
  // This answer would end the edit with KEY_HOME if the handler were reached, so the Enter result
  // also shows that it was not.
  calls.page_answer = 1;
  keys({KEY_PGDN, KEY_ENTER});
  EXPECT_EQ(edit(NAME), KEY_ENTER);
  EXPECT_EQ(calls.handled, 0);
}

TEST_F(EditFixture, TrimFlagDropsTrailingBlanksOnLeaving) {
  fields[NAME].flags = F_TRIM;
  set_text(NAME, "");
  keys({'A', ' ', ' ', KEY_ENTER});
  edit(NAME);
  EXPECT_STREQ(name, "A");
}

TEST_F(EditFixture, NoTypingFieldHoldsTheCursorForFunctionKeys) {
  fields[NAME].flags = F_NO_TYPING;
  set_text(NAME, "");
  // The letter, Backspace and Insert have no effect; the form exit code still ends the edit.
  keys({'a', KEY_BACKSPACE, KEY_INSERT, -35});
  EXPECT_EQ(edit(NAME), -35);
  EXPECT_STREQ(name, "");
}

TEST_F(EditFixture, LabelsAndShownFieldsReturnTheLastKeyAtOnce) {
  form.last_key = KEY_UP;
  EXPECT_EQ(edit(0), KEY_UP);
  fields[NUMBER].flags = F_DISPLAY;
  EXPECT_EQ(edit(NUMBER), KEY_UP);
  EXPECT_EQ(screen.key_underruns(), 0);
}

TEST_F(EditFixture, AutoAdvanceEndsAFullFieldOnTheNextKey) {
  fields[CODE].flags = F_UPPER | F_AUTO_ADVANCE;
  // Four letters fill the field without ending it. The fifth ends the edit as KEY_RIGHT and is not
  // stored; without F_AUTO_ADVANCE a full field ignores such a key.
  keys({'a', 'b', 'c', 'd', 'e'});
  EXPECT_EQ(edit(CODE), KEY_RIGHT);
  EXPECT_STREQ(code, "ABCD");
}

// ---- help from the editor ----

struct HelpFromEditor : EditFixture {
  TempDir dir;
  void SetUp() override {
    EditFixture::SetUp();
    help_set_directory(dir.path().string());
  }
  void TearDown() override {
    help_set_directory("");
    EditFixture::TearDown();
  }
  void write(const std::string& file, const std::string& text) {
    write_bytes(dir.file(file), std::vector<unsigned char>(text.begin(), text.end()));
  }
  // Searches the snapshots because help is already off the screen when the edit returns. Text that
  // wraps onto another row is not found, since it is not contiguous in the snapshot.
  bool seen(const std::string& text) const {
    for (const std::string& s : screen.snapshots())
      if (s.find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(HelpFromEditor, F9ShowsTheFieldHelpAndEditingGoesOn) {
  // The file is written in capitals and asked for in small letters, so the lookup must not depend
  // on case.
  write("NAME.HLP", "Type the channel name.\n");
  fields[NAME].help_file = "name.hlp";
  set_text(NAME, "");
  // KEY_BACK closes the help. The b lands behind the a, which shows that help keeps the cursor
  // position, unlike a soft-key handler, after which it returns to 0.
  keys({'a', KEY_FIELD_HELP, KEY_BACK, 'b', KEY_ENTER});
  EXPECT_EQ(edit(NAME), KEY_ENTER);
  EXPECT_STREQ(name, "ab");
  EXPECT_TRUE(seen("Type the channel name."));
  EXPECT_EQ(key_map[KEYMAP_F10], KEY_BACK);  // F10's entry is back as it was
  // the screen after the help is the form again
  win_refresh(form.window);
  EXPECT_EQ(screen.text().find("Type the channel name."), std::string::npos);
}

TEST_F(HelpFromEditor, F10LeavesTheHelpEvenWhenAScreenGaveItAnotherCode) {
  write("name.hlp", "Field help text\n");
  fields[NAME].help_file = "name.hlp";
  key_map[KEYMAP_F10] = -39;  // the screen's own meaning of F10
  keys({KEY_FIELD_HELP});
  // Sent as a scan code so that it is translated through key_map, which a ready KEY_BACK would not
  // test. With the screen's own entry still in force it would arrive as -39 instead of closing the
  // help.
  screen.push_ext(SCAN_F1 + 9);  // F10 inside the help
  keys({KEY_ENTER});
  EXPECT_EQ(edit(NAME), KEY_ENTER);
  EXPECT_TRUE(seen("Field help text"));
  EXPECT_EQ(key_map[KEYMAP_F10], -39);
  EXPECT_EQ(screen.key_underruns(), 0);
}

TEST_F(HelpFromEditor, ShiftF9ShowsTheWindowHelpAcrossTheFullWidth) {
  write("form.hlp", "Window help text\n");
  form.help_file = "form.hlp";
  keys({KEY_WINDOW_HELP, KEY_BACK, KEY_ENTER});
  EXPECT_EQ(edit(NAME), KEY_ENTER);
  // The space also ends the hex escape, which would otherwise take in any hex digits that follow
  // it.
  EXPECT_TRUE(seen("\xBA Window help text"));  // from the frame at column 0
}

TEST_F(HelpFromEditor, HelpKeysWithoutAHelpFileAreIgnored) {
  const int refreshes = screen.refreshes();
  keys({KEY_FIELD_HELP, KEY_WINDOW_HELP, KEY_ENTER});
  EXPECT_EQ(edit(NAME), KEY_ENTER);
  EXPECT_EQ(screen.key_underruns(), 0);
  EXPECT_FALSE(seen("Press enter to continue."));
  // An upper limit, not an exact count: ignored help keys must not lead to a series of redraws.
  EXPECT_LE(screen.refreshes() - refreshes, 4);
}

TEST_F(HelpFromEditor, MissingHelpFileSaysSoAndEditingGoesOn) {
  fields[NAME].help_file = "absent.hlp";
  // The first Enter closes the message and the second ends the edit, with k typed in between to
  // show that the field still takes input.
  keys({KEY_FIELD_HELP, KEY_ENTER, 'k', KEY_ENTER});
  EXPECT_EQ(edit(NAME), KEY_ENTER);
  EXPECT_TRUE(seen("Sorry, Help not available."));
  EXPECT_STREQ(name, "k");
}

}  // namespace
