/*
 * Asks the kernel about the stream's descriptor, after ruling out a null stream.
 */
#include "platform/terminal.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

bool is_terminal(std::FILE* stream) {
  return stream != nullptr && ::isatty(::fileno(stream)) != 0;
}

std::optional<int> terminal_columns(std::FILE* stream) {
  winsize ws {};
  // A terminal whose size was never set reports 0 columns.
  if (stream != nullptr && ::ioctl(::fileno(stream), TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0)
    return ws.ws_col;
  return std::nullopt;
}

void discard_terminal_input(std::FILE* stream) {
  // Bytes already read into the stream's own buffer stay there.
  if (is_terminal(stream)) ::tcflush(::fileno(stream), TCIFLUSH);
}
