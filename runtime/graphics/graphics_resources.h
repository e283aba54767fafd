// Pictures and colour tables from the resource files (resources/graphics.txt).
// A picture is drawn by a short list of drawing commands, one a line:
//
//   PICT 161 84 28             number, frame width and height in pixels
//     fore 200 200 200         fore colour (8-bit red, green, blue)
//     back 255 255 255         back colour
//     pensize 2 2              pen width and height
//     paint rect 0 0 28 28     paint, frame, erase or invert a shape:
//     frame oval 2 2 26 26       rect or oval (left top right bottom), or
//     paint roundrect 0 0 28 28 6 6   roundrect (and oval width, height)
//     line 4 4 24 4            a line from x1 y1 to x2 y2 with the pen
//     poly 4 20 14 6 24 20     a painted polygon of x y pairs
//     text 8 20 12 "A"         a string, baseline start x y, size in points
//   end
//
// A colour icon is written like a picture: "cicn 752 16 16" and the same
// commands (the toolbar's icons are 16 by 16 pixels).
//
// A colour table: "clut 128 256" gives 256 black entries; body lines
// "i r g b" set entry i. Both are checked when the files are read.
#pragma once

#include "platform/toolbox/picture.h"
#include "platform/toolbox/port.h"

// Registers the PICT and clut readers with the resource loader and makes
// colour tables load from the resources (idempotent).
void GFX_RegisterResourceTypes();
// A new picture of resource id, null when missing or damaged; the caller
// releases it with ReleaseResource.
tb::PicHandle GetPicture(int id);
void ReleaseResource(tb::PicHandle picture);
// A new colour icon of resource id, null when missing or damaged; released
// like a picture.
tb::PicHandle GetCIcon(int id);
// A colour table resource, null when missing.
tb::CTabHandle GetColourTableResource(int id);
