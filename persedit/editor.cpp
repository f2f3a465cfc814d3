#include "persedit/editor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/text.h"
#include "persedit/editor_screens.h"
#include "exchange/values.h"
#include "screen/field.h"
#include "screen/form.h"
#include "screen/frame.h"
#include "screen/keyboard.h"
#include "screen/pc_keys.h"
#include "screen/window.h"
#include "screen/screen_backend.h"
#include "screen/stop_aware_keys.h"

namespace edit_screens {

// A window over the table takes the keys as they are: + and - typed, Enter and the page
// keys as the field editor has them, F1 to F10 as their defaults.
KeyMapChange& plain_keys(KeyMapChange& keys) {
  keys.function_key_defaults();
  for (const int entry : {key_map_entry(CH_ENTER), key_map_entry(SCAN_PGUP), key_map_entry(SCAN_PGDN),
                          KEYMAP_PLUS, KEYMAP_MINUS})
    keys.set(entry, KEY_MAP_DEFAULTS[static_cast<std::size_t>(entry)]);
  return keys;
}

// A text as a JSON string, as the JSON form writes one.
std::string quoted(std::string_view s) {
  std::string text = json_text(json_string(std::string(s)));
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// A reason of the reader as the message line says it: without the channel's place in the
// listing, which the screen shows already.
std::string reason_shown(const std::string& reason) {
  std::string r = reason;
  if (r.starts_with("channels[")) {
    if (const auto colon = r.find(": "); colon != std::string::npos) r = r.substr(colon + 2);
  }
  return visible_file_name(r);
}

// The value at a path of the JSON form ("radio_options.serial", "dtmf.phone_numbers[3]").
const JsonValue* value_at(const JsonValue* node, std::string_view path) {
  while (node != nullptr && !path.empty()) {
    const auto dot = path.find('.');
    std::string_view seg = path.substr(0, dot);
    path = dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
    const auto open = seg.find('[');
    node = node->find(seg.substr(0, open));
    while (node != nullptr && open != std::string_view::npos) {
      const auto close = seg.find(']', open);
      const auto n = whole_number(seg.substr(open + 1, close - open - 1));
      if (node->type != JsonValue::Type::array || !n || *n < 0 ||
          static_cast<std::size_t>(*n) >= node->items.size())
        return nullptr;
      node = &node->items[static_cast<std::size_t>(*n)];
      seg = seg.substr(close + 1);
      if (seg.empty()) break;
    }
  }
  return node;
}

const JsonValue* channel_entry(const EditSession& s, int mode, int channel) {
  const JsonValue* list = s.document().find("channels");
  if (list == nullptr) return nullptr;
  const bool standard = s.record().radio_type == RADIO_STANDARD;
  for (const JsonValue& entry : list->items) {
    const JsonValue* m = entry.find("mode");
    const JsonValue* c = entry.find("channel");
    if (c && c->text == std::to_string(channel) && (standard || (m && m->text == std::to_string(mode))))
      return &entry;
  }
  return nullptr;
}

// A value as a field shows it: text as it is, a number as written, true and false as Y and N.
std::string shown(const JsonValue* v) {
  if (v == nullptr) return {};
  switch (v->type) {
    case JsonValue::Type::boolean: return v->boolean ? "Y" : "N";
    case JsonValue::Type::number:
    case JsonValue::Type::string: return v->text;
    default: return {};
  }
}

// A squelch tone as the table shows it: Hz, or D and the code (I after an inverted one).
std::string tone_text(const JsonValue* tone) {
  const JsonValue* type = tone ? tone->find("type") : nullptr;
  if (type == nullptr) return {};
  if (type->text == "frequency") return shown(tone->find("hz"));
  if (type->text == "digital" || type->text == "inverted") {
    const auto code = whole_number(shown(tone->find("code"))).value_or(0);
    return text_printf("D%03lld%s", code, type->text == "inverted" ? "I" : "");
  }
  return {};
}

char tone_letter(const JsonValue* tone) {
  const JsonValue* type = tone ? tone->find("type") : nullptr;
  if (type == nullptr || type->text == "none") return 'N';
  if (type->text == "frequency") return 'F';
  return type->text == "inverted" ? 'I' : 'D';
}

std::string tone_value(const JsonValue* tone) {
  const char letter = tone_letter(tone);
  if (letter == 'F') return shown(tone->find("hz"));
  if (letter == 'D' || letter == 'I') return shown(tone->find("code"));
  return {};
}

const JsonValue* PathScreen::root() const {
  return &ed_.session.document();
}

std::string PathScreen::text_of(const Binding& b) const {
  return shown(value_at(root(), path_of(b)));
}

std::vector<std::string> PathScreen::assignments(const Binding& b, const std::string& text, std::string& problem) {
  const std::string path = path_of(b);
  switch (b.kind) {
    case Kind::text: return {path + "=" + quoted(text)};
    case Kind::yes_no:
      if (text != "Y" && text != "N") {
        problem = "Y or N";
        return {};
      }
      return {path + "=" + (text == "Y" ? "true" : "false")};
    case Kind::number: return {path + "=" + (text.empty() ? "0" : text)};
    default: return {};
  }
}

void PathScreen::say(const std::string& text, bool beeping) {
  if (message_index_ < 0) return;
  // Its end says what became of the file whose path begins it, however long the path.
  field_set_text(fields_[static_cast<std::size_t>(message_index_)],
                 keep_end(visible_file_name(text), TEXT_WIDTH).c_str());
  if (form_.window != nullptr) {
    form_write(form_.window, MESSAGE_ROW, 2, RED | BRIGHT,
               fields_[static_cast<std::size_t>(message_index_)].buffer.data(), TEXT_WIDTH);
    win_refresh(form_.window);
  }
  if (beeping) beep();
}

void PathScreen::fill() {
  filled_.assign(fields_.size(), std::string{});
  for (const Binding& b : bindings_) {
    Field& f = fields_[static_cast<std::size_t>(b.index)];
    const std::string t = text_of(b);
    field_set_text(f, t.c_str());
    filled_[static_cast<std::size_t>(b.index)] = f.buffer.data();
  }
  pending_type_[0] = pending_type_[1] = 0;
}

void PathScreen::draw_title() {
  title_draw(title_window, TITLE_MAKER, TITLE_PRODUCT, SCREEN_NAME, code_);
}

int PathScreen::check(char* text, int key, int index) {
  Binding* b = binding(index);
  if (b == nullptr || b->kind == Kind::shown) return 1;
  const std::string typed = text;
  if (typed == filled_[static_cast<std::size_t>(index)] && pending_type_[b->rx ? 1 : 0] == 0) return 1;
  if (key == static_cast<std::int8_t>(KEY_BACK)) {
    // Esc and F10 leave a value being typed as it was.
    field_set_text(fields_[static_cast<std::size_t>(index)], filled_[static_cast<std::size_t>(index)].c_str());
    return 1;
  }
  std::string problem;
  const std::vector<std::string> set = assignments(*b, typed, problem);
  if (!problem.empty()) {
    say(problem);
    return 0;
  }
  if (set.empty()) return 1;
  if (const std::string why = ed_.session.set(set); !why.empty()) {
    if (b->kind == Kind::tone_type) {
      // The new type needs a value of its own: it waits for the value's field.
      pending_type_[b->rx ? 1 : 0] = typed.empty() ? 'N' : typed[0];
      say("Now type the tone's value", false);
      return 1;
    }
    say(reason_shown(why));
    return 0;
  }
  fill();
  say("", false);
  form_draw(&form_);
  return 1;
}

// ---- saving and leaving ------------------------------------------------------------------

void Editor::show_reasons(const std::string& what, const Reasons& reasons) {
  std::vector<std::string> lines;
  lines.push_back(what);
  for (const std::string& r : reasons) lines.push_back("  " + reason_shown(r));
  constexpr std::size_t ROOM = 12;
  if (lines.size() > ROOM) {
    const std::size_t more = lines.size() - (ROOM - 1);
    lines.resize(ROOM - 1);
    lines.push_back(text_printf("  ... and %zu more (persedit check FILE lists them all)", more));
  }
  std::vector<std::string> cut;  // long lines go on in the next row
  for (const std::string& l : lines) {
    std::string rest = visible_file_name(l);
    do {
      cut.push_back(rest.substr(0, TEXT_WIDTH));
      rest = rest.size() > TEXT_WIDTH ? "    " + rest.substr(TEXT_WIDTH) : "";
    } while (!rest.empty() && cut.size() < ROOM + 1);
  }
  if (cut.size() > ROOM + 1) cut.resize(ROOM + 1);
  std::vector<Field> fields;
  for (std::size_t i = 0; i < cut.size(); ++i)
    fields.push_back(form_label(1 + static_cast<int>(i), 2, i == 0 ? RED | BRIGHT : YELLOW | BRIGHT, cut[i].c_str()));
  fields.push_back(Field{.flags = F_NO_TYPING, .row = 14, .col = 2, .width = 1, .type = 'C',
                         .text = "Press F10 or Esc to go back"});
  Form f{.top = 5, .left = 0, .bottom = 20, .right = 79,
         .key_labels = key_labels({{10, " Back "}}), .fields = fields};
  KeyMapChange keys;
  plain_keys(keys);
  beep();
  if (!form_open(&f)) return;
  form_draw(&f);
  while (!stopping() && form_run(&f, 0) != KEY_BACK) {
  }
  form_close(&f);
}

void Editor::save(PathScreen& from) {
  const CommandResult r = session.save();
  if (r.status == COMMAND_DONE) {
    std::string said = "Saved " + session.path();
    for (const std::string& n : r.notes) said += "; " + n;
    // What programs all the same but is worth a look, as persedit check says it.
    if (const Reasons warnings = program_warnings(session.record()); !warnings.empty()) {
      said += text_printf("; %zu warning%s (persedit check lists %s)", warnings.size(),
                          warnings.size() == 1 ? "" : "s", warnings.size() == 1 ? "it" : "them");
    }
    from.say(said, false);
    return;
  }
  const bool changed_on_disk = r.message.find("changed on disk") != std::string::npos;
  show_reasons(r.message, r.reasons);
  if (changed_on_disk && !stopping() && save_elsewhere(from)) return;
  from.say(r.message);
}

// The name of another file to save under, asked after the file was changed on disk.
bool Editor::save_elsewhere(PathScreen& from) {
  std::vector<Field> fields = {
      form_label(2, 3, GREEN, "The file was changed by another program since it was opened."),
      form_label(3, 3, GREEN, "Save under another name (a file that does not exist yet):"),
      Field{.flags = F_TRIM, .row = 5, .col = 3, .width = 70, .type = 'C', .attr = YELLOW,
            .attr2 = BRIGHT, .text = "The new file's name; F2 saves, F10 goes back without saving"},
  };
  Form f{.top = 5, .left = 0, .bottom = 20, .right = 79,
         .key_labels = key_labels({{2, " Save "}, {10, " Back "}}), .fields = fields};
  KeyMapChange keys;
  plain_keys(keys).set(KEYMAP_F2, CODE_SAVE);
  if (!form_open(&f)) return false;
  form_draw(&f);
  bool saved = false;
  for (;;) {
    const int key = form_run(&f, 2);
    if (stopping() || key != CODE_SAVE) break;
    const std::string name = fields[2].buffer.data();
    if (name.empty()) continue;
    const CommandResult r = session.save_as(name);
    if (r.status == COMMAND_DONE) {
      saved = true;
      break;
    }
    form_write(f.window, 8, 3, RED | BRIGHT, visible_file_name(r.message).substr(0, TEXT_WIDTH).c_str(), TEXT_WIDTH);
    beep();
  }
  form_close(&f);
  if (saved) from.say("Saved " + session.path() + "; the editor goes on with it", false);
  return saved;
}

bool Editor::may_leave(PathScreen& from) {
  if (stopping() || !session.unsaved()) return true;
  std::vector<Field> fields = {
      form_label(2, 4, RED | BRIGHT, "The changes are not saved."),
      form_label(5, 4, GREEN, "Save them and leave:    Press F1"),
      form_label(6, 4, GREEN, "Leave without saving:   Press F2"),
      form_label(7, 4, GREEN, "Return to the editor:   Press F10"),
      Field{.flags = F_NO_TYPING, .row = 7, .col = 38, .width = 1, .type = 'C'},
  };
  Form f{.top = 7, .left = 15, .bottom = 17, .right = 64,
         .key_labels = key_labels({{1, " Save "}, {2, "Leave "}, {10, " Back "}}), .fields = fields};
  KeyMapChange keys;
  plain_keys(keys).set(KEYMAP_F1, CODE_SAVE).set(KEYMAP_F2, CODE_LEAVE);
  int key = KEY_BACK;
  if (form_open(&f)) {
    form_draw(&f);
    key_discard_typeahead();  // only a key pressed while the question shows answers it
    key = form_run(&f, 4);
    form_close(&f);
  }
  keys.restore();
  // A stop, or input that has ended (no key can answer): leave, with the file as it was saved.
  if (stopping() || key_input_ended()) return true;
  if (key == CODE_LEAVE) return true;
  if (key == CODE_SAVE) {
    save(from);
    return !session.unsaved();
  }
  return false;
}

int Editor::run() {
  ScreenBackend* keyboard = screen_backend();
  if (keyboard == nullptr) return EDIT_EXIT_SCREEN;
  StopAwareKeysInstalled keys(keyboard, options.stop);
  if (!ui_start()) return EDIT_EXIT_SCREEN;
  if (options.on_screen_started != nullptr) options.on_screen_started();
  run_channel_table(*this);
  ui_stop();
  return 0;
}

}  // namespace edit_screens

int edit_run(EditSession& session, const EditorOptions& options) {
  edit_screens::Editor editor(session, options);
  return editor.run();
}
