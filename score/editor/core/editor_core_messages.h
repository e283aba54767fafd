// Numbers of the messages the score editor's record-level helpers show
// (texts in resources/score_editor.txt).
#pragma once

// %d: the most objects a page holds.
inline constexpr short kMsgPageObjectsFull = 4993;
