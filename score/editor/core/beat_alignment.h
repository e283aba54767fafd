// Alignment of voices that sound together: where two voices of a stave
// start a chord at the same point of a bar, the one that fell behind (it
// has missing rests, or a tuplet was rounded) is moved up to the other, so
// that a voice's missing time is not taken for a wrong rhythm. The bar
// table's timing (bar_table.h) and the bar timing check of the score
// renderer use it position by position through a bar.
#pragma once

// Per voice: the voice sounded (a note or a rest) at the previous position
// of the bar, or is still sounding there.
extern bool playedlasttime[4];

// Called at each position of a bar, before the position's lengths are
// added: at the start of a bar (all times 0) the memory of the previous
// position is cleared; every voice with a note here (noteLen above 0) is
// set to the latest time among the voices that sounded at the previous
// position and have a note here, or, when that is 0, to the latest time of
// all four voices; then the voices that sound here (a note or a rest), and
// the silent voices that are ahead of one that sounds, are remembered.
void equaliseBeatc(int times[4], const int noteLen[4], const int restLen[4]);
