// Must not compile: the screen library knows no link; the link's messages reach the message
// box through link_box, a library of its own.
#include "screen/message_box.h"
#include "link/link_events.h"

int screen_probe() { return LINK_WAIT_KEY + MSG_CONTINUE; }
