// Whether a personality can be programmed into a radio safely, and if not, why.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/personality.h"

// Every reason the record cannot be built into an image for the radio with this
// identification without losing or corrupting part of it, as short texts for the
// technician; empty when the record is fine.
std::vector<std::string> check_personality(const PersonalityRecord& record,
                                           std::string_view identification);
