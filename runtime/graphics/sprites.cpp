// Sprite areas and their BMP and picture writers. Every size is computed in
// 64 bits and checked against the area before a byte is written.
#include "runtime/graphics/sprites.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <strings.h>
#include "platform/tiff_image.h"
#include "platform/toolbox/cursor.h"
#include "platform/toolbox/qd_copybits.h"
#include "platform/toolbox/qd_gworld.h"
#include "platform/toolbox/screen.h"
#include "runtime/byte_reader.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/graphics/colours.h"
#include "runtime/paths.h"
#include "runtime/runtime_calls.h"
#include "runtime/save_file.h"
#include "runtime/text.h"
#include "runtime/windows.h"

// Makes one-sprite image areas, reads their geometry back from the header, and moves them to and
// from image files and the screen. Create writes the header fields, Measure turns them back into
// pixels, and the writers run CheckArea before they touch a row. Loading goes the other way: a
// TIFF or BMP becomes a TiffImage, its size is tested against the area, then Create lays out the
// sprite and the rows are copied in. Failures share the single error block below, so a returned
// error must be used before the next failing call overwrites its text.
sp_error sp_error_store;
int screen_mode = 27;
wimp_point screen_size{0, 0};
int screen_bpp = 32;
wimp_point screen_eig{1, 1};
wimp_point screen_delta{1, 1};
// Null until Resource_LoadSprites succeeds. The block must come from malloc, because a later load
// releases it with free.
sprite_area* ResourceSprites = nullptr;

