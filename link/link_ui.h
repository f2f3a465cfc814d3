// How the link shows its messages: through the message box, attribute 0Eh. A test may
// install a hook that records them instead.
#pragma once

#include <cstdint>

#include "screen/message_box.h"

inline constexpr std::uint16_t LINK_MESSAGE_ATTR = 0x0E;

using LinkMessageHook = void (*)(const char* text, int mode, const char* second, void* context);

// nullptr restores the message box.
void link_set_message_hook(LinkMessageHook hook, void* context);
void link_message(const char* text, int mode, const char* second = nullptr);
