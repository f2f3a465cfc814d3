// The fields of one form, built for one run of a screen, with the fields the screen works
// on found by a name instead of their place in the table: a label added in front of them
// moves nothing. `Name` is an enumeration whose last enumerator is `count`.
//
//   enum class MenuField { port, count };
//   FieldTable<MenuField> table;
//   table.add(form_label(12, 18, GREEN, "COM"));
//   table.add(MenuField::port, {.flags = F_DISPLAY, .row = 12, .col = 21, ...});
//   form.fields = table.finish();   // every name given to exactly one field, or abort
//   table[MenuField::port].attr = 0;
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "screen/form.h"

template <class Name>
class FieldTable {
 public:
  static constexpr std::size_t NAMES = static_cast<std::size_t>(Name::count);

  FieldTable() { index_.fill(-1); }
  // The table's fields are the form's: it is neither copied nor moved.
  FieldTable(const FieldTable&) = delete;
  FieldTable& operator=(const FieldTable&) = delete;

  // Appends a field that the screen never looks up.
  void add(const Field& field) {
    check_open();
    fields_.push_back(field);
  }
  // Appends a field found later by `name`.
  void add(Name name, const Field& field) {
    check_open();
    const auto at = static_cast<std::size_t>(name);
    if (at >= NAMES || index_[at] >= 0) fail("a field name is given twice or is out of range");
    index_[at] = static_cast<int>(fields_.size());
    fields_.push_back(field);
  }

  // The finished table for Form::fields. Every name must have been given to one field: a
  // table built wrong is a fault of the program, stopped at the first run of its screen.
  std::span<Field> finish() {
    for (const int at : index_)
      if (at < 0) fail("a named field is missing from its table");
    finished_ = true;
    return fields_;
  }

  int index(Name name) const { return index_[static_cast<std::size_t>(name)]; }
  Field& operator[](Name name) { return fields_[static_cast<std::size_t>(index(name))]; }
  const Field& operator[](Name name) const { return fields_[static_cast<std::size_t>(index(name))]; }
  // The name of the field at `index`, or Name::count for a field without one.
  Name name_at(int index) const {
    for (std::size_t n = 0; n < NAMES; ++n)
      if (index_[n] == index) return static_cast<Name>(n);
    return Name::count;
  }
  std::size_t size() const { return fields_.size(); }

 private:
  void check_open() const {
    if (finished_) fail("a field is added to a finished table");
  }
  [[noreturn]] static void fail(const char* why) {
    std::fprintf(stderr, "form table: %s\n", why);
    std::abort();
  }

  std::vector<Field> fields_;
  std::array<int, NAMES> index_{};
  bool finished_ = false;
};
