// Calibration and Tracking Data are not built yet: their keys only beep.
#include "maint/screens.h"
#include "screen/keyboard.h"

int calibrate(MaintContext&) {
  beep();
  return 1;
}

int tracking_data(MaintContext&) {
  beep();
  return 1;
}
