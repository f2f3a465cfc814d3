// A radio's memory read back into the personality that programs it: the record that the
// image builder turns into the same bytes again (the date of programming aside), so that a
// radio whose personality file is lost can be cloned into others. Values the image keeps
// less precisely than a record holds them (a Cct that only reaches the image as a tone
// level, options a layout does not keep, the channel numbering) are given a value that
// builds the same bytes, and the decoder says which kinds of values it had to choose.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/personality.h"
#include "image/layout.h"

struct ImagePersonality {
  PersonalityRecord record{};
  // Why the image is not a radio's memory the builder could have made (a wrong checksum,
  // counts out of range, a band letter that is not known); the record must not be used
  // when this is not empty.
  std::vector<std::string> refused;
  // Fields of a personality the radio does not keep: "serial", "radio text lines 1-8", ...
  std::vector<std::string> not_in_radio;
  // Kinds of values the image keeps less precisely than the record, for which a value that
  // builds the same bytes was chosen: "Cct", "channel numbering", ...; each kind once.
  std::vector<std::string> chosen;
  // Channel blocks that no record builds as they are (foreign or hand-changed images).
  std::vector<std::string> notes;
  bool ok() const { return refused.empty(); }
};

// Decodes the whole image. `identification` is the radio's answer to "G2" when the image
// was just read from it: it decides the layout and gives the software revision; without
// it the layout is taken from the header, and the software revision is not in the image.
ImagePersonality decode_personality(const RadioImage& image, std::string_view identification = {});

// The decoded personality completed from another one: every field the radio does not keep
// (the report-only texts, and in the Standard layout the options only the Scan/System
// layout carries) is taken from `base`, the rest from the image.
PersonalityRecord with_base(const ImagePersonality& decoded, const PersonalityRecord& base);

// What a caller tells the user once the personality is written, one line each: the fields
// not in the radio (taken from a base, or left empty), the kinds of values chosen, and
// what of the image does not rebuild as it is.
std::vector<std::string> decode_notes(const ImagePersonality& decoded, bool from_base);
