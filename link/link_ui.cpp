/*
 * Routes each link message to the installed hook, along with its context pointer, or to the
 * message box without one.
 */
#include "link/link_ui.h"

namespace {
LinkMessageHook g_hook = nullptr;
void* g_context = nullptr;
}  // namespace

void link_set_message_hook(LinkMessageHook hook, void* context) {
  g_hook = hook;
  g_context = context;
}

void link_message(const char* text, int mode, const char* second) {
  if (g_hook != nullptr) {
    g_hook(text, mode, second, g_context);
    return;
  }
  message_box(LINK_MESSAGE_ATTR, text, mode, second);
}