namespace {

// These ids select message texts through Msgs_Lookup. They are not stored in errnum.
constexpr short kErrPictWorld = 696;
constexpr short kErrAreaTooSmall = 699;
constexpr short kErrMode = 701;
constexpr short kErrOpen = 702;
constexpr short kErrPictHeaderText = 703;
constexpr short kErrPictShort = 704;
constexpr short kErrTooWide = 705;
constexpr short kErrRowShort = 706;
constexpr short kErrNoSprite = 707;
constexpr short kErrUnreadable = 4988;
// Bounds the buffer ReadImageFile allocates for a BMP, since that file is read whole into memory.
constexpr int64_t kMaxImageFileBytes = int64_t(1) << 30;
constexpr int kBmpType = 0x69C;
constexpr int kPictType = 0x69D;
constexpr int kPictHeaderSize = 512;  // bytes

void Reset() { sp_error_store.errnum = 0; }

// errnum stays 0 even on failure, so callers must test the returned pointer and not the number.
sp_error* Fail(short id) {
  Msgs_Lookup(id, sp_error_store.errmess, 250);
  return &sp_error_store;
}

sprite_header* Header(sprite_area* area) {
  return reinterpret_cast<sprite_header*>(reinterpret_cast<uint8_t*>(area) + kSpriteHeaderOffset);
}

// The match is exact and case-sensitive. A name of 12 or more characters is refused first, which
// keeps the index n inside the field; "image" needs a zero at name[5], so a stored "image2" does
// not match.
bool NameIs(const sprite_header* h, const char* name) {
  if (!name) return false;
  size_t n = std::strlen(name);
  if (n >= kSpriteNameSize) return false;
  return std::strncmp(h->name, name, kSpriteNameSize) == 0 && h->name[n] == 0;
}

struct Geometry {
  int bits = 0;
  int width = 0;
  int height = 0;
  int64_t rowBytes = 0;
};

// Reverses the arithmetic of Sprite_Create. A 1-bit sprite 10 pixels wide has one word per row, so
// W is 0 and U is 22, giving 32 - 22 = 10. At 4 bits the same width takes two words with U 24,
// giving 16 - 6 = 10. An unknown mode leaves bits and width at 0.
Geometry Measure(sprite_area* area) {
  Geometry g;
  sprite_header* h = Header(area);
  g.bits = Sprite_BitsPerPixel(h->mode);
  int64_t W = h->width_words_1, U = h->trailing_bits;
  if (g.bits == 1)
    g.width = static_cast<int>((W + 1) * 32 - U);
  else if (g.bits == 4)
    g.width = static_cast<int>((W + 1) * 8 - U / 4);
  else if (g.bits == 8)
    g.width = static_cast<int>((W + 1) * 4 - U / 8);
  g.height = h->height_1 + 1;
  g.rowBytes = (W + 1) * 4;
  return g;
}

// The area's image fits in its stated size (checked before the rows of an
// area that did not come from Sprite_Create are read).
bool ImageFits(sprite_area* area, const Geometry& g) {
  return g.height > 0 && g.rowBytes > 0 && area->size >= kSpriteImageOffset + g.rowBytes * g.height;
}

// Sprites keep the leftmost 1-bit pixel in bit 0, while BMP and picture rows want it in bit 7, so
// 0x01 becomes 0x80.
uint8_t Reversed(uint8_t b) {
  char c = static_cast<char>(b);
  reverseEndian(&c);
  return static_cast<uint8_t>(c);
}

// Writes path whole or not at all (runtime/save_file.h); the sprite layer's
// error for the step that failed: the file could not be made or take the
// target's place, or it could not be written in full (writeError).
sp_error* SaveWhole(const char16_t* path, short writeError, const std::function<bool(FILE*)>& write) {
  const FileSaveResult saved = File_SaveReplacing(path, write);
  if (saved.saved()) return nullptr;
  // A failed rename counts as an open error because the target was never replaced; the remaining
  // failures get the caller's own write message.
  const bool notMade = saved.failure == FileSaveFailure::CannotCreate || saved.failure == FileSaveFailure::RenameFailed;
  return Fail(notMade ? kErrOpen : writeError);
}

// The BMP writer shared by Sprite_Save and Sprite_SaveMem.
sp_error* WriteBmp(sprite_area* area, const uint8_t* rows, const char16_t* path, int resolution) {
  // The area supplies only the geometry here. The pixels come from rows, which must have the
  // area's row stride and height.
  Geometry g = Measure(area);
  if (g.width > kBmpMaxWidth) return Fail(kErrTooWide);
  if (!path) return Fail(kErrOpen);
  int64_t rowBytes = Sprite_RowBytes(g.width, g.bits);
  // The offset is the 14-byte file header, the 40-byte info header and four bytes per colour: 54 +
  // 8, 54 + 64 or 54 + 1024.
  int dataOffset = g.bits == 1 ? 62 : g.bits == 4 ? 118 : 1078;
  sp_error* failed = SaveWhole(path, kErrRowShort, [&](FILE* f) {
    bool ok = std::fwrite("BM", 1, 2, f) == 2;
    // _fputw is used for the four-byte fields of the header and _fputd for the two-byte ones, so
    // swapping them would shift everything that follows.
    _fputw(static_cast<uint32_t>(rowBytes * g.height + dataOffset), f);
    _fputd(0, f);
    _fputd(0, f);
    _fputw(dataOffset, f);
    _fputw(40, f);
    _fputw(g.width, f);
    _fputw(g.height, f);
    _fputd(1, f);
    _fputd(static_cast<short>(g.bits), f);
    _fputw(0, f);
    _fputw(0, f);
    _fputw(resolution, f);
    _fputw(resolution, f);
    _fputw(0, f);
    _fputw(0, f);
    // White is entry 0 and black entry 1, matching sprites where a set bit is ink, so 1-bit rows
    // need their bit order turned but no inversion.
    if (g.bits == 1) {
      _fputw(0x00FFFFFF, f);
      _fputw(0, f);
    } else {
      int n = g.bits == 4 ? 16 : 256;
      for (int i = 0; i < n; ++i) {
        uint32_t level = g.bits == 4 ? static_cast<uint32_t>(i * 255 / 16) : static_cast<uint32_t>(i);
        _fputw(level | (level << 8) | (level << 16), f);
      }
    }
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    // A positive height in the header means the bottom row is stored first, so the loop runs
    // upwards through the sprite.
    for (int y = g.height - 1; y >= 0 && ok; --y) {
      // The file's row length is derived from the pixel width and the area's from its word count.
      // Copying the smaller of the two keeps the copy inside both rows.
      std::memcpy(row.data(), rows + y * g.rowBytes, static_cast<size_t>(std::min(rowBytes, g.rowBytes)));
      // At 8 bits the table runs from black to white while sprite value 0 is paper, so 0 is
      // written as 255.
      for (auto& b : row) b = g.bits == 1 ? Reversed(b) : static_cast<uint8_t>(255 - b);
      if (std::fwrite(row.data(), 1, row.size(), f) != row.size()) ok = false;
    }
    return ok;
  });
  if (failed) return failed;
  // The type is set only once the finished file stands at path.
  File_SetType(path, kBmpType);
  return nullptr;
}

// Checks shared by the writers: an area with a sprite of a known mode whose
// rows lie inside the area.
sp_error* CheckArea(sprite_area* area) {
  if (!area) return Fail(kErrNoSprite);
  // The mode is tested before the size so that an unknown depth reports the mode message and not
  // the missing-sprite one.
  if (Sprite_BitsPerPixel(Header(area)->mode) == 0) return Fail(kErrMode);
  if (!ImageFits(area, Measure(area))) return Fail(kErrNoSprite);
  return nullptr;
}

// Pictures are big-endian, so the high byte goes first. Bits above the low 16 are dropped.
void Put16(std::vector<uint8_t>& out, int v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, static_cast<int>(v >> 16));
  Put16(out, static_cast<int>(v & 0xFFFF));
}

