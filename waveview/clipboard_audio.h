// clipboard_audio.h - the audio of the time clipboard: a copied range of the
// current track's work wave goes into the temporary "_TQ.fw" of this running
// copy's temporary folder and, as a complete RIFF WAVE whose sizes match the
// range, onto the pasteboard in its wave flavour; a paste writes that audio,
// or silence, into the current track's work wave at a sample block and moves
// the rest of the wave behind it (through the scratch file "TQ.tw"). The
// percussion sections under copied notes are kept with their samples and
// mixed back into the track's percussion wave when pasted.
//
// "_TQ.fw" (little-endian): u32 sample blocks of the range, u16 channels,
// u32 samples per second, u16 bits per sample, u32 byte count, then the
// range's sample bytes as the work wave holds them. A paste compares that
// format with the track's work wave and refuses another one (message 4060)
// before anything is changed. Nothing is read back from the pasteboard.
//
// The time clipboard and the song's time edits call these on the interface
// thread with TQNotesGroupsNoiseMutex held where they change notes.
#pragma once

#include <cstdint>
#include <string>

#include "song/song_model.h"

constexpr short kMsgClipboardAudioFormat = 4060;  // the copied audio's format differs from the track's

// The audio of blockCount blocks from firstBlock into "_TQ.fw" and onto the
// pasteboard. True at once for a track without a work wave of its own;
// false when the wave cannot be read or "_TQ.fw" not written, and then the
// pasteboard and "_TQ.fw" are left as they were.
bool copyWavesToClipboard(uint32_t firstBlock, uint32_t blockCount);

// Writes the audio of "_TQ.fw" (blankBlocks 0) or blankBlocks blocks of
// silence into the current track's work wave at atBlock, in place of
// replaceBlocks blocks. True without change for a track that has no work
// wave of its own or an atBlock past its end; false, with nothing changed,
// when the copied audio's format differs (message 4060) or a file cannot
// be read or written.
bool pasteWavesFromClipboard(uint32_t atBlock, uint32_t replaceBlocks, uint32_t blankBlocks);

// This running copy's temporary files of the time clipboard.
std::u16string TQClipboardWavePath();   // "_TQ.fw"
std::u16string TQClipboardTailPath();   // "TQ.tw"

// ---- Percussion sections ----
//
// Percussion sections go with copied notes: each is kept with its samples
// of the track's percussion wave, band-passed to the section's band, in one
// of two sets: the clipboard set, or (forDrag) the set of sections moved by
// a drag. Times in a set are relative to an origin (the first selected
// note's start, or the section's own start). A paste mixes the samples back
// into the current track's percussion wave and adds the sections to the
// track.
constexpr uint32_t kTQMaxSkeletonsInClipboard = 1024;
constexpr uint32_t kTQMaxSkeletonsInDragClipboard = 1024;

extern TQSkeletonSection g_TQSkeletonSectionClipboard[kTQMaxSkeletonsInClipboard];
extern float* g_TQSkeletonClipboard[kTQMaxSkeletonsInClipboard];  // malloc'ed samples, one array per section
extern uint32_t g_TQSkeletonClipboardLength[kTQMaxSkeletonsInClipboard];  // samples of each array
extern uint32_t g_TQnSkeletonsInClipboard;
extern TQSkeletonSection g_TQSkeletonSectionDragClipboard[kTQMaxSkeletonsInDragClipboard];
extern float* g_TQSkeletonDragClipboard[kTQMaxSkeletonsInDragClipboard];
extern uint32_t g_TQSkeletonDragClipboardLength[kTQMaxSkeletonsInDragClipboard];
extern uint32_t g_TQnSkeletonsInDragClipboard;
// The span of the notes whose sections the drag set holds (seconds; -1
// before the first copy): a paste stretches the sections' places with the
// notes' new length.
extern float g_TQSkeletonSectionsDragFirstNoteStart;
extern float g_TQSkeletonSectionsDragLastNoteEnd;

// Where copySkeletonSectionsToClipboard takes the sections: into the
// clipboard's set, into the drag's set, or nowhere (only looked for).
enum class SkeletonCopy : uint8_t { kClipboard, kDrag, kTestOnly };
// In percussion editing, the percussion selection rectangle becomes the one
// section of the set. Otherwise the sections of the track whose instrument
// is that of a selected percussion note and which overlap a selected note,
// each cut to the selected notes' span, are taken into the set (the set is
// emptied first) or only looked for. True when all were taken; with
// kTestOnly, true when one was found.
bool copySkeletonSectionsToClipboard(SkeletonCopy to);
// Adds one section with its band-passed samples; origin < 0 takes the
// section's start. False for a full set, a negative time or frequency, a
// percussion wave that does not open or a section shorter than one sample
// block.
bool addSkeletonSectionToClipboard(const TQSkeletonSection& section, float origin, bool forDrag);
void clearSkeletonClipboard(bool forDrag);
bool skeletonsInClipboard(bool forDrag);
// Whether selected percussion notes carry sections; the set is untouched.
bool skeletonsAttachedToSelectedNotes();
// Mixes the set's samples into the current track's percussion wave at
// atTime (growing the wave when needed) and adds the sections to the track.
// False when a section is shorter than one sample block; a percussion wave
// that does not open skips the section.
bool pasteSkeletonsFromClipboard(float atTime, float duration, bool forDrag);

// ---- Frequency-table blocks ----
//
// Blocks of the current track's frequency tables go through temporaries of
// their own: "_TQ.ft" holds a u32 block count and the records back to back
// (the track's "ft" record layout), "_TQ.fi" one u32 offset into "_TQ.ft"
// per block; "_TQ.ft+" and "_TQ.fi+" hold the high-resolution records the
// same way. The copy and paste of time do not call these.
std::u16string TQClipboardFTPath(bool hires);       // "_TQ.ft" / "_TQ.ft+"
std::u16string TQClipboardFTIndexPath(bool hires);  // "_TQ.fi" / "_TQ.fi+"

// Copies blockCount blocks from firstBlock of the track's "ft"/"fi" pair
// (no further than the blocks it holds). Unless wholeRange, the detected
// entries of the pitches the selection leaves out, among the notes sounding
// in a block, are removed and the freed entries zeroed. False (nothing
// copied) when the pair cannot be read or a temporary not written.
bool copyFTBlocksToClipboard(uint32_t firstBlock, uint32_t blockCount, bool wholeRange);
// The same for the high-resolution pair; true without copying for a track
// that has none.
bool copyHiresFTBlocksToClipboard(uint32_t firstBlock, uint32_t blockCount);
// Puts the copied blocks (blankBlocks 0) or blankBlocks empty blocks into
// the track's pair at atBlock, in place of replaceBlocks blocks, and moves
// the blocks behind them along through the scratch file "TQ.tw". The
// frequency-table paste moves the copied peaks by the clipboard's pitch
// adjustment. False, with the track's pair unchanged, when the clipboard's
// files are missing or damaged or the pair cannot be read; a failure while
// writing reports that the data may be corrupted. The caller adds the time
// to the song and reloads the track's window of blocks.
bool pasteFTBlocksFromClipboard(uint32_t atBlock, uint32_t replaceBlocks, uint32_t blankBlocks);
bool pasteHiresFTBlocksFromClipboard(uint32_t atBlock, uint32_t replaceBlocks, uint32_t blankBlocks);
