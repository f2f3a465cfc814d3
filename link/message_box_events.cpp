/*
 * Passes the link's messages to the message box, shortening a second line to the room the box
 * reports for the given first text.
 */
#include "link/message_box_events.h"

#include "screen/message_box.h"

// message() hands its wait value to the box unconverted, so the two must agree.
static_assert(LINK_WAIT_KEY == MSG_CONTINUE && LINK_STANDBY == MSG_STANDBY,
              "the link's waiting forms are the message box's modes");

std::string fit_box_second_line(const char* text, const std::string& second) {
  const auto room = static_cast<std::size_t>(message_box_second_room(text));
  std::string fitted = second;
  // A closing remark in brackets goes first: "... program (pid 123)." keeps "... program."
  if (fitted.size() > room && fitted.size() >= 2 && fitted.compare(fitted.size() - 2, 2, ").") == 0)
    if (const auto open = fitted.rfind(" ("); open != std::string::npos)
      fitted = fitted.substr(0, open) + ".";
  // Drops whole sentences from the end: "A. B." becomes "A.", and each pass shortens the text.
  while (fitted.size() > room) {
    const auto end = fitted.rfind(". ", fitted.size() - 2);
    if (end == std::string::npos) break;
    fitted.resize(end + 1);
  }
  // A lone sentence still too long is cut mid-word.
  if (fitted.size() > room) fitted.resize(room);
  return fitted;
}

void MessageBoxEvents::message(const char* text, int wait, const char* second) {
  // A null second must not reach the std::string parameter below.
  if (second == nullptr) {
    message_box(LINK_MESSAGE_ATTR, text, wait, nullptr);
    return;
  }
  const std::string fitted = fit_box_second_line(text, second);
  message_box(LINK_MESSAGE_ATTR, text, wait, fitted.c_str());
}