// PackBits of one row, as literal runs of at most 128 bytes.
void PackRow(std::vector<uint8_t>& out, const uint8_t* row, size_t n, size_t rowBytes) {
  std::vector<uint8_t> packed;
  for (size_t i = 0; i < n; i += 128) {
    size_t len = std::min<size_t>(128, n - i);
    packed.push_back(static_cast<uint8_t>(len - 1));
    packed.insert(packed.end(), row + i, row + i + len);
  }
  // A reader picks the width of the length field from rowBytes, not from the packed size. At the
  // limit of 250 the packed row is 252 bytes and still fits in one byte.
  if (rowBytes > 250)
    Put16(out, static_cast<int>(packed.size()));
  else
    out.push_back(static_cast<uint8_t>(packed.size()));
  out.insert(out.end(), packed.begin(), packed.end());
}

// A version 2 picture of the sprite: header, clip, one PackBitsRect with
// a grey table (white first) and the rows as the sprite holds them (1-bit
// rows with their bit order turned to leftmost-first), then the end.
std::vector<uint8_t> PictureOf(sprite_area* area, double dpi) {
  Geometry g = Measure(area);
  const uint8_t* rows = reinterpret_cast<uint8_t*>(area) + kSpriteImageOffset;
  std::vector<uint8_t> p;
  Put16(p, 0);  // picture size (low word; 0 for large pictures)
  Put16(p, 0);
  Put16(p, 0);
  Put16(p, g.height);
  Put16(p, g.width);
  Put16(p, 0x0011);  // version
  Put16(p, 0x02FF);
  Put16(p, 0x0C00);  // header: version -2
  Put16(p, 0xFFFE);
  Put16(p, 0);
  // Resolution is 16.16 fixed point: 72 dpi becomes 0x00480000.
  uint32_t res = static_cast<uint32_t>(dpi * 65536.0);
  Put32(p, res);
  Put32(p, res);
  Put16(p, 0);
  Put16(p, 0);
  Put16(p, g.height);
  Put16(p, g.width);
  Put32(p, 0);
  Put16(p, 0x001E);  // default highlight
  Put16(p, 0x0001);  // clip region: the frame
  // A rectangular region is 10 bytes long: this size word and the four coordinates, in the order
  // top, left, bottom, right.
  Put16(p, 10);
  Put16(p, 0);
  Put16(p, 0);
  Put16(p, g.height);
  Put16(p, g.width);
  Put16(p, 0x0098);  // PackBitsRect
  int rowBytes = static_cast<int>(Sprite_RowBytes(g.width, g.bits));
  // The high bit of the row length marks a pixel map with a colour table; without it a reader
  // would expect a plain bitmap.
  Put16(p, 0x8000 | rowBytes);
  Put16(p, 0);
  Put16(p, 0);
  Put16(p, g.height);
  Put16(p, g.width);
  Put16(p, 0);  // pixmap version
  Put16(p, 0);  // pack type
  Put32(p, 0);  // pack size
  Put32(p, static_cast<uint32_t>(dpi * 65536.0));
  Put32(p, static_cast<uint32_t>(dpi * 65536.0));
  Put16(p, 0);       // chunky
  Put16(p, g.bits);  // pixel size
  Put16(p, 1);       // components
  Put16(p, g.bits);  // component size
  Put32(p, 0);
  Put32(p, 0);
  Put32(p, 0);
  int entries = 1 << g.bits;
  Put32(p, 0);  // colour table seed
  Put16(p, 0);
  Put16(p, entries - 1);
  for (int i = 0; i < entries; ++i) {
    // White at index 0 agrees with the sprite's paper value, so rows go out without inversion.
    // With 16 entries the step is 4369, so entry 1 is 61166.
    int level = 65535 - i * 65535 / (entries - 1);  // 0 white .. last black
    Put16(p, i);
    Put16(p, level);
    Put16(p, level);
    Put16(p, level);
  }
  for (int r = 0; r < 2; ++r) {  // source and destination rectangles
    Put16(p, 0);
    Put16(p, 0);
    Put16(p, g.height);
    Put16(p, g.width);
  }
  Put16(p, 0);  // srcCopy
  std::vector<uint8_t> row(rowBytes);
  for (int y = 0; y < g.height; ++y) {
    std::memcpy(row.data(), rows + y * g.rowBytes, static_cast<size_t>(std::min<int64_t>(rowBytes, g.rowBytes)));
    if (g.bits == 1)
      for (auto& b : row) b = Reversed(b);
    // Rows under 8 bytes are stored raw with no length field, as the format requires. Since row
    // lengths are multiples of 4, this means 4-byte rows, such as 1-bit images up to 32 pixels
    // wide.
    if (rowBytes < 8)
      p.insert(p.end(), row.begin(), row.end());
    else
      PackRow(p, row.data(), row.size(), rowBytes);
  }
  // Version 2 opcodes start at even offsets, and packed rows can be odd in length: a 132-byte row
  // takes 1 + 134 bytes. An odd number of them would misplace the end opcode without this byte.
  if (p.size() & 1) p.push_back(0);
  Put16(p, 0x00FF);  // end
  return p;
}

}  // namespace

