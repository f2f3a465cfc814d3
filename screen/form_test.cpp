// Form tables on the headless screen: filling by type letter, reading text back, drawing,
// blanking, frames, open/close refusals and the navigation loop.
#include "screen/form.h"
#include "screen/field_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "screen/backend/headless.h"
#include "screen/field.h"
#include "screen/keyboard.h"
#include "screen/window.h"

namespace {

// Stops at the first zero byte, so anything left behind it in the buffer goes unseen here and
// needs its own check.
std::string buffer_of(const Field& f) { return std::string(f.buffer.data()); }

// ---- form_fill: one value per type letter ----

struct FillCase {
  const char* name;
  char type;
  int width;
  std::uint8_t flags;
  const char* text;  // toggle choices
  std::uint8_t aux;
  // Holding raw bytes lets one table carry variables of every type; field_fill reinterprets them
  // by the type letter.
  std::vector<unsigned char> value;  // raw bytes of the variable
  const char* shown;
};

// Copies the object representation in the host's byte order, the same form in which field_fill
// later reads it through a typed pointer.
template <typename T>
std::vector<unsigned char> bytes_of(T v) {
  std::vector<unsigned char> out(sizeof v);
  std::memcpy(out.data(), &v, sizeof v);
  return out;
}

TEST(FormFill, EachTypeLetterGivesItsText) {
  // Two cases are worth tracing. 153.26 prints as "153.260000", ten characters, and width 9 drops
  // the last zero. For the toggle, 0x04 has only bit 2 set and 0xfb has every bit but that one,
  // which shows that the other bits have no influence.
  const FillCase cases[] = {
      {"B zero is empty", 'B', 3, 0, nullptr, 0, bytes_of<std::uint8_t>(0), ""},
      {"B value", 'B', 3, 0, nullptr, 0, bytes_of<std::uint8_t>(255), "255"},
      {"b lower case", 'b', 3, 0, nullptr, 0, bytes_of<std::uint8_t>(7), "7"},
      {"Z zero shows 0", 'Z', 5, 0, nullptr, 0, bytes_of<std::uint16_t>(0), "0"},
      {"Z value", 'Z', 5, 0, nullptr, 0, bytes_of<std::uint16_t>(65535), "65535"},
      {"U zero is empty", 'U', 5, 0, nullptr, 0, bytes_of<std::uint16_t>(0), ""},
      {"U value", 'U', 5, 0, nullptr, 0, bytes_of<std::uint16_t>(40000), "40000"},
      {"I negative", 'I', 6, 0, nullptr, 0, bytes_of<std::int16_t>(-32768), "-32768"},
      {"I zero is empty", 'I', 6, 0, nullptr, 0, bytes_of<std::int16_t>(0), ""},
      {"L unsigned 32 bits", 'L', 10, 0, nullptr, 0, bytes_of<std::uint32_t>(4294967295u),
       "4294967295"},
      {"D six decimals", 'D', 9, 0, nullptr, 0, bytes_of(12.5), "12.500000"},
      {"D cut to width", 'D', 9, 0, nullptr, 0, bytes_of(153.26), "153.26000"},
      {"D zero is empty", 'D', 9, 0, nullptr, 0, bytes_of(0.0), ""},
      {"D negative", 'D', 12, 0, nullptr, 0, bytes_of(-0.25), "-0.250000"},
      {"F float", 'F', 10, 0, nullptr, 0, bytes_of(1.5f), "1.500000"},
      {"S zero shows 0", 'S', 3, 0, nullptr, 0, bytes_of<std::uint8_t>(0), "0"},
      {"C cut to width", 'C', 4, 0, nullptr, 0, {'A', 'B', 'C', 'D', 'E', 'F', 0}, "ABCD"},
      {"C shorter than width", 'c', 8, 0, nullptr, 0, {'H', 'I', 0}, "HI"},
      {"C with percent", 'C', 8, 0, nullptr, 0, {'5', '%', 'd', 0}, "5%d"},
      {"toggle bit set", 'C', 3, F_TOGGLE, "YES\0NO ", 2, {0x04}, "YES"},
      {"toggle bit clear", 'C', 3, F_TOGGLE, "YES\0NO ", 2, {0xfb}, "NO "},
      {"unknown letter", 'Q', 4, 0, nullptr, 0, {1, 2, 3, 4}, ""},
  };
  for (const FillCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Field::value is a pointer to non-const data while the case is const, so each case works on
    // its own copy, which outlives the field.
    std::vector<unsigned char> value = c.value;
    Field f{.flags = c.flags, .width = static_cast<std::uint8_t>(c.width), .aux = c.aux,
            .type = c.type, .value = value.data(), .text = c.text};
    // The buffer starts full of non-zero bytes, so any byte that field_fill fails to clear shows
    // up below.
    f.buffer.fill('x');
    field_fill(f);
    EXPECT_EQ(buffer_of(f), c.shown);
    // The range includes index `width`, where the terminator of a full text sits: "ABCD" at width
    // 4 checks byte 4 alone, "7" at width 3 checks bytes 1 to 3.
    for (int i = static_cast<int>(std::strlen(c.shown)); i <= c.width; ++i)
      EXPECT_EQ(f.buffer[static_cast<std::size_t>(i)], '\0') << "byte " << i;
  }
}

// A named field is found by its name wherever the table puts it; a table that gives a name
// twice or leaves one out stops the program at once.
TEST(FieldTable, FindsFieldsByNameAndRefusesATableBuiltWrong) {
  // The last enumerator, `count`, is no field name; name_at answers it for an entry without a
  // name.
  enum class Named { first, second, count };
  FieldTable<Named> table;
  // Labels and named fields are mixed and the names come out of enum order, so a lookup that took
  // the enum value as the index would fail.
  table.add(form_label(0, 0, 0x02, "a label"));
  table.add(Named::second, Field{.row = 1, .col = 2});
  table.add(form_label(1, 0, 0x02, "another label"));
  table.add(Named::first, Field{.row = 3, .col = 4});
  const std::span<Field> fields = table.finish();
  EXPECT_EQ(fields.size(), 4u);
  // Indexes count labels as well: one label precedes this field, so it is at 1 although its enum
  // value happens to be 1 too. `first` is the telling case, with enum value 0 and index 3.
  EXPECT_EQ(table.index(Named::second), 1);
  EXPECT_EQ(table[Named::first].row, 3);
  // Comparing addresses proves that the table hands out the very field in the span, not a copy, so
  // changes through the name reach the form.
  EXPECT_EQ(&table[Named::first], &fields[3]);
  EXPECT_EQ(table.name_at(3), Named::first);
  EXPECT_EQ(table.name_at(0), Named::count);

  // A death test runs its block in a separate process and matches the error output against the
  // text. Here `second` is never added, which finish detects.
  EXPECT_DEATH(
      {
        FieldTable<Named> missing;
        missing.add(Named::first, Field{});
        missing.finish();
      },
      "a named field is missing");
  // There is no call to finish in this block: the second add must already stop the program.
  EXPECT_DEATH(
      {
        FieldTable<Named> twice;
        twice.add(Named::first, Field{});
        twice.add(Named::first, Field{});
      },
      "given twice");
}

TEST(FormFill, LeavesLabelsAndFieldsWithoutValueAlone) {
  std::uint8_t v = 42;
  // The first field has a value but is a label, the second has no value, and the third is the
  // ordinary one that proves the filling took place.
  Field fields[] = {
      {.flags = F_LABEL, .width = 3, .type = 'B', .value = &v, .text = "Lbl"},
      {.width = 3, .type = 'B'},
      {.width = 3, .type = 'B', .value = &v},
  };
  for (Field& f : fields) std::strcpy(f.buffer.data(), "old");
  Form form{.fields = fields};
  form_fill(&form);
  // A null form must simply return; reaching the checks below is the test.
  form_fill(nullptr);
  EXPECT_EQ(buffer_of(fields[0]), "old");
  EXPECT_EQ(buffer_of(fields[1]), "old");
  EXPECT_EQ(buffer_of(fields[2]), "42");
}

// ---- text_to_value ----

TEST(TextToValue, TakesTheLeadingNumberAndStoresItsWidth) {
  struct Case {
    const char* text;
    char type;
    std::uint64_t expect;  // the stored bytes, read as little-endian
    int size;
  };
  // Integers keep only the low bytes of their type: 300 stores 300 - 256 = 44 in one byte, 65536
  // stores 0 in two, and -5 stores 65536 - 5 = 0xfffb. Leading blanks are skipped and parsing ends
  // at the first character that is no digit, so "1.9" gives 1.
  const Case cases[] = {
      {"12", 'B', 12, 1},         {"300", 'B', 300 & 0xff, 1}, {"  7x9", 'b', 7, 1},
      {"", 'B', 0, 1},            {"abc", 'B', 0, 1},          {"65535", 'U', 65535, 2},
      {"65536", 'U', 0, 2},       {"0", 'Z', 0, 2},            {"-5", 'I', 0xfffb, 2},
      {"4294967295", 'L', 4294967295u, 4}, {"4294967296", 'L', 0, 4},
      {"99999999999999999999999", 'L', 0, 4},  // wraps harmlessly, no overflow trap
      {"200", 'S', 200, 1},       {"1.9", 'B', 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The variable sits in the middle of the array at offset 8, aligned for every type used, with
    // marked bytes on both sides to reveal a store outside it.
    alignas(8) unsigned char guard[24];
    std::memset(guard, 0xee, sizeof guard);
    text_to_value(guard + 8, c.text, c.type, 8);
    std::uint64_t got = 0;
    // Builds the number from the highest byte down: the stored bytes fb ff give 0xff first and
    // then 0xfffb.
    for (int i = c.size - 1; i >= 0; --i) got = (got << 8) | guard[8 + i];
    // For this overlong number only the fact of a store is checked, not its value. The guard
    // checks after it still apply.
    if (std::string(c.text) == "99999999999999999999999") {
      EXPECT_NE(guard[8], 0xee);  // something was stored, within its four bytes
    } else {
      EXPECT_EQ(got, c.expect);
    }
    EXPECT_EQ(guard[7], 0xee) << "byte before the variable";
    // This is the first byte beyond the type's size, so a one-byte letter that stored two bytes
    // would be caught here.
    EXPECT_EQ(guard[8 + c.size], 0xee) << "byte after the variable";
  }
}

TEST(TextToValue, DecimalNumbersIgnoreTheLocaleAndStopAtTheFirstStrangeCharacter) {
  struct Case {
    const char* text;
    double expect;
  };
  // A number may begin or end with its point, and a second point ends it. Exponents are not read,
  // so "1e3" gives 1.
  const Case cases[] = {{"153.26", 153.26}, {" 12.5abc", 12.5}, {".5", 0.5},  {"7.", 7.0},
                        {"", 0.0},          {".", 0.0},         {"x1", 0.0},  {"1.2.3", 1.2},
                        {"-0.25", -0.25},   {"1e3", 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Starting from -1 separates a stored 0.0 from no store at all for texts such as "" and "x1".
    double d = -1;
    text_to_value(&d, c.text, 'D', 12);
    EXPECT_DOUBLE_EQ(d, c.expect);
    float f = -1;
    text_to_value(&f, c.text, 'f', 12);
    EXPECT_FLOAT_EQ(f, static_cast<float>(c.expect));
  }
  // Four hundred nines exceed the largest double, about 1.8e308, so the result is infinity. It
  // also shows that the width of 12 does not cut a number, since twelve nines would be finite.
  const std::string huge(400, '9');
  double d = 0;
  text_to_value(&d, huge.c_str(), 'D', 12);
  EXPECT_TRUE(std::isinf(d));
}

TEST(TextToValue, TextIsCutToWidthAndUnknownLettersOrNullValuesDoNothing) {
  char out[8];
  std::memset(out, '#', sizeof out);
  text_to_value(out, "ABCDEFGH", 'C', 3);
  EXPECT_STREQ(out, "ABC");
  // Three characters and a terminator fill bytes 0 to 3, so byte 4 is the first that must keep its
  // mark.
  EXPECT_EQ(out[4], '#');
  std::uint8_t v = 9;
  text_to_value(&v, "5", 'Q', 3);
  EXPECT_EQ(v, 9);
  // A null variable is not an error: the call answers 1 and stores nothing.
  EXPECT_EQ(text_to_value(nullptr, "5", 'B', 3), 1);
}

TEST(TrimBlanks, RemovesOnlyTrailingBlanks) {
  // An array rather than a pointer to a literal, because trimming writes into the text.
  char a[] = "AB  C   ";
  trim_blanks(a);
  EXPECT_STREQ(a, "AB  C");
  // With nothing but blanks the trimming must stop at the start of the string.
  char b[] = "    ";
  trim_blanks(b);
  EXPECT_STREQ(b, "");
}

// ---- drawing ----

struct DrawFixture : ::testing::Test {
  // Declared first, so it is constructed before the form and destroyed after it.
  HeadlessScreen screen;
  std::uint8_t number = 0;
  // The percent sign here and the "%s" in the label would show at once if drawing treated its text
  // as a format string.
  char name[9] = "100%";
  Field fields[4] = {
      {.flags = F_LABEL, .row = 2, .col = 4, .attr = 0x02, .text = "Rate %s:"},
      {.flags = F_DISPLAY, .row = 2, .col = 14, .width = 8, .type = 'C', .attr = 0x06,
       .attr2 = 0x08, .value = name},
      {.row = 3, .col = 14, .width = 3, .type = 'B', .attr = 0x04, .value = &number},
      {.row = 4, .col = 14, .width = 1, .type = 'c'},
  };
  // The window covers screen rows 5 to 15 and columns 10 to 49, so window cell (2, 4) is screen
  // cell (7, 14).
  Form form{.top = 5, .left = 10, .bottom = 14, .right = 49, .fields = fields};
  void TearDown() override {
    // Closing a closed form opens a message box that waits for a key, hence the test for tests
    // that close the form themselves.
    if (form.window != nullptr) form_close(&form);
  }
};

TEST_F(DrawFixture, DrawPrintsLabelsAndBuffersLiterallyInAttrOrAttr2) {
  ASSERT_EQ(form_open(&form), 1);
  form_fill(&form);
  form_draw(&form);
  win_refresh(form.window);
  // window row r is screen row 5 + r, column c is screen column 10 + c
  EXPECT_EQ(screen.cells(7, 14, 8), "Rate %s:");
  EXPECT_EQ(screen.attr(7, 14), 0x02);
  EXPECT_EQ(screen.cells(7, 24, 8), "100%    ");
  // The shown field has attr 0x06 and attr2 0x08, which form_draw ORs to 0x0E.
  EXPECT_EQ(screen.attr(7, 24), 0x0E);
  EXPECT_EQ(screen.cells(8, 24, 3), "   ");  // B 0 is empty
}

TEST_F(DrawFixture, BlankEmptiesBuffersAndPaintsWidthCellsInAttrOnly) {
  ASSERT_EQ(form_open(&form), 1);
  form_fill(&form);
  form_draw(&form);
  form_blank(&form);
  win_refresh(form.window);
  EXPECT_EQ(screen.cells(7, 14, 8), "Rate %s:");  // labels stay
  EXPECT_EQ(screen.cells(7, 24, 8), "        ");
  // Blanking uses attr alone, so these cells go from 0x0E to 0x06. All eight cells count, not just
  // the four that held "100%".
  for (int c = 24; c < 32; ++c) EXPECT_EQ(screen.attr(7, c), 0x06) << c;
  EXPECT_EQ(screen.attr(8, 24), 0x04);
  EXPECT_EQ(fields[1].buffer[0], '\0');
  EXPECT_EQ(fields[3].buffer[0], '\0');
}

TEST_F(DrawFixture, FramesInactiveSingleGreenActiveDoubleCyan) {
  ASSERT_EQ(form_open(&form), 1);
  win_refresh(form.window);
  // the window spans screen rows 5 to 15, columns 10 to 49
  EXPECT_EQ(static_cast<unsigned char>(screen.row(5)[10]), 0xDA);
  // The cast matters where char is signed: 0xD9 would otherwise be read back as a negative number
  // and never compare equal.
  EXPECT_EQ(static_cast<unsigned char>(screen.row(15)[49]), 0xD9);
  EXPECT_EQ(screen.attr(5, 10), 0x02);
  form_show_active(&form);
  win_refresh(form.window);
  // The same corner changes from the single to the double line, and the attribute from 0x02 to
  // 0x0B.
  EXPECT_EQ(static_cast<unsigned char>(screen.row(5)[10]), 0xC9);
  EXPECT_EQ(static_cast<unsigned char>(screen.row(15)[49]), 0xBC);
  EXPECT_EQ(screen.attr(5, 10), 0x0B);
  form_show_inactive(&form);
  win_refresh(form.window);
  EXPECT_EQ(static_cast<unsigned char>(screen.row(5)[10]), 0xDA);

  form.shared_window = form.window;  // a shared window never gets the active frame
  form_show_active(&form);
  win_refresh(form.window);
  // The single corner is the one left by form_show_inactive above: form_show_active drew no frame
  // over it.
  EXPECT_EQ(static_cast<unsigned char>(screen.row(5)[10]), 0xDA);
  EXPECT_NE(screen.row(22).find("F10"), std::string::npos);  // the key bar is drawn anyway
}

TEST_F(DrawFixture, OpeningTwiceAndClosingTwiceAreRefusedWithTheirMessages) {
  ASSERT_EQ(form_open(&form), 1);
  Window* first = form.window;
  // The key is queued before the call because the refusal's message box reads one before form_open
  // returns.
  screen.push_key(KEY_ENTER);
  EXPECT_EQ(form_open(&form), 0);
  EXPECT_NE(screen.text().find("OPEN: NULL Pointer ERROR"), std::string::npos);
  // The refused open must leave the existing window in place, so that it can still be closed
  // below.
  EXPECT_EQ(form.window, first);
  ASSERT_EQ(form_close(&form), 1);
  EXPECT_EQ(form.window, nullptr);
  screen.push_key(KEY_ENTER);
  EXPECT_EQ(form_close(&form), 0);
  EXPECT_NE(screen.text().find("Close: NULL Pointer ERROR"), std::string::npos);
  // Each message box consumed the one key queued for it and nothing tried to read from an empty
  // queue.
  EXPECT_EQ(screen.key_underruns(), 0);
}

TEST(FormOpen, AWindowThatCannotBeMadeIsRefused) {
  HeadlessScreen screen;
  // The rectangle is inverted both ways: rows 10 to 6, counting the extra bottom row, and columns
  // 50 to 40.
  Form form{.top = 10, .left = 50, .bottom = 5, .right = 40};  // bottom above top
  screen.push_key(KEY_ENTER);
  EXPECT_EQ(form_open(&form), 0);
  EXPECT_EQ(form.window, nullptr);
  EXPECT_NE(screen.text().find("OPEN: NULL Pointer ERROR"), std::string::npos);
}

TEST(FormRun, NullFormShowsItsMessageAndReturnsTheBoxStatus) {
  HeadlessScreen screen;
  screen.push_key(KEY_ENTER);
  // The 1 comes from message_box, passed on by form_run; no navigation takes place.
  EXPECT_EQ(form_run(nullptr, 0), 1);
  EXPECT_NE(screen.text().find("Get: NULL Pointer ERROR"), std::string::npos);
}

// ---- navigation ----
//
// A grid of one-character fields (window-relative):
//   idx row col
//    0   1   2   label
//    1   1  10   A
//    2   1  30   B
//    3   2   2   label
//    4   2   5   C
//    5   2  30   D
//    6   3  10   E
//    7   3  20   shown
//    8   3  40   F
//    9   4  40   label
struct NavFixture : ::testing::Test {
  HeadlessScreen screen;
  static Field entry(int row, int col) {
    return Field{.row = static_cast<std::uint8_t>(row), .col = static_cast<std::uint8_t>(col),
                 .width = 1, .type = 'C', .attr = 0x06};
  }
  static Field label(int row, int col) {
    return Field{.flags = F_LABEL, .row = static_cast<std::uint8_t>(row),
                 .col = static_cast<std::uint8_t>(col), .attr = 0x02, .text = "L"};
  }
  // The position in this array is the idx column of the grid above, and the cases below name
  // fields by it.
  Field fields[10] = {label(1, 2), entry(1, 10), entry(1, 30), label(2, 2),  entry(2, 5),
                      entry(2, 30), entry(3, 10), entry(3, 20), entry(3, 40), label(4, 40)};
  Form form{.top = 5, .left = 0, .bottom = 20, .right = 79, .fields = fields};

  void SetUp() override {
    // Field 7 is built as an entry and then made display-only, so the cursor has to pass over it
    // at column 20.
    fields[7].flags = F_DISPLAY;
    ASSERT_EQ(form_open(&form), 1);
  }
  // Closes without a test for an open window, so every test of this fixture must leave the form
  // open.
  void TearDown() override { form_close(&form); }
  void keys_for_run(const std::vector<int>& ks) {
    for (int k : ks) screen.push_key(k);
  }
};

TEST_F(NavFixture, MovementKeysReachTheExpectedField) {
  struct Case {
    const char* name;
    int start;
    std::vector<int> keys;
    int ends_on;
  };
  const Case cases[] = {
      {"start on a label moves forward", 0, {}, 1},
      {"start index past the end is field 0", 10, {}, 1},
      {"negative start index is field 0", -1, {}, 1},
      {"start on a shown field moves forward", 7, {}, 8},
      {"right moves on", 1, {KEY_RIGHT}, 2},
      {"right skips labels", 2, {KEY_RIGHT}, 4},
      {"right on the last wraps to the first", 8, {KEY_RIGHT}, 1},
      {"left on the first wraps to the last", 1, {KEY_LEFT}, 8},
      {"left skips labels backwards", 4, {KEY_LEFT}, 2},
      {"left skips a shown field", 8, {KEY_LEFT}, 6},
      {"enter moves on", 1, {KEY_ENTER}, 2},
      {"tab moves on", 1, {KEY_TAB}, 2},
      {"shift+tab moves on too", 2, {KEY_BACKTAB}, 4},
      {"ctrl+e moves on", 4, {KEY_CTRL_E}, 5},
      {"home lands on the first focusable field", 8, {KEY_HOME}, 1},
      {"end lands on the last focusable field", 1, {KEY_END}, 8},
      {"down keeps the column on the next row", 2, {KEY_DOWN}, 5},
      {"down to a row without that column takes the nearest left", 5, {KEY_DOWN}, 6},
      {"down from the last row wraps to the first row, nearest the column", 8, {KEY_DOWN}, 2},
      {"down wrapping to a row with nothing left of the column takes its first", 4, {KEY_DOWN, KEY_DOWN}, 1},
      {"up keeps the column", 5, {KEY_UP}, 2},
      {"up takes the nearest field at or left of the column", 6, {KEY_UP}, 4},
      {"up from the first row wraps to the end", 1, {KEY_UP}, 6},
      {"up then down returns to the same column", 2, {KEY_DOWN, KEY_DOWN, KEY_UP, KEY_UP}, 2},
      {"sticky column survives a row with a smaller column", 2, {KEY_DOWN, KEY_DOWN}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int k : c.keys) screen.push_key(k);
    screen.push_key(KEY_BACK);
    const int before = screen.key_underruns();
    EXPECT_EQ(form_run(&form, c.start), KEY_BACK);
    EXPECT_EQ(form.current_field, c.ends_on);
    EXPECT_EQ(form.last_key, KEY_BACK);
    EXPECT_EQ(screen.key_underruns(), before);
  }
}

// A form that a soft key of another runs keeps its own result: the outer form still
// ends on its own field and key, and the inner one on its own.
TEST_F(NavFixture, ANestedFormLeavesTheOuterFormsResultAlone) {
  static Field inner_fields[3] = {entry(1, 2), entry(1, 10), entry(1, 20)};
  static Form inner{.top = 8, .left = 10, .bottom = 12, .right = 60, .fields = inner_fields};
  form.key_handlers = key_handlers({{1, [](void*, char*, int key, Form*, int) {
                                      if (form_open(&inner) != 1) return key;
                                      form_run(&inner, 2);  // ends at once on Esc, on field 2
                                      form_close(&inner);
                                      return key;
                                    }}});
  keys_for_run({KEY_RIGHT, KEY_F1, KEY_BACK, -21});
  EXPECT_EQ(form_run(&form, 1), -21);
  EXPECT_EQ(form.current_field, 2);
  EXPECT_EQ(form.last_key, -21);
  EXPECT_EQ(inner.current_field, 2);
  EXPECT_EQ(inner.last_key, KEY_BACK);
}

TEST_F(NavFixture, ExitCodesEndTheRunWithTheInactiveFrame) {
  for (int key : {KEY_BACK, -39, -36, -35, -29, -20}) {
    SCOPED_TRACE(key);
    screen.push_key(key);
    EXPECT_EQ(form_run(&form, 0), key);
    win_refresh(form.window);
    EXPECT_EQ(static_cast<unsigned char>(screen.row(5)[0]), 0xDA);
  }
  // -30 (window help without a help file) and 0 are not exit codes: the form goes on
  screen.push_key(KEY_WINDOW_HELP);
  screen.push_key(0);
  screen.push_key(-21);
  EXPECT_EQ(form_run(&form, 0), -21);
  EXPECT_EQ(form.current_field, 1);
}

TEST_F(NavFixture, RunShowsTheCursorInTheFieldAndTheActiveFrame) {
  screen.push_key(KEY_BACK);
  form_run(&form, 5);
  // the refresh before the exit key was read: active frame, cursor on field 5 (row 2, col 30)
  const auto& snaps = screen.snapshots();
  // Stops the test here, since calling back() on an empty list is undefined.
  ASSERT_FALSE(snaps.empty());
  // A snapshot stores each screen row as 81 characters, 80 cells and one more, so 5 * 81 is the
  // start of row 5. The snapshot is needed because leaving the form draws the inactive frame
  // again.
  EXPECT_EQ(static_cast<unsigned char>(snaps.back()[5 * 81 + 0]), 0xC9);
  EXPECT_EQ(screen.cursor_row(), 5 + 2);
  EXPECT_EQ(screen.cursor_col(), 30);
}

TEST_F(NavFixture, HandlersMayChangeWhichFieldsAreFocusable) {
  // F1 hides field 8 (the last entry); End then lands on the new last one
  form.key_handlers = key_handlers({{1, [](void*, char*, int key, Form* f, int) {
                                      f->fields[8].flags = F_DISPLAY;
                                      return key;
                                    }},
                                    {2, [](void*, char*, int key, Form* f, int) {
                                      for (Field& x : f->fields) x.flags |= F_DISPLAY;
                                      return key;
                                    }}});
  keys_for_run({KEY_F1, KEY_END, KEY_BACK});
  EXPECT_EQ(form_run(&form, 1), KEY_BACK);
  EXPECT_EQ(form.current_field, 6);
  // with every field hidden the form still ends on an exit key, without reading forever
  keys_for_run({KEY_F2, KEY_ENTER, 'x', -35});
  EXPECT_EQ(form_run(&form, 1), -35);
  EXPECT_EQ(screen.key_underruns(), 0);
}

TEST(FormRun, AFormWithoutFocusableFieldsStillEndsOnItsExitKeys) {
  HeadlessScreen screen;
  Field fields[] = {{.flags = F_LABEL, .row = 1, .col = 1, .text = "Only a label"}};
  Form form{.top = 5, .left = 0, .bottom = 20, .right = 79, .fields = fields};
  ASSERT_EQ(form_open(&form), 1);
  // These letters reach no field; they are read and dropped until the exit key arrives.
  screen.push_keys("abc");
  screen.push_key(-36);
  EXPECT_EQ(form_run(&form, 0), -36);
  EXPECT_EQ(screen.key_underruns(), 0);
  // This test has no fixture to tidy up, so it closes the form while the screen still exists.
  form_close(&form);
}

}  // namespace

namespace {

// The maintenance main menu as its screen table gives it: the layer must carry such a
// screen unchanged.
char warning_line[34] = "*    *    W A R N I N G    *    *";
// Exactly 37 characters and a terminator, matching the field width of 37. The arrays are writable
// because Field::value takes a pointer to non-const data.
char authorization_line[38] = "- AUTHORIZED SERVICE PERSONNEL ONLY -";
// Shown as a one-cell number at column 21, directly behind the three letters of "COM" at column
// 18, so label and value read as one word.
std::uint8_t port_digit = 2;

// Ten of the eleven entries are labels or display-only; the last, index 10, is the one place for
// the cursor.
Field menu_fields[] = {
    {.flags = F_DISPLAY, .row = 2, .col = 22, .width = 33, .type = 'c', .attr = 0x04,
     .value = warning_line},
    {.flags = F_LABEL, .row = 4, .col = 18, .attr = 0x02,
     .text = "This program modifies critical data areas"},
    {.flags = F_LABEL, .row = 5, .col = 18, .attr = 0x02,
     .text = "within the radio's personality.  Improper"},
    {.flags = F_LABEL, .row = 6, .col = 18, .attr = 0x02,
     .text = "handling could result in an inoperative or"},
    {.flags = F_LABEL, .row = 7, .col = 18, .attr = 0x02,
     .text = "malfunctioning radio.  Use extreme care."},
    {.flags = F_DISPLAY, .row = 9, .col = 19, .width = 37, .type = 'c', .attr = 0x04,
     .value = authorization_line},
    {.flags = F_LABEL, .row = 11, .col = 18, .attr = 0x02,
     .text = "Please ensure the radio is connected to"},
    {.flags = F_LABEL, .row = 12, .col = 18, .attr = 0x06, .attr2 = 0x08, .text = "COM"},
    {.flags = F_DISPLAY, .row = 12, .col = 21, .width = 1, .type = 'b', .attr = 0x06,
     .attr2 = 0x08, .value = &port_digit},
    {.flags = F_LABEL, .row = 12, .col = 23, .attr = 0x02, .text = "before processing."},
    {.row = 12, .col = 41, .width = 1, .aux = 1, .type = 'c', .help_file = "maint2.hlp"},
};

// The form and its fields are globals and keep their state between runs, so a test that opens the
// form must also close it.
Form main_menu{.top = 5,
               .left = 0,
               .bottom = 20,
               .right = 79,
               .key_labels = key_labels({{1, "Reconf"}, {2, "Calib "}, {6, "Track "},
                                         {9, " Help "}, {10, " Back "}}),
               .fields = menu_fields,
               .help_file = "maint.hlp"};

TEST(MaintenanceMenu, ShowsItsTableAndParksTheCursorInItsOneEntry) {
  HeadlessScreen screen;
  ASSERT_EQ(form_open(&main_menu), 1);
  form_fill(&main_menu);
  form_draw(&main_menu);
  screen.push_keys("zz");  // typed into the entry, without effect
  screen.push_key(KEY_BACK);
  EXPECT_EQ(form_run(&main_menu, 0), KEY_BACK);
  EXPECT_EQ(main_menu.current_field, 10);
  const auto& shown = screen.snapshots().back();
  const auto line = [&](int r) { return shown.substr(static_cast<std::size_t>(r * 81), 80); };
  EXPECT_EQ(line(5 + 2).substr(22, 33), warning_line);
  EXPECT_EQ(line(5 + 12).substr(18, 23), "COM2 before processing.");
  EXPECT_EQ(line(23).substr(1, 6), "Reconf");
  EXPECT_EQ(line(23).substr(41, 6), "Track ");
  EXPECT_EQ(screen.attr(5 + 12, 18), 0x0E);
  EXPECT_EQ(screen.attr(5 + 2, 22), 0x04);
  EXPECT_EQ(screen.cursor_row(), 5 + 12);
  EXPECT_EQ(screen.cursor_col(), 41 + 1);  // after the typed 'z'
  form_close(&main_menu);
}

}  // namespace
