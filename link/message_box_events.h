// The link's messages in the message box, as the screen programs show them: attribute 0Eh,
// the link's own waiting form, the second line kept inside the frame.
#pragma once

#include <cstdint>
#include <string>

#include "link/link_events.h"

inline constexpr std::uint16_t LINK_MESSAGE_ATTR = 0x0E;

class MessageBoxEvents : public LinkEvents {
 public:
  void message(const char* text, int wait, const char* second) override;
};

// The second line as far as it fits below `text`: without a closing remark in brackets,
// then whole sentences while they fit (a hint that does not fit is left to the line mode
// and the result line), else cut at the frame.
std::string fit_box_second_line(const char* text, const std::string& second);