// The result 0 is the signal for an unknown mode that callers turn into message 701.
int Sprite_BitsPerPixel(int mode) {
  switch (mode) {
    case 18:
    case 25: return 1;
    case 20:
    case 27: return 4;
    case 21:
    case 28: return 8;
    default: return 0;
  }
}

// A width of 10 gives 2 bytes rounded to 4 at 1 bit, 8 at 4 bits, and 10 rounded to 12 at 8 bits.
// Depths other than 1 and 4 are treated as one byte per pixel.
int64_t Sprite_RowBytes(int64_t width, int bits) {
  int64_t len = bits == 1 ? (width + 7) / 8 : bits == 4 ? ((width + 7) / 8) * 4 : width;
  // Setting the low two bits and adding 1 moves up to the next multiple of 4: 5 becomes 7, then 8.
  // Exact multiples skip this.
  if (len & 3) len = (len | 3) + 1;
  return len;
}

// The caller must set area->size beforehand, as it is the limit checked here. first_sprite is not
// written, so code that walks the area needs it set separately, as Sprite_Load does.
sp_error* Sprite_Create(sprite_area* area, const char* name, int width, int height, int mode) {
  Reset();
  if (!area) return Fail(kErrNoSprite);
  int bits = Sprite_BitsPerPixel(mode);
  if (mode > 28 || bits == 0) return Fail(kErrMode);
  if (width <= 0 || height <= 0) return Fail(kErrAreaTooSmall);  // no sprite of that size fits
  int64_t rowBytes = Sprite_RowBytes(width, bits);
  int64_t imageBytes = rowBytes * height;
  // The second test keeps the offsets stored below within 32 bits. Both tests come before the
  // first write, so a refused request leaves the area as it was.
  if (int64_t(area->size) < imageBytes + kSpriteImageOffset || imageBytes > INT32_MAX - kSpriteHeaderOffset)
    return Fail(kErrAreaTooSmall);
  uint8_t* base = reinterpret_cast<uint8_t*>(area);
  // Zero is paper at each depth, so a new sprite starts blank.
  std::memset(base + kSpriteImageOffset, 0, static_cast<size_t>(imageBytes));
  sprite_header* h = Header(area);
  h->next = static_cast<int32_t>(imageBytes);
  area->sprite_count = 1;
  area->free_offset = static_cast<int32_t>(imageBytes + kSpriteHeaderOffset);
  std::memset(h->name, 0, kSpriteNameSize);
  if (name) std::strncpy(h->name, name, kSpriteNameSize - 1);  // at most 11 characters, always terminated
  h->width_words_1 = static_cast<int32_t>(rowBytes / 4 - 1);
  h->first_bit = 0;
  h->height_1 = height - 1;
  h->trailing_bits = static_cast<int32_t>(rowBytes * 8 - int64_t(width) * bits);
  h->image = 44;
  h->mask = 44;
  // Modes 25, 27 and 28 are accepted but stored as 18, 20 and 21.
  h->mode = bits == 1 ? kSpriteMode1Bit : bits == 4 ? kSpriteMode4Bit : kSpriteMode8Bit;
  return nullptr;
}

// Looks only at the header right after the area header and does not walk further sprites. On
// failure *out is left alone.
sp_error* Sprite_Select(sprite_area* area, const char* name, sprite_header** out) {
  Reset();
  if (!area || !NameIs(Header(area), name)) return Fail(kErrNoSprite);
  if (out) *out = Header(area);
  return nullptr;
}

// Only index 1 yields a name; any other gives an empty string and 0. The buffer needs room for 12
// bytes: up to 11 characters and the terminator.
int Sprite_GetName(sprite_area* area, char* buffer, int n) {
  if (!area) return 0;
  if (!buffer) return 0;
  if (n != 1) {
    buffer[0] = 0;
    return 0;
  }
  const char* name = Header(area)->name;
  size_t len = strnlen(name, kSpriteNameSize - 1);
  std::memcpy(buffer, name, len);
  buffer[len] = 0;
  return static_cast<int>(len);
}

// With a null out this still checks the name and mode. The mode is returned as stored, so 25 is
// not turned into 18.
sp_error* Sprite_ReadInfo(sprite_area* area, const char* name, sprite_info* out) {
  Reset();
  if (!area || !NameIs(Header(area), name)) return Fail(kErrNoSprite);
  if (Sprite_BitsPerPixel(Header(area)->mode) == 0) return Fail(kErrMode);
  Geometry g = Measure(area);
  if (out) {
    out->width = g.width;
    out->height = g.height;
    out->mask = 0;
    out->mode = Header(area)->mode;
  }
  return nullptr;
}

// Gives unit scale and an identity translation, where each pixel value maps to itself. The table
// must have room for 2, 16 or 256 entries, depending on the sprite's depth.
sp_error* PC_Wimp_ReadPixTrans(sprite_area* area, scale_block* factors, char* table) {
  Reset();
  if (!area) return Fail(kErrNoSprite);
  int bits = Sprite_BitsPerPixel(Header(area)->mode);
  if (bits == 0) return Fail(kErrMode);
  if (factors) *factors = scale_block{1, 1, 1, 1};
  if (table)
    for (int i = 0; i < (1 << bits); ++i) table[i] = static_cast<char>(i);
  return nullptr;
}

