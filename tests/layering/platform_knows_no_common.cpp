// Must not compile: platform/ is the bottom layer; common is built on it, not it on common.
#include "platform/file_util.h"
#include "common/personality.h"

int layering_probe() { return static_cast<int>(PERSONALITY_SIZE) + FILE_LOCK_WAIT_MS; }
