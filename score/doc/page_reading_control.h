// The control around reading a page image into music (the reading itself
// is not part of this program): loading the stored image of the page to be
// read, the score name made from a page's name, and the row length of a
// scanned image. Main thread.
#pragma once

// Loads the stored image of ScanList entry ReadingPage into readScan with
// its staves and a clear frame; false, readScan unchanged, when its scan
// file is missing or damaged.
bool getScannedToRead();
// The score name of a page: up to the end of the digits after the prefix
// of string 1188 when it starts with it, else without extension, page
// word and trailing numbers; the name itself when that leaves nothing.
const char16_t* ScoreNameOnly(const char16_t* name);
// Bytes in a row of width pixels at 1, 4, 8 or 24 bits, rounded up to a
// multiple of 4; 0 for any other depth.
int calcRowBytes(int width, int bits);
