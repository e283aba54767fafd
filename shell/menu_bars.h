// The document windows' menu bars: each window installs its own bar when it
// becomes active (the score window bar 175, the scanned page 168) and the
// start-up bar 172 comes back when it stops being active.
#pragma once

extern int EspressivoLevel, SwingLevel;

// Installs bar 175 with its submenus, ticks and disabled items.
void InstallOutputMenuBar();
// Installs bar 168 with its submenu and its enabled and disabled items.
void InstallScannedMenuBar();
// Installs bar 176 with its submenus: the wave view's.
void InstallWaveviewMenuBar();
// Restores bar 172 (clear, install, submenus, disabled items, toolbar tick).
void RestoreStartupMenuBar();
