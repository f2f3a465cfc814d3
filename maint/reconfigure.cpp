// Reconfiguration: a fresh readout, then the channel level screen as it is.
#include "maint/channel_screen.h"
#include "maint/context.h"
#include "maint/screens.h"
#include "screen/keyboard.h"

int reconfigure(MaintContext& context) {
  KeyMapChange keys;
  keys.function_key_defaults();
  context.model.calibration_mode = false;
  const Readout read = read_radio_session(context);
  if (read == Readout::unknown_band) {
    context.end_status = MAINT_EXIT_UNKNOWN_BAND;
  } else if (read == Readout::ok && !context.stop_requested()) {
    run_channel_screen(context, ChannelScreenOptions{});
  }
  draw_main_title("L2-B");
  return 1;
}
