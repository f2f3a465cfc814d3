// persedit's full-screen editor: a personality file's channels as a table, each channel's
// own form, the radio's options and its signalling, on the forms of the suite's screens.
// Every value is checked as `persedit set` checks it when its field is left, and F2
// saves as persedit saves every file (EditSession).
#pragma once

#include <atomic>

#include "persedit/edit_session.h"

// Exit status when the screen cannot be used (no terminal, TERM=dumb, ...).
inline constexpr int EDIT_EXIT_SCREEN = 3;

struct EditorOptions {
  // Set by a stop signal: every wait for a key then ends, the screens back out without a
  // question and nothing more is written.
  const std::atomic<bool>* stop = nullptr;
  // Called once the screen is up (the program takes its stop signals from there on).
  void (*on_screen_started)() = nullptr;
};

// Runs the editor on `session` until the user leaves it; 0, or EDIT_EXIT_SCREEN when the
// screen could not be started (nothing was shown then).
int edit_run(EditSession& session, const EditorOptions& options);

// The text of one channel's row in the table: number, name, receive and transmit MHz,
// tones, Cct and the options as letters (blank after the number for a channel not in use).
std::string channel_row_text(const EditSession& session, int mode, int channel);
