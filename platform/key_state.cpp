// The key bitmap and the front-process flag (see key_state.h). Each 32-bit
// word holds the state of 32 codes: code c is bit c % 32 of word c / 32.
#include "platform/key_state.h"

#include <atomic>
#include <cstdint>

namespace keystate {
namespace {

std::atomic<std::uint32_t> g_keys[kKeyCodes / 32];
std::atomic<bool> g_front{true};

bool validCode(int code) { return code >= 0 && code < kKeyCodes; }

}  // namespace

void SetKeyDown(int code, bool down) {
  if (!validCode(code)) return;
  const std::uint32_t bit = 1u << (code % 32);
  if (down)
    g_keys[code / 32].fetch_or(bit, std::memory_order_relaxed);
  else
    g_keys[code / 32].fetch_and(~bit, std::memory_order_relaxed);
}

bool IsKeyDown(int code) {
  if (!validCode(code)) return false;
  return (g_keys[code / 32].load(std::memory_order_relaxed) >> (code % 32)) & 1u;
}

void ReleaseAllKeys() {
  for (auto& word : g_keys) word.store(0, std::memory_order_relaxed);
}

void SetFrontProcess(bool front) { g_front.store(front, std::memory_order_relaxed); }

bool IsFrontProcess() { return g_front.load(std::memory_order_relaxed); }

}  // namespace keystate
