// The frame around every screen: the five-row title block at the top (title_window) and
// the three-row function-key bar at the bottom (keybar_window).
#pragma once

#include "screen/form.h"

// The maker line and product title of every title block of the suite's screens.
inline constexpr const char* TITLE_MAKER = "Varnholt QX Mobile Communications";
inline constexpr const char* TITLE_PRODUCT = "RVX CNV RADIO PROGRAMMING (2.0)";

// Title block: maker line over the outer frame, product title centred, screen name on the
// left and screen code ending in column 74. Every text is printed literally. 1.
int title_draw(Window* window, const char* maker, const char* product, const char* screen_name,
               const char* screen_code);

// Key names F1 to F10 with the form's labels below them, and the help hint line.
void keybar_draw(Window* window, const KeyLabels& labels);
