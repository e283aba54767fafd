// The shell's settings in the settings store: the general settings that
// the preferences dialog edits and the global settings (window geometry,
// view switches, warnings, folders, recent files). Loaded at start-up,
// written back at quit.
#pragma once

#include <cstdint>

#include "platform/toolbox/geometry.h"
#include "runtime/paths.h"
#include "runtime/windows.h"
#include "score/doc/open_dialog.h"

// ---- General settings ----
extern int32_t OutputDragMode;
extern bool QuickPrefs, SplashScreen, g_ExtendedPalette, g_AutoPageMargins,
    g_AutoPageMarginsCurrentScore;
constexpr int32_t defaultAutoSavePeriod = 5;

// UseV4KeyPad is the drawing layer's (runtime/graphics/toolbar_bitmaps.h).
// BracketTuplets is score generation's (score/generate/record_writer.h).
// OptimiseMIDIForPlayback and OneVoicePerMIDITrack are the save commands'
// (score/doc/save_commands.h), g_PlaybackIgnoreRepeats the score MIDI
// writer's (FileExporting/midi_writer.h), g_PlaybackSystems score
// playback's (FileExporting/score_playback.h).

// ---- Global settings ----
extern FloatingToolWindow detailToolWin, rhythmerrorToolWin, paletteToolWin;
extern bool TranslucentWindows, ViewRhythmErrors, DefaultGrey, ShowScannedPageWarning, ShowBWWarning, ShowPBWarning,
    ShowBTWarning, ShowAccuracyWarning, ShowHandwrittenWarning,
    ShowDottedStavesWarning, ShowBadStavesWarning, ShowProStavesWarning, ShowPercussionStavesWarning, BracketTuplet,
    InstallForMacOS9, ShowTWAINWarning, ShowVuzivScanWarning;
// OpenFilter and OpenDir are the Open dialog's (score/doc/open_dialog.h).
extern int32_t previewDpi, DefaultDpi;
extern char16_t SaveDir[kPathMax], WebBrowserFile[kPathMax];
extern tb::Rect Preview;
extern char16_t g_UCLatestVersionChecked[32];
extern int32_t Language, instLang, oLanguage;

// The program's version text, the default of the last update check.
extern const char16_t* const version;

void loadChoices();
void saveChoices();
void loadGChoices();
void updateGChoices();
void cancelChoices();
// Fill the preferences dialog's item table from the settings, and read it
// back and store the General keys.
void setupChoices();
void updateChoices();
