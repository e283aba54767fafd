// Grey TIFF files through libtiff; see tiff_image.h.
#include "platform/tiff_image.h"

#include <sys/stat.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/whole_file.h"

namespace {

// libtiff reports through global handlers; a refused file is reported by
// the caller with its own message, so the library's texts are dropped.
void Quiet() {
  // The handlers belong to the whole process, so one call_once serves readers and writers on all
  // threads without two of them setting the handlers at the same moment.
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  });
}

// Takes 1-bit or 8-bit widths, rounds to whole bytes and then up to a multiple of 4. A width of 33
// gives 5 and then 8 bytes at 1 bit, 33 and then 36 at 8 bits.
int64_t RowBytesFor(int64_t width, int bits) {
  const int64_t n = bits == 1 ? (width + 7) / 8 : width;
  return (n + 3) & ~int64_t(3);
}

// Mirrors the bits of a byte, since libtiff hands over the leftmost pixel in the highest bit and
// the rows here keep it in the lowest: 0x06 becomes 0x60. Doing it twice gives the byte back, so
// reading and writing share it.
uint8_t Reversed(uint8_t b) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i)
    if (b & (1 << i)) r |= static_cast<uint8_t>(0x80 >> i);
  return r;
}

// Closes the file on every way out of ReadFile, early refusals included; a failed open leaves tif
// null and closes nothing.
struct Closer {
  TIFF* tif;
  ~Closer() {
    if (tif) TIFFClose(tif);
  }
};

// The checks of Tiff_ReadInfo on an open file; photometric gives whether
// white is 0.
bool Measure(TIFF* tif, int64_t fileSize, TiffImage* out, bool* whiteIsZero) {
  uint32_t w = 0, h = 0;
  uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISWHITE, planar = PLANARCONFIG_CONTIG;
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h)) return false;
  // The defaulted lookups fill in the standard's value when a tag is absent, so a bilevel file
  // that omits its depth still counts as 1 bit, one sample.
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) photometric = PHOTOMETRIC_MINISWHITE;
  // The limits are tested while the sizes are still unsigned, so the later casts to int32_t cannot
  // turn a huge value negative.
  if (w == 0 || h == 0 || w > uint32_t(kTiffMaxWidth) || h > uint32_t(kTiffMaxHeight)) return false;
  if ((bits != 1 && bits != 8) || samples != 1 || TIFFIsTiled(tif)) return false;
  if (photometric != PHOTOMETRIC_MINISWHITE && photometric != PHOTOMETRIC_MINISBLACK) return false;
  // Every strip lies inside the file, and an uncompressed strip holds the
  // bytes of its rows.
  const uint32_t strips = TIFFNumberOfStrips(tif);
  // A file without this tag gets a very large default, meaning a single strip; hence the min with
  // h below.
  uint32_t rowsPerStrip = h;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  if (rowsPerStrip == 0) return false;
  // Rounds up the number of strips the height needs: 100 rows at 32 a strip give (100 + 31) / 32 =
  // 4. The 64-bit sums cannot wrap.
  const uint64_t wanted = (uint64_t(h) + std::min<uint64_t>(rowsPerStrip, h) - 1) / std::min<uint64_t>(rowsPerStrip, h);
  if (strips == 0 || strips != wanted) return false;
  uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  const uint64_t scanline = (uint64_t(w) * bits + 7) / 8;
  for (uint32_t s = 0; s < strips; ++s) {
    const uint64_t offset = TIFFGetStrileOffset(tif, s), count = TIFFGetStrileByteCount(tif, s);
    // Subtracting the offset from the file size, once it is known to fit, avoids the overflow that
    // offset + count could have.
    if (count == 0 || offset > uint64_t(fileSize) || count > uint64_t(fileSize) - offset) return false;
    if (compression == COMPRESSION_NONE) {
      // The last strip may be short: with 100 rows at 32 a strip, strip 3 holds 100 - 96 = 4.
      // Compressed strips have no such predictable size, so their faults show up only when the
      // rows are decoded.
      const uint64_t stripRows = std::min<uint64_t>(rowsPerStrip, h - uint64_t(s) * rowsPerStrip);
      if (count < stripRows * scanline) return false;
    }
  }
  out->width = static_cast<int32_t>(w);
  out->height = static_cast<int32_t>(h);
  out->bits = bits;
  out->rowBytes = RowBytesFor(w, bits);
  float xres = 0;
  uint16_t unit = RESUNIT_INCH;
  TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
  out->dpi = 0;
  // A resolution per centimetre is converted, 118.11 becoming about 300 dpi. A missing or
  // out-of-range value leaves dpi at 0.
  if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres) && xres > 0 && xres < 100000)
    out->dpi = unit == RESUNIT_CENTIMETER ? xres * 2.54 : xres;
  *whiteIsZero = photometric == PHOTOMETRIC_MINISWHITE;
  return true;
}

// Gives -1 for a missing path or anything but a regular file, which ReadFile's minimum size then
// refuses.
int64_t FileSize(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return st.st_size;
}

