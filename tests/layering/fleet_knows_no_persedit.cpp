// Must not compile: progradio edits a fleet's records through exchange_edit, below both
// programs, and does not link persedit's own commands.
#include "progradio/sheet.h"
#include "persedit/commands.h"

int fleet_probe() { return COMMAND_DONE; }
