// Whether a personality can be programmed into a radio safely, and if not, why.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/personality.h"
#include "image/layout.h"

// Every reason the record cannot be built into an image for the radio with this
// identification without losing or corrupting part of it, as short texts for the
// technician; empty when the record is fine. With the radio's tracking block (read once the
// port is open) the levels interpolated from it are checked too.
std::vector<std::string> check_personality(const PersonalityRecord& record,
                                           std::string_view identification,
                                           std::optional<ConstBlock> tracking = std::nullopt);
