/*
 * Supplies the tuning points of a band and converts digital squelch codes to and from their stored
 * words. Codes are plain decimal integers with the digits of the written code, so 23 must not be
 * entered as 023, which C++ reads as octal 19. Both directions search the one constant table,
 * where each row names its inverse by code, and an inverted request is answered through that link.
 * Lookups that find nothing return an empty or zero result instead of failing.
 */
#include "image/tables.h"

#include "common/personality.h"

namespace {

// Code, stored word, equivalent codes and inverse code of every digital squelch code.
constexpr DigitalCode CODES[DIGITAL_CODE_COUNT] = {
    {23, 0x640E37, {340, 766}, 47},
    {25, 0x540F6B, {}, 176},
    {26, 0x340DD3, {566}, 237},
    {31, 0x4C0FC5, {374, 643}, 37},
    {32, 0x2C0D7D, {}, 51},
    {36, 0x3C0BE8, {137}, 57},
    {37, 0x7C0E99, {560, 627}, 31},
    {43, 0x620B6D, {355}, 222},
    {47, 0x720DF8, {375, 707}, 23},
    {51, 0x4A0A9F, {520, 771}, 32},
    {53, 0x6A0D56, {}, 452},
    {54, 0x1A097B, {405, 675}, 133},
    {56, 0x3A0EB2, {465, 656}, 331},
    {57, 0x7A0BC3, {172}, 36},
    {60, 0x060FB9, {116, 737}, 76},
    {65, 0x560C5D, {301}, 271},
    {66, 0x360EE5, {734}, 217},
    {67, 0x760B94, {516, 720}, 276},
    {71, 0x4E0CF3, {603, 717, 746}, 147},
    {72, 0x2E0E4B, {470, 701}, 245},
    {73, 0x6E0B3A, {640}, 224},
    {74, 0x1E0F17, {360, 721}, 142},
    {75, 0x5E0A66, {501, 624}, 123},
    {76, 0x3E0BDE, {203, 754}, 60},
    {104, 0x110DED, {226, 557}, 117},
    {107, 0x710F55, {365}, 125},
    {114, 0x190BD6, {327, 615}, 136},
    {115, 0x590EA7, {534, 674}, 152},
    {117, 0x79096E, {411, 756}, 104},
    {122, 0x250ADD, {535}, 225},
    {123, 0x650FAC, {632, 657}, 75},
    {125, 0x550EF0, {173}, 107},
    {127, 0x750939, {412, 441, 711}, 143},
    {130, 0x0D0B2F, {364, 641}, 131},
    {131, 0x4D0E5E, {572, 702}, 130},
    {132, 0x2D0CE6, {605, 634, 714}, 317},
    {133, 0x6D0997, {413, 620}, 54},
    {134, 0x1D0DBA, {273}, 223},
    {135, 0x5D08CB, {205, 610}, 213},
    {136, 0x3D0A73, {502, 712}, 114},
    {142, 0x230F87, {174, 270}, 74},
    {143, 0x630AF6, {333}, 127},
    {144, 0x130EDB, {466, 666}, 363},
    {145, 0x530BAA, {525}, 274},
    {147, 0x730C63, {303, 306, 761}, 71},
    {150, 0x0B0E75, {256, 703}, 307},
    {152, 0x2B09BC, {366, 415}, 115},
    {153, 0x6B0CCD, {606, 630}, 231},
    {155, 0x5B0D91, {233, 660}, 447},
    {156, 0x3B0F29, {517, 741}, 171},
    {157, 0x7B0A58, {322, 503}, 162},
    {161, 0x470B53, {345, 532}, 324},
    {162, 0x2709EB, {416}, 157},
    {163, 0x670C9A, {460, 607, 654}, 312},
    {164, 0x1708B7, {207, 732}, 227},
    {165, 0x570DC6, {354}, 236},
    {171, 0x4F0D68, {265, 426}, 156},
    {176, 0x3F0945, {244, 417}, 25},
    {212, 0x288EAD, {253}, 356},
    {213, 0x688BDC, {263, 736}, 135},
    {217, 0x788D49, {371, 453, 530}, 66},
    {222, 0x248EFA, {445, 457, 575}, 43},
    {223, 0x648B8B, {350, 475, 750}, 134},
    {224, 0x148FA6, {313, 506, 574}, 73},
    {225, 0x548AD7, {536}, 122},
    {227, 0x748D1E, {261, 567}, 164},
    {231, 0x4C8A79, {504, 631, 636, 745}, 153},
    {234, 0x1C899D, {423, 563, 621, 713}, 315},
    {235, 0x5C8CEC, {611, 671, 723}, 262},
    {236, 0x3C8E54, {251, 704, 742}, 165},
    {237, 0x7C8B25, {464, 642, 772}, 26},
    {243, 0x628ED1, {267, 342}, 351},
    {245, 0x528F8D, {370, 554}, 72},
    {246, 0x328D35, {542, 653}, 523},
    {252, 0x2A8D9B, {661}, 462},
    {254, 0x1A8CC7, {314, 612, 706}, 346},
    {255, 0x5A89B6, {425}, 446},
    {262, 0x268DCC, {316, 431, 730}, 235},
    {266, 0x368B59, {655}, 454},
    {271, 0x4E894F, {427, 510, 762}, 65},
    {274, 0x1E8AAB, {652}, 145},
    {276, 0x3E8D62, {326, 432}, 67},
    {307, 0x718AE9, {362, 565}, 150},
    {311, 0x498D8E, {330, 456, 561}, 344},
    {312, 0x298F36, {515, 663, 743}, 163},
    {315, 0x598B1B, {321, 673}, 234},
    {317, 0x798CD2, {546, 614, 751}, 132},
    {324, 0x158E3D, {343, 570}, 161},
    {325, 0x558B4C, {550, 626}, 526},
    {331, 0x4D8BE2, {372, 507}, 56},
    {332, 0x2D8959, {433, 552}, 455},
    {344, 0x138B67, {471, 664, 715}, 311},
    {346, 0x338CAE, {616, 635, 724}, 254},
    {351, 0x4B8EB8, {353, 435}, 243},
    {356, 0x3B8A95, {521}, 212},
    {363, 0x678926, {436, 443, 444, 662}, 144},
    {446, 0x324A57, {467, 511, 672}, 255},
    {447, 0x724F26, {473, 474, 731, 744}, 155},
    {452, 0x2A4AF9, {524, 765}, 53},
    {454, 0x1A4BA5, {513, 545, 564}, 266},
    {455, 0x5A4ED4, {533, 551}, 332},
    {462, 0x264A4E, {472, 623, 725}, 252},
    {523, 0x654D72, {647, 726}, 246},
    {526, 0x354E96, {562, 645}, 325},
};

}  // namespace

