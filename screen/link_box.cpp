#include "screen/link_box.h"

#include "screen/message_box.h"

static_assert(LINK_WAIT_KEY == MSG_CONTINUE && LINK_STANDBY == MSG_STANDBY,
              "the link's waiting forms are the message box's modes");

void MessageBoxEvents::message(const char* text, int wait, const char* second) {
  message_box(MESSAGE_ATTR, text, wait, second);
}
