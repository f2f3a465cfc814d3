// Must not compile: the programming steps ask through StepQuestions and do not link the
// screen.
#include "progradio/radio_steps.h"
#include "screen/keyboard.h"

int steps_probe() { return key_read(); }