// An unknown band gives the default parameters. The transmit frequency matters only on 800 MHz,
// where it chooses between two sets of transmit points.
BandParams band_params(int band, double tx_mhz) {
  BandParams p;
  const BandInfo* info = band_info(band);
  if (info == nullptr) return p;
  p.b = info->synth_mhz;
  p.if_offset = info->if_offset_mhz;
  p.letter = info->letter;
  if (band == BAND_800) {
    p.rx_low = 849.9875;
    p.rx_medium = 860.0;
    p.rx_high = 870.0;
    if (tx_mhz < TALKAROUND_POINTS_FROM_MHZ) {
      p.tx_low = 805.9875;
      p.tx_medium = 815.5;
      p.tx_high = 825.0;
    } else {
      // From the talkaround limit up, the radio transmits in its receive range, so these equal the
      // receive points above.
      p.tx_low = 849.9875;
      p.tx_medium = 860.0;
      p.tx_high = 870.0;
    }
  } else {
    // The other bands use one set of points for both directions, with the synthesizer base
    // frequency as the low point.
    p.rx_low = p.tx_low = info->synth_mhz;
    p.rx_medium = p.tx_medium = info->medium_mhz;
    p.rx_high = p.tx_high = info->high_mhz;
  }
  return p;
}

// Gives the lowest band number with this letter, or nothing when no band has it. The match is
// exact, so case counts.
std::optional<int> band_for_letter(char letter) {
  for (int band = 0; band < BAND_COUNT; ++band) {
    if (band_info(band)->letter == letter) return band;
  }
  return std::nullopt;
}

// The span refers to the constant table itself, which lasts for the whole program, so callers may
// keep it.
std::span<const DigitalCode, DIGITAL_CODE_COUNT> digital_codes() {
  return std::span<const DigitalCode, DIGITAL_CODE_COUNT>(CODES);
}

namespace {
// Matches main codes only, so an equivalent such as 340 gives null here. The pointer leads into
// the table and is not owned by the caller.
const DigitalCode* row_of_code(int code) {
  for (const DigitalCode& row : CODES) {
    if (row.code == code) return &row;
  }
  return nullptr;
}
}  // namespace

// Code 340 has no row of its own but is listed under 23, so it gives 0x640E37. Inverted, it goes
// on to row 47 and gives 0x720DF8. A result of 0 means no word.
std::uint32_t word_for_code(int code, bool inverted) {
  if (code <= 0) return 0;
  const DigitalCode* row = row_of_code(code);
  if (row == nullptr) {
    // Equivalents are searched only after the main codes, so a code with its own row keeps that
    // row's word.
    for (const DigitalCode& candidate : CODES) {
      for (const std::uint16_t e : candidate.equivalents) {
        // Unused places in a row's list of equivalents hold 0 and match no code.
        if (e != 0 && e == code) {
          row = &candidate;
          break;
        }
      }
      // The break above leaves only the inner loop. This one ends the search, so the first row
      // listing the code is used.
      if (row != nullptr) break;
    }
  }
  if (row == nullptr) return 0;
  // The inverse is looked up as a main code, so every inverse in the table needs a row of its own.
  // Without one the result would be 0.
  if (inverted) row = row_of_code(row->inverse);
  return row != nullptr ? row->word : 0;
}

// Goes back from a stored word to a main code, so a word made from 340 reads as 23. With
// `inverted` the row's inverse is returned: 0x720DF8 belongs to 47 and gives 23, which undoes an
// inverted word_for_code of 23. An unknown word gives 0, which is no code in the table.
int code_for_word(std::uint32_t word, bool inverted) {
  for (const DigitalCode& row : CODES) {
    if (row.word == word) return inverted ? row.inverse : row.code;
  }
  return 0;
}
