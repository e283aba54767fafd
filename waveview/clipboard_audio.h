// clipboard_audio.h - the audio of the time clipboard: a copied range of the
// current track's work wave goes into the temporary "_TQ.fw" of this running
// copy's temporary folder and, as a complete RIFF WAVE whose sizes match the
// range, onto the pasteboard in its wave flavour; a paste writes that audio,
// or silence, into the current track's work wave at a sample block and moves
// the rest of the wave behind it (through the scratch file "TQ.tw").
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
