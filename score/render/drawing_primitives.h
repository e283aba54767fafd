// The score's drawing primitives in document coordinates: so far only what
// the music font uses; the drawing primitives fill in the rest.
#pragma once

// Whether something at (x, y), w by h document units, is to be drawn.
bool Rredraw(int x, int y, int w, int h);
