// Must not compile: the simulator shares only the wire constants with the link, below both.
#include "sim/radio_core.h"
#include "link/port.h"

int sim_probe() { return PORT_RING_SIZE; }
