// A radio's image (2048 bytes, as radioimage read saves it) imported as the personality
// that programs it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/personality.h"
#include "exchange/import.h"

// Whether the input is an image: it begins with the image mark and is 2048 bytes long, or
// is not text (an image cut short or run on, which import_image refuses).
bool looks_like_image(std::string_view bytes);

// The image's personality into `record`, which holds the base on entry: the fields the
// radio does not keep stay as the base has them (`has_base`) or are left empty. `notes`
// gets what the caller says once the file is written: the fields not in the radio, and
// the kinds of values chosen where the image keeps less than a record holds.
Reasons import_image(std::string_view bytes, PersonalityRecord& record, bool has_base,
                     std::vector<std::string>& notes);
