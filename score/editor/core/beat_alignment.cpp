// Alignment of voices that sound together; see beat_alignment.h.
#include "score/editor/core/beat_alignment.h"

#include <algorithm>

bool playedlasttime[4] = {};

void equaliseBeatc(int times[4], const int noteLen[4], const int restLen[4]) {
  if (times[0] == 0 && times[1] == 0 && times[2] == 0 && times[3] == 0) std::fill_n(playedlasttime, 4, false);
  int latest = 0;
  for (int v = 0; v < 4; ++v)
    if (playedlasttime[v] && noteLen[v] > 0) latest = std::max(latest, times[v]);
  if (latest == 0) latest = *std::max_element(times, times + 4);
  for (int v = 0; v < 4; ++v)
    if (noteLen[v] > 0) times[v] = latest;

  bool sounds[4];
  int slowestSounding = -1;
  for (int v = 0; v < 4; ++v) {
    sounds[v] = noteLen[v] > 0 || restLen[v] > 0;
    if (sounds[v] && (slowestSounding < 0 || times[v] < slowestSounding)) slowestSounding = times[v];
  }
  // A silent voice ahead of a voice that sounds here is still holding a
  // longer note or rest: it counts as sounding.
  for (int v = 0; v < 4; ++v) playedlasttime[v] = sounds[v] || (slowestSounding >= 0 && times[v] > slowestSounding);
}
