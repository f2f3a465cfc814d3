// Must not compile: the image layer does not link the serial link.
#include "image/layout.h"
#include "link/port.h"

int layering_probe() { return port_pending(0) + static_cast<int>(IMAGE_SIZE); }
