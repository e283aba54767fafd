// What the end-to-end runs that edit a score in the score window share: a
// channel's records in order, the drawn objects of a kind, where a drawn
// object or a note's head lies on the screen (the renderer's mapping of
// document units into the score window, then the toolbox's into global
// pixels), the pop-up menus the score window showed while a script ran,
// and quitting without saving.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/menu.h"
#include "platform/toolbox/script.h"
#include "platform/toolbox/window.h"
#include "runtime/windows.h"
#include "score/doc/record_fields.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"
#include "score/editor/drawn_records.h"
#include "score/editor/selection_redraw.h"
#include "score/render/drawn_objects.h"
#include "score/render/renderer_state.h"
#include "shell/shell.h"

using ScoreRecords = std::vector<std::vector<uint8_t>>;

// The records of a channel, in order.
inline ScoreRecords ChannelRecords(int channel) {
  ScoreRecords out;
  const char* bytes = manuscriptArea[channel];
  for (int32_t at = 0; bytes && at < manuscriptPtr[channel];) {
    const int32_t n = getnumbytesBounded(bytes + at, manuscriptPtr[channel] - at, CurrentScoreVersion);
    if (n <= 0) break;
    out.emplace_back(bytes + at, bytes + at + n);
    at += n;
  }
  return out;
}

inline int CountKind(const ScoreRecords& records, int kind) {
  return static_cast<int>(
      std::count_if(records.begin(), records.end(), [&](const auto& r) { return recordKind(r.data()) == kind; }));
}

// The drawn positions of channel's records of kind, in drawing order.
inline std::vector<int> DrawnOfKind(int channel, int kind) {
  std::vector<int> out;
  for (int n = 0; n < ndrawndata; ++n) {
    const uint8_t* r = drawn_records::recordAt(n);
    if (r && drawndata[n].channel == channel && recordKind(r) == kind && drawndata[n].x1 >= 0) out.push_back(n);
  }
  return out;
}

struct ScreenSpot {
  int h, v;  // global pixels
};

// A point of the page in document units (y growing downward, as the
// drawn-object index keeps it) as a global pixel of the score window.
inline ScreenSpot ScoreSpot(double x, double y) {
  setScoreWindowOrigin();
  const tb::Point local{static_cast<int16_t>(-CScoreRenderer::DocYToWindowY(-y)),
                        static_cast<int16_t>(CScoreRenderer::DocXToWindowX(x))};
  const tb::Point global = tb::LocalToGlobal(outputWin, local);
  return {global.h, global.v};
}

inline ScreenSpot DrawnMiddle(int n) {
  const DrawnEntry& e = drawndata[n];
  return ScoreSpot((e.x1 + e.x2) / 2.0, (e.y1 + e.y2) / 2.0);
}

// The head of the note drawn at n: its box's top part holds the head when
// the stem goes down, the bottom part when it goes up.
inline ScreenSpot DrawnHead(int n) {
  const DrawnEntry& e = drawndata[n];
  const uint8_t* r = drawn_records::recordAt(n);
  const bool stemDown = r && NoteRecord(r).stemDown();
  return ScoreSpot((e.x1 + e.x2) / 2.0, stemDown ? e.y2 - 4 : e.y1 + 4);
}

// The menus open at each turn of the event loop while a script runs: the
// pop-ups the score window showed, by menu id, with where they stood.
class OpenMenusSeen {
 public:
  OpenMenusSeen()
      : id_(tb::AddTurnObserver([this] {
          for (const tb::OpenMenuView& v : tb::GetOpenMenus())
            if (v.menu) seen_[tb::GetMenuID(v.menu)] = v.bounds;
        })) {}
  ~OpenMenusSeen() { tb::RemoveTurnObserver(id_); }
  OpenMenusSeen(const OpenMenusSeen&) = delete;
  OpenMenusSeen& operator=(const OpenMenusSeen&) = delete;
  bool Shown(int16_t menu) const { return seen_.count(menu) > 0; }
  tb::Rect Bounds(int16_t menu) const { return seen_.at(menu); }

 private:
  std::map<int16_t, tb::Rect> seen_;
  int id_;
};

// Quits the running shell, answering the save question "don't save", and
// shuts it down.
inline void QuitWithoutSaving() {
  tb::StartScript("answer-alert 3\nquit\n", "quit");
  ShellRunLoop();
  ShellShutDown();
}
