// The link's messages in the message box, as the screen programs show them: in the
// attribute of every message and the link's own waiting form; the box keeps long texts
// inside its frame.
#pragma once

#include "link/link_events.h"

class MessageBoxEvents : public LinkEvents {
 public:
  void message(const char* text, int wait, const char* second) override;
};
