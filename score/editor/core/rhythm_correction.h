// Rhythm correction of a bar. A bar whose voices do not add up to its time
// signature is often one in which some notes should have been a triplet.
// After score generation has written a page, and while AdvancedCorrection
// is on, it hands each bar of each stave to correctRhythm: the bar is read
// into its bar table (bar_table.h), its beams joined and its voices
// assigned (voices_in_bar.h), and a bounded search tries sets of triplets
// on its notes, keeping the candidate whose voices come closest to the bar
// length at the least cost. The best is written back only when every voice
// then exactly fills the bar. Score generation also asks the wrapper form
// of makenewRhythm for the best voice times a bar can reach, without
// changing it, when it estimates a page's time signature.
//
// The search keeps its state in the globals below: main thread only, one
// bar at a time.
#pragma once

#include "score/editor/core/bar_table.h"

// The bar being corrected: beats (-1 for none), beat unit as a value code,
// and the bar length in beat units (-1 without a time signature).
extern int Gtsigtop, Gtsigbot;
extern int Gbarbeats;
// The best candidate: its table, counts and positions, its voice times, its
// cost (the sum of the costs of its triplets) and its tie-break value
// (higher is better).
extern BarTableRow* Gbestnri;
extern int* Gbestnnri;
extern int Gbesttotnri;
extern int Gbestvoice[4];
extern int Gbestscore;
extern int Gbestnsinglevoicenotes;
// Search calls made for the current bar.
extern int nMNRCalls;

// True for the time signatures 2/4, 3/4, 4/4, 2/2, 3/2 and 4/2 of the bar
// being corrected.
bool allowedTsig();

// Corrects the bar held in bytes from to to of data and returns its new
// end offset. data is a copy of one bar with room for what the writing back
// inserts: at least to + (to - from) + 512 bytes, as score generation's bar
// buffer has. object is the number of the bar's first record in readScan's
// object table; stave the stave's channel. A bar that cannot be read into
// a table is returned unchanged.
int correctRhythm(char* data, int from, int to, int object, int tsigtop, int tsigbot, int stave);
// On a bar table already read: the same preparation and search, giving the
// best candidate's voice times and tie-break value; the table keeps the
// voice assignment of the preparation. Returns true.
bool makenewRhythm(BarTableRow table[], int counts[], int positions, int tsigtop, int tsigbot, int times[4],
                   int* tieBreak, int stave);
// One node of the search: the table with the triplets so far at that cost;
// triplets are tried from fromPosition, fromEntry on.
void makenewRhythm(BarTableRow table[], int counts[], int positions, int cost, int fromPosition, int fromEntry,
                   int depth, int stave);

// Whether a triplet can start at the entry: its cost (-1, 0 or 1), its long
// mark (quarter notes or longer, or not beamed), its count, the length of
// one note in units of 8 beat units, its real length (TupletDuration) and
// its last position. In a search, triplets inside other tuplets are
// refused, and a fingering taken for the triplet's number is not written
// back.
bool canFitTuplet(BarTableRow table[], int counts[], int positions, int position, int entry, int* cost, bool* longMark,
                  unsigned char& count, unsigned& unitLength, unsigned& total, unsigned& lastPosition, bool search);
// Stores a triplet into an entry's tuplet fields.
void addEasyTuplet(noterestidTuplet* tuplet, unsigned char count, unsigned unitLength, unsigned total,
                   unsigned lastPosition, bool bracket);
// True when another entry of the same voice, at this position or before,
// starts a tuplet that reaches this position.
bool tupletExistsAt(BarTableRow table[], int counts[], int positions, unsigned position, unsigned entry);
// Drops the tuplets that no longer fit as triplets, and long ones while
// fewer than limit tuplets are in the bar.
void validateTuplets(BarTableRow table[], int counts[], int positions, int limit);

// Shape tests: further proposals of the same kind (a replacement and its
// cost) that no search node makes yet.
// A beamed note whose value is odd in its group: the nearest value within 3
// in the group (5 for a note alone); cost 2 beamed, 4 not.
bool oddBeam(BarTableRow table[], int counts[], int positions, int position, int entry, int* value, int* cost);
// A note whose stem fits no other stem of the bar.
bool solitaryNote(BarTableRow table[], int counts[], int positions, int position, int entry, int* cost);
// A note followed by one of half its length or less: a dotted note and a
// short one written as two plain notes.
bool dotandaThirdA(BarTableRow table[], int counts[], int positions, int position, int entry, int* cost);
// A note after a dotted note, or a beamed note beside shorter ones, that
// should be shorter: the value code proposed.
bool dotandaThirdB(BarTableRow table[], int counts[], int positions, int position, int entry, int* cost, int* value);
