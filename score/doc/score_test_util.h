// Helpers of the score document tests: filling channels from byte lists and
// building records of the record format.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "score/doc/score_channels.h"

using Bytes = std::vector<uint8_t>;

inline void emptyAllChannels() {
  for (int c = 0; c < kChannelSlots; ++c) {
    DisposeManHandle(c);
    manuscriptPtr[c] = 0;
  }
  NumPages = 0;
  CurrentPage = 0;
}

inline void setChannel(int c, const Bytes& bytes) {
  DisposeManHandle(c);
  manuscriptPtr[c] = 0;
  MoreManMem(c, static_cast<int>(bytes.size()) + 128);
  if (!bytes.empty()) std::memcpy(manuscriptArea[c], bytes.data(), bytes.size());
  manuscriptPtr[c] = static_cast<int32_t>(bytes.size());
}

inline Bytes channelBytes(int c) {
  if (!manuscriptArea[c]) return {};
  const uint8_t* p = reinterpret_cast<const uint8_t*>(manuscriptArea[c]);
  return Bytes(p, p + manuscriptPtr[c]);
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A misc record of type s with the payload, in the layout of version.
inline Bytes miscRecord(int s, const Bytes& payload, unsigned version) {
  Bytes r{static_cast<uint8_t>((s << 3) | 7)};
  const size_t L = payload.size();
  r.push_back(static_cast<uint8_t>(L & 0xFF));
  if (version >= 3) r.push_back(static_cast<uint8_t>(L >> 8));
  r.insert(r.end(), payload.begin(), payload.end());
  return r;
}

// A text-bearing misc record with a relative position (x, y bytes).
inline Bytes relativeText(int s, uint8_t x, uint8_t y, const std::u16string& text, unsigned version) {
  Bytes payload{x, y};
  for (char16_t c : text) {
    payload.push_back(static_cast<uint8_t>(c & 0xFF));
    if (version >= 3) payload.push_back(static_cast<uint8_t>(c >> 8));
  }
  return miscRecord(s, payload, version);
}
