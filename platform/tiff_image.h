// Grey TIFF files through libtiff: the one place the program reads or
// writes TIFF. Pixels are kept as the program's sprites keep them: values
// grow toward black (0 is paper), 1-bit rows hold their leftmost pixel in
// the lowest bit of each byte, rows padded to a multiple of 4 bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct TiffImage {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bits = 0;  // 1 or 8
  double dpi = 0;    // 0 when the file gives none
  int64_t rowBytes = 0;
  std::vector<uint8_t> rows;  // height x rowBytes
};

// Limits of an image the program takes in.
inline constexpr int32_t kTiffMaxWidth = 16383;
inline constexpr int32_t kTiffMaxHeight = 32767;

// Reads the size, depth and resolution only (rows stays empty). False for
// a file that is not a 1-bit or 8-bit one-sample grey TIFF in strips
// within the limits, or whose strips reach beyond the file's end.
bool Tiff_ReadInfo(const std::string& posixPath, TiffImage* out);
// Reads the whole image; false, leaving out untouched, for any file
// Tiff_ReadInfo refuses or whose rows cannot all be decoded.
bool Tiff_Read(const std::string& posixPath, TiffImage* out);
// Writes the image (1, 4 or 8 bits; white 0; 1-bit pages compressed as fax
// group 4, 8-bit ones as PackBits) into stream, a file opened for reading
// and writing by the whole-or-nothing save (platform/whole_file.h); false
// when it could not all be written. The stream stays open.
bool Tiff_WriteStream(FILE* stream, const TiffImage& image);
// The same into a file at posixPath, whole or not at all; false when the
// old file, if any, was kept.
bool Tiff_Write(const std::string& posixPath, const TiffImage& image);