sp_error* Sprite_Save(sprite_area* area, const char16_t* path) {
  Reset();
  if (sp_error* e = CheckArea(area)) return e;
  double dpi = 0;
  int resolution = kBmpDefaultResolution;
  // BMP files state pixels per metre, and a metre is 39.37 inches: 300 dpi becomes 11811.
  if (Runtime_Calls().PageImageResolution(area, &dpi)) resolution = static_cast<int>(dpi * 39.37);
  return WriteBmp(area, reinterpret_cast<uint8_t*>(area) + kSpriteImageOffset, path, resolution);
}

// CheckArea covers the area's own rows, not this buffer, so the caller must supply at least the
// area's row stride times its height in bytes.
sp_error* Sprite_SaveMem(sprite_area* area, const uint8_t* pixels, const char16_t* path) {
  Reset();
  if (sp_error* e = CheckArea(area)) return e;
  if (!pixels) return Fail(kErrNoSprite);
  return WriteBmp(area, pixels, path, kBmpDefaultResolution);
}

sp_error* Sprite_SavePict(sprite_area* area, const char16_t* path) {
  Reset();
  if (sp_error* e = CheckArea(area)) return e;
  if (!path) return Fail(kErrOpen);
  // This value stands when the call below leaves dpi unchanged.
  double dpi = 72;
  Runtime_Calls().PageImageResolution(area, &dpi);
  std::vector<uint8_t> picture = PictureOf(area, dpi);
  if (picture.empty()) return Fail(kErrPictWorld);
  std::vector<uint8_t> header(kPictHeaderSize, 0);
  char16_t text[250] = {};
  Msgs_Lookup(kErrPictHeaderText, text, 250);
  std::string bytes;
  Text_Encode(kTextEncodingMacRoman, text, Uni_strlen(text), bytes);
  // Text beyond 512 bytes is cut, and a shorter text leaves zeros after it, so the picture data
  // starts at a fixed offset.
  std::memcpy(header.data(), bytes.data(), std::min<size_t>(bytes.size(), kPictHeaderSize));
  if (sp_error* failed = SaveWhole(path, kErrPictShort, [&](FILE* f) {
        return std::fwrite(header.data(), 1, header.size(), f) == header.size() &&
               std::fwrite(picture.data(), 1, picture.size(), f) == picture.size();
      }))
    return failed;
  File_SetType(path, kPictType);
  return nullptr;
}

