// The maintenance program from start to end: settings, screen, the warning screen that is
// also the main menu, the activities behind its soft keys, and the exit status.
#pragma once

#include "maint/context.h"

// Runs the program on the screen (started and stopped here) and returns its exit status.
// The context holds the program directory and the stop flag; the settings file is read
// from the program directory.
int maint_run(MaintContext& context);
