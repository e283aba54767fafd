// PNG output with libpng: rows converted from the port's pixels (direct or
// through its colour table) to RGB, written to "<path>.part" and renamed.
#include "platform/toolbox/png.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace tb {

// Clips the requested area to the port, then streams it to libpng one row at a time. Each pixel
// goes from local coordinates to a buffer position, through PixelColor to 16-bit channels and
// through Channel8 to bytes. The failure paths after the file is opened close it and remove the
// temporary file before reporting a reason.
bool WritePortPNG(GrafPtr port, const std::string& path, const Rect* area, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (!port) return fail("no port");
  Rect r = area ? SectRect(*area, port->portRect) : port->portRect;
  if (EmptyRect(r)) return fail("empty area");
  std::string temp = path + ".part";
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return fail(std::string("cannot create ") + temp + ": " + std::strerror(errno));
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    std::remove(temp.c_str());
    return fail("out of memory");
  }
  // Constructed before setjmp, so a longjmp out of libpng does not jump past its construction or
  // destruction.
  std::vector<png_byte> row(static_cast<size_t>(Width(r)) * 3);
  // With no error handler installed, libpng reports failures by jumping back here, which makes
  // setjmp return non-zero.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    std::remove(temp.c_str());
    return fail("cannot write " + path);
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, Width(r), Height(r), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) {
      // With portRect.left 10 and r.left 15, x = 15 reads buffer column 5 but fills the row from
      // byte 0.
      RGBColor c = PixelColor(port, GetBufferPixel(port, x - port->portRect.left, y - port->portRect.top));
      png_byte* p = &row[static_cast<size_t>(x - r.left) * 3];
      p[0] = Channel8(c.red);
      p[1] = Channel8(c.green);
      p[2] = Channel8(c.blue);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // fclose flushes buffered bytes, so a full disk may show up only here.
  bool closed = std::fclose(f) == 0;
  if (!closed || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return fail("cannot write " + path);
  }
  return true;
}

}  // namespace tb
