// Performance mode's full-screen window. The score window itself is
// stretched over the whole virtual screen and brought to the front, with
// the program's other windows and the pointer hidden; hiding it puts the
// score window back where it was and shows those windows again.
#pragma once

void ShowPerformanceWindow();
void HidePerformanceWindow();
// The size of the full-screen window's content, in pixels.
void PerformanceWindowSize(int* width, int* height);
// Redraws the full-screen window whole.
void RedrawPerformanceWindow();
