// The sample personalities shipped in examples/, each described in samples.cpp.
#pragma once

#include <span>
#include <string_view>

#include "common/personality.h"

struct Sample {
  std::string_view name;         // file name without ".per"
  std::string_view description;  // one line for --list
  PersonalityRecord (*build)();
};

std::span<const Sample> samples();

// The sample called `name`, or nullptr.
const Sample* find_sample(std::string_view name);
