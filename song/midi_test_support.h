// Shared by the MIDI file and tracker tests: an engine fixture whose wave
// view stand-in adds time to the song as the real one does, so that tracks
// grow while notes arrive, and a writer of small Standard MIDI Files.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/alerts.h"
#include "runtime/errors.h"
#include "runtime/paths.h"
#include "runtime/text.h"
#include "song/engine_test_fixture.h"
#include "song/midi_tracker.h"
#include "song/time_edits.h"
#include "song/waveview_calls_null.h"

// Runs a shell command (the readers and players outside the program that
// check its files); what it wrote to its standard output.
inline std::string commandOutput(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

// A wave view that pastes blank time by adding it to the song directly.
struct TimeAddingWaveview : NullWaveviewCalls {
  int pasteTimeFromClipboard(float time, int, float duration, bool) override {
    return addTimeToSong(time, duration, false);
  }
  int pasteWavesFromClipboard(uint32_t, int, uint32_t) override { return 1; }
};

class MIDISongTest : public ::EngineTest {
 protected:
  void SetUp() override {
    ::EngineTest::SetUp();
    folder = useFreshDataFolder("midi");
    Waveview_InstallCalls(&waveview);
    initialiseMIDILiveInput();
    Alert_ClearHistory();
  }
  void TearDown() override {
    deinitialiseMIDILiveInput();
    Waveview_InstallCalls(nullptr);
    ::EngineTest::TearDown();
  }

  // The colon path of a file in the test's folder.
  std::u16string path(const std::string& leaf) {
    char16_t out[kPathMax];
    Filename_PosixToSemiPosix((folder + "/" + leaf).c_str(), out, kPathMax);
    return out;
  }
  std::u16string write(const std::string& leaf, const std::vector<uint8_t>& bytes) {
    std::ofstream(folder + "/" + leaf, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path(leaf);
  }
  std::vector<uint8_t> read(const std::string& leaf) {
    std::ifstream in(folder + "/" + leaf, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }

  // The message numbers of the alerts shown so far, by their texts.
  static std::vector<int> messages(std::initializer_list<int> known) {
    std::vector<int> out;
    for (const AlertRecord& a : Alert_History()) {
      int found = -1;
      for (int id : known) {
        char16_t text[512];
        UniLoadString(hInst, id, text, 512);
        if (a.params[0] == std::u16string(text)) found = id;
      }
      out.push_back(found);
    }
    return out;
  }

  std::string folder;
  TimeAddingWaveview waveview;
};

// Builds a Standard MIDI File.
struct SMF {
  std::vector<uint8_t> bytes;

  static void be(std::vector<uint8_t>& out, uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  static void varLen(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t groups[5];
    int n = 0;
    do {
      groups[n++] = v & 0x7F;
      v >>= 7;
    } while (v);
    for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(groups[i] | (i ? 0x80 : 0)));
  }
  SMF(uint16_t format, uint16_t tracks, uint16_t division) {
    bytes = {'M', 'T', 'h', 'd'};
    be(bytes, 6, 4);
    be(bytes, format, 2);
    be(bytes, tracks, 2);
    be(bytes, division, 2);
  }
  // A chunk with the given events (already encoded).
  SMF& chunk(const std::vector<uint8_t>& events, const char* id = "MTrk") {
    bytes.insert(bytes.end(), id, id + 4);
    be(bytes, static_cast<uint32_t>(events.size()), 4);
    bytes.insert(bytes.end(), events.begin(), events.end());
    return *this;
  }
};

// Encoded events of one track.
struct Events {
  std::vector<uint8_t> b;
  Events& raw(std::initializer_list<uint8_t> bytes) {
    b.insert(b.end(), bytes);
    return *this;
  }
  Events& delta(uint32_t ticks) {
    SMF::varLen(b, ticks);
    return *this;
  }
  Events& on(uint32_t d, uint8_t key, uint8_t velocity = 100, uint8_t channel = 0) {
    return delta(d).raw({static_cast<uint8_t>(0x90 | channel), key, velocity});
  }
  Events& off(uint32_t d, uint8_t key, uint8_t channel = 0) {
    return delta(d).raw({static_cast<uint8_t>(0x80 | channel), key, 0});
  }
  Events& tempo(uint32_t d, uint32_t micros) {
    return delta(d).raw({0xFF, 0x51, 0x03, static_cast<uint8_t>(micros >> 16), static_cast<uint8_t>(micros >> 8),
                         static_cast<uint8_t>(micros)});
  }
  Events& timeSignature(uint32_t d, uint8_t numerator, uint8_t power) {
    return delta(d).raw({0xFF, 0x58, 0x04, numerator, power, 24, 8});
  }
  Events& program(uint32_t d, uint8_t p) { return delta(d).raw({0xC0, p}); }
  Events& end() { return raw({0x00, 0xFF, 0x2F, 0x00}); }
};

// A track of notes given by their ticks and keys, its events in time order
// (a note's end before another's start at the same tick), with a program
// change first when `program` is given.
struct TrackNote {
  uint32_t on, off;
  uint8_t key;
};
inline Events noteTrack(const std::vector<TrackNote>& notes, int program = -1) {
  Events e;
  if (program >= 0) e.program(0, static_cast<uint8_t>(program));
  struct Ev {
    uint32_t tick;
    bool on;
    uint8_t key;
  };
  std::vector<Ev> evs;
  for (const TrackNote& n : notes) {
    evs.push_back({n.on, true, n.key});
    evs.push_back({n.off, false, n.key});
  }
  std::stable_sort(evs.begin(), evs.end(),
                   [](const Ev& a, const Ev& b) { return a.tick != b.tick ? a.tick < b.tick : !a.on && b.on; });
  uint32_t last = 0;
  for (const Ev& ev : evs) {
    if (ev.on)
      e.on(ev.tick - last, ev.key);
    else
      e.off(ev.tick - last, ev.key);
    last = ev.tick;
  }
  return e.end();
}
