/*
 * Renders the band table as one string in the form the caller picks: aligned columns, a Markdown
 * table or a roff example block. Each form walks the table from band 0 to BAND_COUNT - 1, so a
 * change to the table reaches all three. Where a minus sign needs escaping, the range text passes
 * through a helper first.
 */
#include "common/band_letters.h"

#include <string_view>

#include "common/personality.h"
#include "common/text.h"

namespace {

// A range as the band table writes it ("136 - 160"), with roff's minus for a man page.
std::string range_of(const BandInfo& b, BandLettersForm form) {
  std::string out;
  for (const char c : std::string_view(b.range)) {
    if (c == '-' && form == BandLettersForm::roff) out += "\\-";
    else out += c;
  }
  return out;
}

}  // namespace

std::string band_letters(BandLettersForm form) {
  std::string out;
  switch (form) {
    case BandLettersForm::text: {
      constexpr int PER_LINE = 4;
      out = "Band letters (band, MHz):\n";
      for (int band = 0; band < BAND_COUNT; ++band) {
        const BandInfo& b = *band_info(band);
        // Four cells share a line. The second half of the test for last closes a short final line:
        // with six bands, band 5 ends the text though 5 % 4 is 1.
        const bool first = band % PER_LINE == 0;
        const bool last = band % PER_LINE == PER_LINE - 1 || band == BAND_COUNT - 1;
        std::string cell = text_printf("%c %s %s", b.letter, b.label, b.range);
        // The last cell stays unpadded, so no line ends in blanks.
        if (!last) cell.resize(18, ' ');
        out += (first ? "  " : "") + cell + (last ? "\n" : "");
      }
      break;
    }
    case BandLettersForm::markdown:
      // Blank lines around it, so that the table stands apart from the text that holds it.
      out = "\n| Letter | Band | MHz |\n|---|---|---|\n";
      for (int band = 0; band < BAND_COUNT; ++band) {
        const BandInfo& b = *band_info(band);
        out += text_printf("| %c | %s | %s |\n", b.letter, b.label, range_of(b, form).c_str());
      }
      out += "\n";
      break;
    case BandLettersForm::roff:
      out = ".EX\nLetter  Band  MHz\n";
      for (int band = 0; band < BAND_COUNT; ++band) {
        const BandInfo& b = *band_info(band);
        out += text_printf("%c       %-4s  %s\n", b.letter, b.label, range_of(b, form).c_str());
      }
      out += ".EE\n";
      break;
  }
  return out;
}
