// The band letters with their frequency ranges, as the help and the documents show them,
// made from the band table (common/personality.h) so that no copy of it drifts.
#pragma once

#include <string>

enum class BandLettersForm {
  text,      // a few lines of columns, for --help
  markdown,  // a table, for the README
  roff,      // an example block, for the man pages
};

std::string band_letters(BandLettersForm form);
