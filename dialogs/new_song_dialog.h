// The new-song dialog (dialog 1026): before the first track of a song is
// made (recording, loading a wave, the new-track command) it asks, modally,
// for the song's tempo (presets, typed, or found from the music) and time
// signature (presets or typed with little arrows). OK sets the current
// track's time signature and the metronome tempo and state; Cancel changes
// nothing and no track is made.
#pragma once

#include <cstdint>

#include "dialogs/dialog_framework.h"

constexpr short kNewSongDialogId = 1026;
constexpr short kMsgNewSongTempoInfo = 3829;
constexpr short kMsgNewSongInvalid = 3830;
constexpr short kMsgNewSongTempoRange = 3831;
constexpr short kMsgNewSongAutoTempo = 3832;
constexpr int kNewSongMinTempo = 30;   // beats a minute
constexpr int kNewSongMaxTempo = 240;  // beats a minute

extern DialogRef TQNewSongDlg;
extern int tqNewsongDlgStatus;  // 0 running, 2 OK, -1 Cancel
// Whether the tempo may be found from the music (set by the caller).
extern bool g_TQOfferAutoTempoOption;

// Runs the dialog; 2 after OK, 0 after Cancel or the close box.
int OpenTQNewSongDlg();
tb::OSStatus TQNewSongDlgProc(tb::EventHandlerCallRef call, tb::EventRef event, void* userData);
// A ModalDialog filter that turns Enter and line feed into a hit on item 1.
bool InternalBufferFilter(tb::DialogRef dialog, tb::EventRecord* event, int16_t* itemHit);