int Sprite_PlotScaled(sprite_area* area, const char* name, const wimp_point& position,
                      const sprite_scalefactors& factors, const char* table) {
  Reset();
  if (!area || !name || !table || area->size < kSpriteHeaderOffset) return 0;
  uint8_t* base = reinterpret_cast<uint8_t*>(area);
  // Walk the sprites while their headers lie inside the area.
  sprite_header* found = nullptr;
  int64_t offset = area->first_sprite;
  for (int i = 0;
       i < area->sprite_count && offset >= kSpriteHeaderOffset && offset + int64_t(sizeof(sprite_header)) <= area->size;
       ++i) {
    auto* h = reinterpret_cast<sprite_header*>(base + offset);
    // A name that fills all 12 bytes has no terminator, so the comparison is limited to the field.
    // Unlike Sprite_Select, case is ignored here.
    bool same = h->name[kSpriteNameSize - 1] != 0 ? strncasecmp(h->name, name, kSpriteNameSize) == 0
                                                  : strcasecmp(h->name, name) == 0;
    if (same) {
      found = h;
      break;
    }
    if (h->next <= 0) break;  // a damaged offset would loop for ever
    offset += h->next;
  }
  if (!found) return 0;
  int bits = Sprite_BitsPerPixel(found->mode);
  if (bits == 0) {
    Msgs_Report(0, kErrMode);
    return 0;
  }
  int64_t W = found->width_words_1, U = found->trailing_bits;
  int64_t width = bits == 1 ? (W + 1) * 32 - U : bits == 4 ? (W + 1) * 8 - U / 4 : (W + 1) * 4 - U / 8;
  int64_t height = int64_t(found->height_1) + 1;
  int64_t rowBytes = (W + 1) * 4;
  const uint8_t* rows = reinterpret_cast<const uint8_t*>(found) + found->image;
  // The sprite may come from a loaded file, so its rows are tested against the area's size before
  // any is read, and zero divisors are refused before the divisions below.
  if (width <= 0 || height <= 0 || found->image < 0 || (rows - base) + rowBytes * height > area->size ||
      factors.xdiv == 0 || factors.ydiv == 0)
    return 0;
  // Multiplying before dividing keeps the fraction: a width of 5 at 3/2 gives 7, where dividing
  // first would give 6 or less.
  int64_t dw = width * factors.xmul / factors.xdiv, dh = height * factors.ymul / factors.ydiv;
  if (dw <= 0 || dh <= 0 || !GlobalDC) return 0;
  // Coordinates are held in 16 bits, so the far edges are capped at 32767. dw and dh keep their
  // full values, so the cap cuts the image off without squeezing it.
  tb::Rect dst = tb::MakeRect(position.x, position.y, static_cast<int>(std::min<int64_t>(position.x + dw, 32767)),
                              static_cast<int>(std::min<int64_t>(position.y + dh, 32767)));
  tb::Rect paint = tb::MakeRect(paint_rect.left, paint_rect.top, paint_rect.right, paint_rect.bottom);
  tb::Rect cut = tb::SectRect(dst, paint);
  if (tb::EmptyRect(cut)) return 0;
  tb::GWorldPtr world = nullptr;
  // The buffer covers just the visible part, which limits both memory and the pixels computed
  // below.
  if (tb::NewGWorld(&world, 8, &cut, buffCTabHandle) != tb::kNoErr) return 0;
  tb::Rect preview{};
  bool previewing = Runtime_Calls().PagePreview(&preview);
  // Translated values below 16 go through PCColour; higher ones are already indexes into the
  // buffer's colour table.
  auto colour = [](int index) { return static_cast<uint8_t>(index >= 0 && index < 16 ? PCColour[index] : index); };
  for (int y = cut.top; y < cut.bottom; ++y) {
    // Each destination row takes one source row: with 100 rows drawn as 50, row 10 reads row 20.
    // As y - dst.top stays below dh, sy stays below height.
    int64_t sy = (y - dst.top) * height / dh;
    const uint8_t* row = rows + sy * rowBytes;
    for (int x = cut.left; x < cut.right; ++x) {
      int64_t sx = (x - dst.left) * width / dw;
      uint8_t value;
      if (bits == 1) {
        // Bit 0 is the leftmost pixel of the byte; at 4 bits, further down, the low nibble is.
        bool set = (row[sx / 8] >> (sx % 8)) & 1;
        bool inside = tb::PtInRect(tb::Point{static_cast<int16_t>(y), static_cast<int16_t>(x)}, preview);
        // While a preview is active, pixels inside and outside its rectangle get different values;
        // otherwise the paper value depends on table[0].
        if (previewing)
          value = set ? (inside ? colour(static_cast<uint8_t>(table[1])) : 160) : (inside ? 32 : 92);
        else
          value = set ? colour(static_cast<uint8_t>(table[1])) : (table[0] == 12 ? 32 : 48);
      } else if (bits == 4) {
        int nibble = (row[sx / 2] >> ((sx % 2) * 4)) & 0x0F;
        value = colour(static_cast<uint8_t>(table[nibble]));
      } else {
        value = colour(static_cast<uint8_t>(table[row[sx]]));
      }
      // Buffer pixels count from 0, so the corner of the cut rectangle is subtracted.
      tb::SetBufferPixel(world, x - cut.left, y - cut.top, value);
    }
  }
  tb::PortSaver on(GlobalDC);
  tb::RGBColor fore, back;
  tb::GetForeColor(&fore);
  tb::GetBackColor(&back);
  // CopyBits tints its output with the port's foreground and background colours. They are set to
  // fixed palette entries for the copy and put back afterwards.
  tb::RGBForeColor(PaletteColour[7]);
  tb::RGBBackColor(PaletteColour[0]);
  tb::CopyBits(world, GlobalDC, cut, cut, tb::srcCopy);
  tb::RGBForeColor(fore);
  tb::RGBBackColor(back);
  // No path returns between the buffer's creation and this release; a new early return in that
  // stretch would leak it.
  tb::DisposeGWorld(world);
  return 0;
}

