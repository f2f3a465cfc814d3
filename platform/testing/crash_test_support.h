// What the crash tests share on every system.
#pragma once

// Recurses until the stack overflows.
inline volatile int g_depth_sink = 0;
inline volatile bool g_go_deeper = true;  // never false: the recursion ends only by overflowing
inline int recurse(int n) {
  volatile char frame[512];
  frame[0] = static_cast<char>(n);
  g_depth_sink = frame[0];
  return g_go_deeper ? recurse(n + 1) + frame[0] : n;
}
