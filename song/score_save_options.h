// score_save_options.h - how the score document is written
// (SaveManscrptFile, score/doc/score_document.h): asked by the score's own
// commands, its undo and backup, and through IAppCalls (song/app_calls.h)
// by the song beneath the score. Header only.
#pragma once

struct ScoreSaveOptions {
  // No messages, and the score's current version whatever was asked.
  bool quiet = false;
  // A backup or undo copy: scratch, written without waiting for the disk.
  bool backup = false;
  // Keeps the score's current version.
  bool keepVersion = false;
};
