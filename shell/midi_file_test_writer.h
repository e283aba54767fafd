// The pieces of a small Standard MIDI File that the end-to-end tests write
// for the program to open: big-endian numbers and track chunks.
#pragma once

#include <cstdint>
#include <vector>

// Appends v as n big-endian bytes.
inline void SmfPut(std::vector<uint8_t>& b, uint32_t v, int n) {
  for (int i = n - 1; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Appends a track chunk holding events.
inline void SmfChunk(std::vector<uint8_t>& file, const std::vector<uint8_t>& events) {
  file.insert(file.end(), {'M', 'T', 'r', 'k'});
  SmfPut(file, static_cast<uint32_t>(events.size()), 4);
  file.insert(file.end(), events.begin(), events.end());
}
