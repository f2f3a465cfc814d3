// Whether a terminal device is the user's own: the terminal the program runs in (its
// controlling terminal, /dev/tty) or the one its standard input, output or error is on.
// Taking such a terminal as the radio's port would set the user's terminal to 1200 bit/s,
// raw and without echo, and send the radio's commands onto it.
#pragma once

bool is_own_terminal(int fd);
