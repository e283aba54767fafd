// The score window's context menus and the editor's menu commands. A
// Control-click or secondary click on empty space, a note, a rest or a
// group pops up menu 209 (what to insert), on a barline menu 218 (the
// barline kinds); the chosen command is carried out here, as are the same
// commands when they reach the application from elsewhere: key
// signatures, barlines, a bar rest, chord diagrams, fingerings and chord
// symbols, the visibility of the selected notes, and the object dialogs
// (clef, time signature, tuplet, multi-bar rest), which the shell opens.
// Main thread only.
#pragma once

#include <cstdint>
#include <span>

inline constexpr int16_t kInsertMenu = 209;   // over empty space or a note, rest or group
inline constexpr int16_t kBarlineMenu = 218;  // over a barline

// The commands the context menus show disabled.
std::span<const uint32_t> contextMenuDisabledCommands();

// Pops menu (kInsertMenu or kBarlineMenu) up at the score window's point
// (x, y) (pixels, y downward) and carries out the chosen command. A menu
// missing from the resources shows nothing.
void popUpContextMenu(int16_t menu, int x, int y);

// Carries out an editor command of the context menus; false for a command
// that is not the editor's.
bool scoreMenuCommand(uint32_t command);
