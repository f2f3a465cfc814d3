// Must not compile: the link reports through events and does not link the screen.
#include "link/radio_session.h"
#include "screen/message_box.h"

int link_probe() { return message_box(0x0E, "probe", LINK_WAIT_KEY); }
