// The link's messages in the message box, as the screen programs show them: attribute 0Eh
// and the link's own waiting form; the box keeps long texts inside its frame.
#pragma once

#include <cstdint>

#include "link/link_events.h"

inline constexpr std::uint16_t LINK_MESSAGE_ATTR = 0x0E;

class MessageBoxEvents : public LinkEvents {
 public:
  void message(const char* text, int wait, const char* second) override;
};
