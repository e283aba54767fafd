// The outside tools a test reads the program's files with (poppler's
// pdfinfo and pdftoppm among them): the standard output of a shell
// command, and the grey picture a tool wrote as a binary PGM file.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

inline std::string RunTool(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// Grey levels, 0 black to 255 white, row after row.
struct GreyImage {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;
  // White outside the picture.
  int at(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height ? pixels[static_cast<size_t>(y) * width + x] : 255;
  }
};

// Empty (width 0) when the file is missing or not an 8-bit binary PGM.
inline GreyImage ReadPgm(const std::string& path) {
  GreyImage g;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  in >> magic >> g.width >> g.height >> maxValue;
  in.get();
  if (magic != "P5" || maxValue != 255 || g.width <= 0 || g.height <= 0) return GreyImage{};
  g.pixels.resize(static_cast<size_t>(g.width) * g.height);
  in.read(reinterpret_cast<char*>(g.pixels.data()), static_cast<std::streamsize>(g.pixels.size()));
  if (!in) return GreyImage{};
  return g;
}
