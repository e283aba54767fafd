// Sprite areas: the program's in-memory image format (a 16-byte area
// header and one named sprite: a 44-byte sprite header and its pixel rows,
// 1, 4 or 8 bits per pixel, rows padded to 4 bytes). The score side's page
// images are made, measured and saved (as BMP or picture files) through
// these calls. Also the cached screen information and the system beep.
// Operations return null on success or the module's one error block.
#pragma once

#include <cstdint>

#include "platform/toolbox/port.h"

struct sprite_area {
  int32_t size;  // bytes available in the block
  int32_t sprite_count;
  int32_t first_sprite;  // offset of the first sprite header (16)
  int32_t free_offset;
};

struct sprite_header {
  int32_t next;           // offset of the next sprite: the image byte count
  char name[12];          // zero-terminated: at most 11 characters
  int32_t width_words_1;  // 32-bit words per row, minus 1
  int32_t height_1;       // rows minus 1
  int32_t first_bit;      // 0
  int32_t trailing_bits;  // bits at the end of each row that hold no pixel
  int32_t image;          // offset of the rows from this header (44)
  int32_t mask;           // equal to image: no mask
  int32_t mode;           // 18, 20 or 21 (25, 27, 28 read as 1, 4, 8 bits)
};
static_assert(sizeof(sprite_area) == 16 && sizeof(sprite_header) == 44, "sprite layout");

inline constexpr int kSpriteHeaderOffset = 16;  // bytes
inline constexpr int kSpriteImageOffset = 60;   // bytes from the area start
inline constexpr int kSpriteNameSize = 12;      // bytes, terminator included
inline constexpr int kSpriteMode1Bit = 18;
inline constexpr int kSpriteMode4Bit = 20;
inline constexpr int kSpriteMode8Bit = 21;
inline constexpr int kBmpMaxWidth = 16383;          // pixels
inline constexpr int kBmpDefaultResolution = 3780;  // pixels per metre (96 dpi)

struct sprite_info {
  int32_t width;
  int32_t height;
  int32_t mask;
  int32_t mode;
};

struct sprite_scalefactors {
  int32_t xmul, ymul, xdiv, ydiv;
};
using scale_block = sprite_scalefactors;

struct wimp_point {
  int32_t x, y;
};

struct sp_error_block {
  int32_t errnum;  // always 0
  char16_t errmess[250];
};
using sp_error = sp_error_block;

extern sp_error sp_error_store;

// Screen information (Screen_CacheModeInfo).
extern int screen_mode;
extern wimp_point screen_size;
extern int screen_bpp;
extern wimp_point screen_eig;
extern wimp_point screen_delta;
extern sprite_area* ResourceSprites;

// Bits per pixel of a mode (1, 4, 8), 0 for any other.
int Sprite_BitsPerPixel(int mode);
// Bytes in one row of w pixels at that depth, a multiple of 4.
int64_t Sprite_RowBytes(int64_t width, int bits);

sp_error* Sprite_Create(sprite_area* area, const char* name, int width, int height, int mode);
sp_error* Sprite_Select(sprite_area* area, const char* name, sprite_header** out);
int Sprite_GetName(sprite_area* area, char* buffer, int n);
sp_error* Sprite_ReadInfo(sprite_area* area, const char* name, sprite_info* out);
sp_error* PC_Wimp_ReadPixTrans(sprite_area* area, scale_block* factors, char* table);
// Writes a BMP file by way of a temporary file renamed into place: a
// failed write leaves neither a partial file nor a changed old one.
sp_error* Sprite_Save(sprite_area* area, const char16_t* path);
sp_error* Sprite_SaveMem(sprite_area* area, const uint8_t* pixels, const char16_t* path);
// Writes a picture file: the 512-byte header, then the picture as one
// pixel-map copy (opcode PackBitsRect) with a grey colour table.
sp_error* Sprite_SavePict(sprite_area* area, const char16_t* path);
// Draws the named sprite of a multi-sprite area, scaled by the factors,
// with its top-left corner at position (port coordinates, y downward), cut
// to the paint rectangle of the window being redrawn, into GlobalDC.
// Pixels take the colours of buffCTabHandle through the translation table.
// Always returns 0; a sprite of an unknown mode shows message 701.
int Sprite_PlotScaled(sprite_area* area, const char* name, const wimp_point& position,
                      const sprite_scalefactors& factors, const char* table);
// Image files: 1-bit and 8-bit grey TIFF and uncompressed 1-bit and 8-bit
// BMP. Sprite_PreLoad gives a file's size (the bytes of the area that
// holds it, less the 8 its callers add), sprite mode (18 or 21), width,
// height and resolution (dots per inch, 0 when not given); any output may
// be null. Sprite_Load fills the area with one sprite "image" made from
// the file, after checking that the area's size word holds it. Both fail
// with message 4988 for a damaged file or one of another kind, and load
// nothing.
sp_error* Sprite_PreLoad(const char16_t* path, int* size, int* mode, int* width, int* height, int* dpi, int flag);
sp_error* Sprite_Load(sprite_area* area, const char16_t* path);
// Writes a TIFF file (grey, white 0; 1-bit pages compressed as fax group
// 4) by way of a temporary file renamed into place.
sp_error* Sprite_SaveTIFF(sprite_area* area, const char16_t* path);
void Resource_LoadSprites();
int Screen_CacheModeInfo();
void Screen_SizeForWindow(void* window, tb::Rect& r);
void Sound_SysBeep();
void reverseEndian(char* byte);
int chartoint(const char* p);
