// Numbers of the messages the score document side shows (texts in
// resources/score.txt).
#pragma once

inline constexpr short kMsgScanListFull = 447;  // %d: the list's size
inline constexpr short kMsgLowDiscSpace = 451;
inline constexpr short kMsgNoImageMemory = 470;
inline constexpr short kMsgNoCompressionMemory = 472;
inline constexpr short kMsgScanFileDamaged = 446;  // a stored page image that cannot be read
inline constexpr short kMsgNotAScoreDocument = 486;  // wrong magic, or a damaged document
inline constexpr short kMsgNoChannelMemory = 494;
inline constexpr short kMsgDeleteScanQuestion = 514;
inline constexpr short kMsgTooManyPages = 610;
inline constexpr short kMsgReadingInProgress = 1228;
inline constexpr short kMsgTooManyStaves = 1320;
inline constexpr short kMsgSaveChangedScore = 3476;
// Titles of the progress dialog while a page image is prepared.
inline constexpr short kMsgProgressThreshold = 531;  // shared with the spectrum's threshold
inline constexpr short kMsgProgressInvert = 532;
inline constexpr short kMsgProgressUpsideDown = 533;
inline constexpr short kMsgProgressBlackWhite = 534;
inline constexpr short kMsgProgressMedian = 535;
inline constexpr short kMsgProgressRightAngle = 536;
inline constexpr short kMsgProgressSkew = 537;
inline constexpr short kMsgProgressRotate = 538;
inline constexpr short kMsgProgressQuarterTurn = 539;
inline constexpr short kMsgProgressWiden = 540;
inline constexpr short kMsgProgressInkedArea = 541;
inline constexpr short kMsgProgressCleanUp = 755;
inline constexpr short kMsgProgressCrop = 1173;
inline constexpr short kMsgScoreNotSaved = 4990;  // the document could not be written
inline constexpr short kAlertSaveChangedScore = 131;

// String resources of chord-symbol text.
inline constexpr short kStrChordRootFirst = 1040;  // 17 root names
inline constexpr short kStrChordTypeFirst = 1106;  // 49 suffixes, type 0 first
