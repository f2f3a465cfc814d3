// bandletters text|markdown|roff: the band letters with their frequency ranges, from the
// band table, in the form the help, the README or a man page shows them.
#include <cstdio>
#include <cstring>

#include "common/band_letters.h"

int main(int argc, char** argv) {
  const char* form = argc == 2 ? argv[1] : "";
  BandLettersForm f;
  if (std::strcmp(form, "text") == 0) f = BandLettersForm::text;
  else if (std::strcmp(form, "markdown") == 0) f = BandLettersForm::markdown;
  else if (std::strcmp(form, "roff") == 0) f = BandLettersForm::roff;
  else {
    std::fputs("usage: bandletters text|markdown|roff\n", stderr);
    return 2;
  }
  std::fputs(band_letters(f).c_str(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