// Opens and checks the file; with infoOnly gives its size only, else
// decodes its rows too.
bool ReadFile(const std::string& posixPath, bool infoOnly, TiffImage* out) {
  Quiet();
  const int64_t size = FileSize(posixPath);
  if (size < 8) return false;
  Closer c{TIFFOpen(posixPath.c_str(), "r")};
  if (!c.tif) return false;
  // Everything is gathered in a local image and moved out at the end, so a failure halfway leaves
  // the caller's image as it was.
  TiffImage image;
  bool whiteIsZero = true;
  if (!Measure(c.tif, size, &image, &whiteIsZero)) return false;
  if (infoOnly) {
    *out = std::move(image);
    return true;
  }
  const tmsize_t scanline = TIFFScanlineSize(c.tif);
  const int64_t used = (int64_t(image.width) * image.bits + 7) / 8;
  // The copy below reads used bytes from each decoded line, so a shorter libtiff scanline would be
  // overrun.
  if (scanline < used) return false;
  // Filling with 0 makes the padding at the end of each row paper.
  image.rows.assign(static_cast<size_t>(image.rowBytes * image.height), 0);
  std::vector<uint8_t> line(static_cast<size_t>(scanline));
  for (int32_t y = 0; y < image.height; ++y) {
    // Rows are asked for from the top down, because compressed strips can only be decoded in
    // sequence.
    if (TIFFReadScanline(c.tif, line.data(), uint32_t(y), 0) != 1) return false;
    uint8_t* row = image.rows.data() + y * image.rowBytes;
    for (int64_t i = 0; i < used; ++i) {
      // Stored values must grow toward black, so a file whose 0 is black has its bytes inverted.
      uint8_t b = whiteIsZero ? line[i] : static_cast<uint8_t>(~line[i]);
      row[i] = image.bits == 1 ? Reversed(b) : b;
    }
    // At width 10 the mask is (1 << 2) - 1 = 3, which keeps two pixels of the second byte. The
    // inversion above would otherwise turn zero padding black.
    if (image.bits == 1 && (image.width & 7))  // bits beyond the last pixel stay paper
      row[used - 1] &= static_cast<uint8_t>((1u << (image.width & 7)) - 1);
  }
  *out = std::move(image);
  return true;
}

}  // namespace

bool Tiff_ReadInfo(const std::string& posixPath, TiffImage* out) { return ReadFile(posixPath, true, out); }

bool Tiff_Read(const std::string& posixPath, TiffImage* out) { return ReadFile(posixPath, false, out); }

namespace {

// libtiff's input and output over the stdio stream of a file being saved
// (platform/whole_file.h), which opens and closes the stream itself.
tmsize_t StreamRead(thandle_t h, void* data, tmsize_t n) {
  return static_cast<tmsize_t>(std::fread(data, 1, static_cast<size_t>(n), static_cast<FILE*>(h)));
}
tmsize_t StreamWrite(thandle_t h, void* data, tmsize_t n) {
  return static_cast<tmsize_t>(std::fwrite(data, 1, static_cast<size_t>(n), static_cast<FILE*>(h)));
}
// fseeko reports only success, while libtiff expects the new position, so ftello supplies it.
toff_t StreamSeek(thandle_t h, toff_t offset, int whence) {
  auto* stream = static_cast<FILE*>(h);
  if (::fseeko(stream, static_cast<off_t>(offset), whence) != 0) return static_cast<toff_t>(-1);
  return static_cast<toff_t>(::ftello(stream));
}
// TIFFClose calls this; doing nothing leaves the stream to the save that opened it.
int StreamLeftOpen(thandle_t) { return 0; }
toff_t StreamSize(thandle_t h) {
  auto* stream = static_cast<FILE*>(h);
  // Bytes still in the stdio buffer are not yet part of the size fstat sees.
  std::fflush(stream);
  struct stat info {};
  return ::fstat(::fileno(stream), &info) == 0 ? static_cast<toff_t>(info.st_size) : 0;
}
// Answering 0 declines memory mapping, so libtiff goes through the read and seek functions.
int StreamNotMapped(thandle_t, void**, toff_t*) { return 0; }
void StreamNoUnmap(thandle_t, void*, toff_t) {}

}  // namespace

bool Tiff_WriteStream(FILE* stream, const TiffImage& image) {
  Quiet();
  if (!stream) return false;
  if (image.width <= 0 || image.height <= 0 || (image.bits != 1 && image.bits != 4 && image.bits != 8)) return false;
  // Guards the row copies below against reading past the end of rows.
  if (int64_t(image.rows.size()) < image.rowBytes * image.height) return false;
  TIFF* tif = TIFFClientOpen("image", "w", stream, StreamRead, StreamWrite, StreamSeek, StreamLeftOpen, StreamSize,
                             StreamNotMapped, StreamNoUnmap);
  if (!tif) return false;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(image.width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(image.height));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(image.bits));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, image.bits == 1 ? COMPRESSION_CCITTFAX4 : COMPRESSION_PACKBITS);
  // The default strip size is worked out from the tags set so far, so this follows the size, depth
  // and compression. All tags have to be set before the first scanline is written.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, image.bits == 1 ? uint32_t(image.height) : TIFFDefaultStripSize(tif, 0));
  // With no known resolution the tags are left out, and reading the file back gives dpi 0 again.
  if (image.dpi > 0) {
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(image.dpi));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(image.dpi));
  }
  const int64_t used = (int64_t(image.width) * image.bits + 7) / 8;
  std::vector<uint8_t> row(static_cast<size_t>(used));
  bool ok = true;
  for (int32_t y = 0; y < image.height && ok; ++y) {
    // Each row is copied first because the bit reversal works in place and the image is const.
    // Only the used bytes go out: 5 pixels at 4 bits take 3.
    std::memcpy(row.data(), image.rows.data() + y * image.rowBytes, row.size());
    if (image.bits == 1)
      for (auto& b : row) b = Reversed(b);
    ok = TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) == 1;
  }
  // The directory goes out at the flush; the close would drop its failure.
  ok = ok && TIFFFlush(tif) == 1;
  // Runs after a failure too, to free libtiff's state.
  TIFFClose(tif);
  return ok;
}

bool Tiff_Write(const std::string& posixPath, const TiffImage& image) {
  return WholeFile_Save(
             posixPath, [&](FILE* stream) { return Tiff_WriteStream(stream, image); }, FileSaveSync::ToDisc)
      .saved();
}