namespace {

// An uncompressed 1-bit or 8-bit BMP with a colour table, read through the
// bounded reader: every size and offset is checked against the file before
// the rows are taken. Pixels come out as sprites hold them (0 is paper).
bool ReadBmp(const std::vector<uint8_t>& file, bool infoOnly, TiffImage* out) {
  ByteReader r(file.data(), file.size());
  if (r.u8() != 'B' || r.u8() != 'M') return false;
  r.skip(8);
  const uint32_t dataOffset = r.u32();
  const uint32_t headerSize = r.u32();
  const int32_t width = r.i32();
  const int32_t rawHeight = r.i32();
  const uint16_t planes = r.u16(), bits = r.u16();
  const uint32_t compression = r.u32();
  r.skip(4);
  const int32_t xppm = r.i32();
  r.skip(4);
  uint32_t colours = r.u32();
  if (!r.ok() || headerSize < 40 || planes != 1 || (bits != 1 && bits != 8) || compression != 0) return false;
  // A negative height marks rows stored top first. Widening before the negation matters because
  // the lowest 32-bit value has no positive counterpart.
  const int64_t height = rawHeight < 0 ? -int64_t(rawHeight) : rawHeight;
  if (width <= 0 || width > kTiffMaxWidth || height <= 0 || height > kTiffMaxHeight) return false;
  const uint32_t maxColours = 1u << bits;
  // Zero in this field stands for a full table, 2 or 256 entries.
  if (colours == 0) colours = maxColours;
  if (colours > maxColours) return false;
  ByteReader table(file.data(), file.size());
  // The table follows the 14-byte file header and an info header of whatever size the file states;
  // the 64-bit sum cannot wrap.
  if (!table.skip(14 + uint64_t(headerSize)) || !table.fits(colours, 4)) return false;
  // Indexes beyond the stated colour count stay 0, so such pixels read as paper.
  uint8_t ink[256] = {};  // per colour index: how dark, 0 paper .. 255 black
  for (uint32_t i = 0; i < colours; ++i) {
    const int b = table.u8(), g = table.u8(), rd = table.u8();
    table.skip(1);
    // The weights add up to 100, so white gives 0 and black 255. Pure red has brightness 76 and
    // gives 179.
    ink[i] = static_cast<uint8_t>(255 - (rd * 30 + g * 59 + b * 11) / 100);
  }
  // File rows are padded to 32 bits: 33 pixels at 1 bit need two words, 8 bytes.
  const int64_t fileRow = ((int64_t(width) * bits + 31) / 32) * 4;
  ByteReader rows(file.data(), file.size());
  // This covers the whole pixel block, and the raw pointer reads below depend on it.
  if (!rows.skip(dataOffset) || !rows.fits(uint64_t(height), uint64_t(fileRow))) return false;
  TiffImage image;
  image.width = width;
  image.height = static_cast<int32_t>(height);
  image.bits = bits;
  image.dpi = xppm > 0 ? xppm / 39.37 : 0;
  image.rowBytes = Sprite_RowBytes(width, bits);
  if (!infoOnly) {
    image.rows.assign(static_cast<size_t>(image.rowBytes * height), 0);
    const uint8_t* data = file.data() + dataOffset;
    for (int64_t y = 0; y < height; ++y) {
      const uint8_t* in = data + (rawHeight < 0 ? y : height - 1 - y) * fileRow;
      uint8_t* row = image.rows.data() + y * image.rowBytes;
      if (bits == 8) {
        for (int32_t x = 0; x < width; ++x) row[x] = ink[in[x]];
      } else {
        // The darker of the two entries is ink. With white first, set bits are ink; with black
        // first, clear bits are.
        const bool zeroIsInk = ink[0] > ink[1];
        for (int32_t x = 0; x < width; ++x) {
          const bool set = (in[x >> 3] >> (7 - (x & 7))) & 1;
          // The file's leftmost pixel is bit 7 and the sprite's is bit 0. The rows start zeroed,
          // so only ink has to be written.
          if (set != zeroIsInk) row[x >> 3] |= static_cast<uint8_t>(1 << (x & 7));
        }
      }
    }
  }
  *out = std::move(image);
  return true;
}

// Reads a TIFF or BMP image file (told apart by their first bytes); with
// infoOnly only its size, depth and resolution.
bool ReadImageFile(const char16_t* path, bool infoOnly, TiffImage* out) {
  if (!path) return false;
  const std::string posix = Filename_SemiPosixToPosix(path);
  // Opening at the end lets tellg give the file's size.
  std::ifstream in(posix, std::ios::binary | std::ios::ate);
  if (posix.empty() || !in) return false;
  const std::streamoff size = in.tellg();
  // The lower limit also catches the -1 that tellg returns on failure.
  if (size < 8 || size > kMaxImageFileBytes) return false;
  in.seekg(0);
  char magic[2] = {};
  in.read(magic, 2);
  if (!in) return false;
  if ((magic[0] == 'I' && magic[1] == 'I') || (magic[0] == 'M' && magic[1] == 'M'))
    return infoOnly ? Tiff_ReadInfo(posix, out) : Tiff_Read(posix, out);
  if (magic[0] != 'B' || magic[1] != 'M') return false;
  std::vector<uint8_t> file(static_cast<size_t>(size));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(file.data()), size)) return false;
  return ReadBmp(file, infoOnly, out);
}

int64_t AreaBytesFor(const TiffImage& image) { return kSpriteImageOffset + image.rowBytes * image.height; }

}  // namespace

// Outputs are written only on success, so a failed call leaves the caller's variables untouched.
sp_error* Sprite_PreLoad(const char16_t* path, int* size, int* mode, int* width, int* height, int* dpi, int) {
  Reset();
  TiffImage info;
  if (!ReadImageFile(path, true, &info)) return Fail(kErrUnreadable);
  const int64_t bytes = AreaBytesFor(info) - 8;
  // The margin leaves room for callers to add back their 8 bytes without overflowing an int.
  if (bytes > INT32_MAX - 1024) return Fail(kErrUnreadable);
  if (size) *size = static_cast<int>(bytes);
  if (mode) *mode = info.bits == 1 ? kSpriteMode1Bit : kSpriteMode8Bit;
  if (width) *width = info.width;
  if (height) *height = info.height;
  // Rounds to the nearest whole number, and an unknown resolution of 0 stays 0.
  if (dpi) *dpi = static_cast<int>(info.dpi + 0.5);
  return nullptr;
}

sp_error* Sprite_Load(sprite_area* area, const char16_t* path) {
  Reset();
  if (!area) return Fail(kErrNoSprite);
  TiffImage info;
  // The size is checked against the area before the rows are decoded.
  if (!ReadImageFile(path, true, &info)) return Fail(kErrUnreadable);
  if (int64_t(area->size) < AreaBytesFor(info)) return Fail(kErrAreaTooSmall);
  TiffImage image;
  // The file is opened a second time, so its measurements are compared with the first reading; the
  // size check above holds only if they agree.
  if (!ReadImageFile(path, false, &image) || image.width != info.width || image.height != info.height ||
      image.bits != info.bits)
    return Fail(kErrUnreadable);
  area->first_sprite = kSpriteHeaderOffset;
  if (sp_error* e =
          Sprite_Create(area, "image", image.width, image.height, image.bits == 1 ? kSpriteMode1Bit : kSpriteMode8Bit))
    return e;
  std::memcpy(reinterpret_cast<uint8_t*>(area) + kSpriteImageOffset, image.rows.data(), image.rows.size());
  return nullptr;
}

sp_error* Sprite_SaveTIFF(sprite_area* area, const char16_t* path) {
  Reset();
  if (sp_error* e = CheckArea(area)) return e;
  if (!path) return Fail(kErrOpen);
  Geometry g = Measure(area);
  double dpi = 0;
  // Without a known page resolution the BMP default is used, 3780 / 39.37, about 96 dpi.
  if (!Runtime_Calls().PageImageResolution(area, &dpi) || dpi <= 0) dpi = kBmpDefaultResolution / 39.37;
  TiffImage image;
  image.width = g.width;
  image.height = g.height;
  image.bits = g.bits;
  image.dpi = dpi;
  // Rows are handed over with the area's own stride and bit order, unlike the BMP path, which
  // rebuilds each row.
  image.rowBytes = g.rowBytes;
  const uint8_t* rows = reinterpret_cast<uint8_t*>(area) + kSpriteImageOffset;
  image.rows.assign(rows, rows + g.rowBytes * g.height);
  return SaveWhole(path, kErrRowShort, [&](FILE* stream) { return Tiff_WriteStream(stream, image); });
}

void Resource_LoadSprites() {
  char16_t path[1100] = {};
  MakeResourcesFileName(path, u"Sprites");
  std::string posix = Filename_SemiPosixToPosix(path);
  std::ifstream in(posix, std::ios::binary | std::ios::ate);
  if (!in) return;
  std::streamoff length = in.tellg();
  if (length <= 0 || length > INT32_MAX - 4) return;
  // The file has no size word, so its contents go in 4 bytes from the start and its first word
  // lands on sprite_count.
  auto* block = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(length) + 4));
  if (!block) return;
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(block) + 4, length)) {
    std::free(block);
    return;
  }
  int32_t size = static_cast<int32_t>(length);
  std::memcpy(block, &size, 4);
  // The old block is released only after the new one is fully read, so a failed load keeps the
  // earlier sprites. Pointers into the old block are invalid from here on.
  std::free(ResourceSprites);
  ResourceSprites = reinterpret_cast<sprite_area*>(block);
}

// Only the size and depth are asked of the toolbox; the mode, eig and delta values are fixed.
int Screen_CacheModeInfo() {
  screen_mode = 27;
  screen_size = wimp_point{tb::ScreenWidth(), tb::ScreenHeight()};
  screen_bpp = tb::ScreenDepth();
  screen_eig = wimp_point{1, 1};
  screen_delta = wimp_point{1, 1};
  return 0;
}

void Screen_SizeForWindow(void*, tb::Rect&) {}

void Sound_SysBeep() { tb::SysBeep(30); }

// Reverses the bits within one byte, not the order of bytes: 0x13 becomes 0xC8. A null pointer is
// ignored.
void reverseEndian(char* byte) {
  if (!byte) return;
  uint8_t b = static_cast<uint8_t>(*byte), r = 0;
  for (int i = 0; i < 8; ++i)
    if (b & (1u << i)) r |= static_cast<uint8_t>(0x80u >> i);
  *byte = static_cast<char>(r);
}

// Copies four bytes in the machine's own byte order, so p need not be aligned but must have four
// readable bytes. Null gives 0.
int chartoint(const char* p) {
  int32_t v = 0;
  if (p) std::memcpy(&v, p, 4);
  return v;
}
