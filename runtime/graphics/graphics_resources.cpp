// The PICT and clut resource readers: a picture's commands are checked when
// the resource files are read and replayed into a recording port when the
// picture is asked for.
#include "runtime/graphics/graphics_resources.h"

#include <sstream>
#include <string>
#include <vector>

#include "platform/resources.h"
#include "platform/toolbox/qd_draw.h"
#include "platform/toolbox/text.h"

namespace {

// Turns text blocks from the resource files into recorded pictures and colour tables.
// GFX_RegisterResourceTypes gives the loader a check for each block type, and the getters later
// fetch a block by id, check it again and build a new object from it. Pictures and icons share one
// command interpreter, which runs once with no port to check the lines and once with a scratch
// port to record them. This limit bounds both sides of a picture's frame.
constexpr int kMaxPictureSide = 4096;  // pixels

// Reads exactly n integers and leaves the rest of the line in the stream, which is how the text
// command gets at its quoted string. After a failure the vector may be short, so callers test the
// result before they index it.
bool ReadInts(std::istringstream& in, std::vector<int>& out, size_t n) {
  out.clear();
  for (size_t i = 0; i < n; ++i) {
    int v;
    if (!(in >> v)) return false;
    out.push_back(v);
  }
  return true;
}

bool Colour(const std::vector<int>& v) {
  for (int c : v)
    if (c < 0 || c > 255) return false;
  return true;
}

// Checks (port null) or draws (port set) one command line.
bool Command(const std::string& line, std::string& error) {
  std::istringstream in(line);
  std::string op;
  in >> op;
  std::vector<int> v;
  // Sets the message and returns false, so a branch can report and leave in one statement.
  auto bad = [&](const std::string& why) {
    error = "\"" + line + "\": " + why;
    return false;
  };
  // The mode comes from the current port, not from a parameter: CheckDrawing installs a null port
  // and LoadDrawing its scratch port. Each branch parses its arguments before it looks at this
  // flag, so both passes accept the same lines.
  bool draw = tb::GetPort() != nullptr;
  if (op == "fore" || op == "back") {
    if (!ReadInts(in, v, 3) || !Colour(v)) return bad("needs red green blue of 0..255");
    if (draw) {
      tb::RGBColor c{tb::Channel16(v[0]), tb::Channel16(v[1]), tb::Channel16(v[2])};
      if (op == "fore")
        tb::RGBForeColor(c);
      else
        tb::RGBBackColor(c);
    }
    return true;
  }
  if (op == "pensize") {
    if (!ReadInts(in, v, 2) || v[0] < 1 || v[1] < 1 || v[0] > 64 || v[1] > 64)
      return bad("needs width height of 1..64");
    if (draw) tb::PenSize(v[0], v[1]);
    return true;
  }
  if (op == "line") {
    if (!ReadInts(in, v, 4)) return bad("needs x1 y1 x2 y2");
    if (draw) {
      tb::MoveTo(v[0], v[1]);
      tb::LineTo(v[2], v[3]);
    }
    return true;
  }
  if (op == "poly") {
    std::vector<int> pts;
    int x;
    while (in >> x) pts.push_back(x);
    // Six numbers are the least that make a triangle, and an odd count would leave an x without
    // its y.
    if (pts.size() < 6 || pts.size() % 2) return bad("needs three or more x y pairs");
    if (draw) {
      tb::PolyHandle p = tb::OpenPoly();
      tb::MoveTo(pts[0], pts[1]);
      for (size_t i = 2; i < pts.size(); i += 2) tb::LineTo(pts[i], pts[i + 1]);
      // Returns to the first point to close the outline: "4 20 14 6 24 20" moves to (4, 20), draws
      // to (14, 6) and (24, 20), then back to (4, 20).
      tb::LineTo(pts[0], pts[1]);
      tb::ClosePoly();
      tb::PaintPoly(p);
      tb::KillPoly(p);
    }
    return true;
  }
  if (op == "text") {
    if (!ReadInts(in, v, 3) || v[2] < 1 || v[2] > 200) return bad("needs x y size and a quoted text");
    std::string rest;
    std::getline(in, rest);
    // The first and the last quote delimit the string, so quotes between them are kept as text. A
    // lone quote makes both positions equal and is refused.
    size_t a = rest.find('"'), b = rest.rfind('"');
    if (a == std::string::npos || b == a) return bad("needs a quoted text");
    if (draw) {
      tb::TextFont(tb::kFontHelvetica);
      tb::TextSize(v[2]);
      tb::MoveTo(v[0], v[1]);
      tb::DrawString(rest.substr(a + 1, b - a - 1));
    }
    return true;
  }
  if (op == "paint" || op == "frame" || op == "erase" || op == "invert") {
    std::string shape;
    in >> shape;
    // A roundrect has the corner oval's width and height after its four edges.
    size_t n = shape == "roundrect" ? 6 : 4;
    if ((shape != "rect" && shape != "oval" && shape != "roundrect") || !ReadInts(in, v, n))
      return bad("needs rect, oval or roundrect and its numbers");
    if (!draw) return true;
    tb::Rect r = tb::MakeRect(v[0], v[1], v[2], v[3]);
    if (shape == "rect") {
      if (op == "paint")
        tb::PaintRect(r);
      else if (op == "frame")
        tb::FrameRect(r);
      else if (op == "erase")
        tb::EraseRect(r);
      else
        tb::InvertRect(r);
    } else if (shape == "oval") {
      if (op == "paint")
        tb::PaintOval(r);
      else if (op == "frame")
        tb::FrameOval(r);
      else if (op == "erase")
        tb::EraseOval(r);
      else
        tb::InvertOval(r);
    } else {
      if (op == "paint")
        tb::PaintRoundRect(r, v[4], v[5]);
      else if (op == "frame")
        tb::FrameRoundRect(r, v[4], v[5]);
      else if (op == "erase")
        tb::EraseRoundRect(r, v[4], v[5]);
      else
        tb::InvertRoundRect(r, v[4], v[5]);
    }
    return true;
  }
  return bad("unknown command");
}

bool FrameOf(const ResRawBlock& b, int& w, int& h, std::string& error) {
  std::istringstream in(b.header);
  if (!(in >> w >> h) || w < 1 || h < 1 || w > kMaxPictureSide || h > kMaxPictureSide) {
    error = "PICT " + std::to_string(b.id) + ": needs a width and height of 1.." + std::to_string(kMaxPictureSide);
    return false;
  }
  return true;
}

bool CheckDrawing(const char* type, const ResRawBlock& b, std::string& error) {
  int w, h;
  if (!FrameOf(b, w, h, error)) return false;
  // With no current port, Command parses and draws nothing.
  tb::PortSaver none(nullptr);
  for (const std::string& line : b.lines) {
    // A blank line has no command word and would otherwise be refused as unknown.
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    if (!Command(line, error)) {
      error = std::string(type) + " " + std::to_string(b.id) + ": " + error;
      return false;
    }
  }
  return true;
}
// The loader's check takes no type name, so each type gets a small wrapper that supplies its own.
bool CheckPicture(const ResRawBlock& b, std::string& error) { return CheckDrawing("PICT", b, error); }
bool CheckIcon(const ResRawBlock& b, std::string& error) { return CheckDrawing("cicn", b, error); }

// Replays a drawing block of the given type into a new picture.
tb::PicHandle LoadDrawing(const char* type, int id) {
  // The types are registered before the load so that their checks are in place when the files are
  // read.
  GFX_RegisterResourceTypes();
  Res_Load();
  ResRawBlock b;
  if (!Res_GetBlock(type, id, b)) return nullptr;
  std::string error;
  // A block that fails gives null here, before a port or picture exists, so no partly drawn
  // picture is returned.
  if (!CheckDrawing(type, b, error)) return nullptr;
  int w, h;
  FrameOf(b, w, h, error);
  // The port only has to be current for recording and for Command to draw. Its size does not
  // matter, since the picture's frame comes from w and h.
  tb::GrafPtr scratch = tb::NewPort(1, 1);
  tb::PortSaver on(scratch);
  tb::PicHandle pic = tb::OpenPicture(tb::MakeRect(0, 0, w, h));
  for (const std::string& line : b.lines)
    if (line.find_first_not_of(" \t") != std::string::npos) Command(line, error);
  tb::ClosePicture();
  tb::DisposePort(scratch);
  return pic;
}

// The header's count sets the valid indices, 0 to count - 1. GetColourTableResource relies on this
// check when it writes entries without a bounds test of its own.
bool CheckTable(const ResRawBlock& b, std::string& error) {
  std::istringstream head(b.header);
  int count;
  if (!(head >> count) || count < 1 || count > 256) {
    error = "clut " + std::to_string(b.id) + ": needs an entry count of 1..256";
    return false;
  }
  for (const std::string& line : b.lines) {
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    std::istringstream in(line);
    std::vector<int> v;
    if (!ReadInts(in, v, 4) || v[0] < 0 || v[0] >= count || !Colour({v[1], v[2], v[3]})) {
      error = "clut " + std::to_string(b.id) + ": \"" + line + "\" needs an index and red green blue";
      return false;
    }
  }
  return true;
}

// Adapts the 16-bit id of the toolbox's loader hook to GetColourTableResource.
tb::CTabHandle LoadTable(int16_t id) { return GetColourTableResource(id); }

}  // namespace

void GFX_RegisterResourceTypes() {
  // The initialiser of a function-local static runs once, so later calls register nothing.
  static bool done = [] {
    Res_RegisterBlockType("PICT", CheckPicture);
    Res_RegisterBlockType("cicn", CheckIcon);
    Res_RegisterBlockType("clut", CheckTable);
    tb::SetColorTableLoader(LoadTable);
    return true;
  }();
  (void)done;
}

tb::PicHandle GetPicture(int id) { return LoadDrawing("PICT", id); }

tb::PicHandle GetCIcon(int id) { return LoadDrawing("cicn", id); }

void ReleaseResource(tb::PicHandle picture) { tb::KillPicture(picture); }

tb::CTabHandle GetColourTableResource(int id) {
  GFX_RegisterResourceTypes();
  Res_Load();
  ResRawBlock b;
  std::string error;
  if (!Res_GetBlock("clut", id, b) || !CheckTable(b, error)) return nullptr;
  std::istringstream head(b.header);
  int count = 0;
  head >> count;
  auto t = std::make_shared<tb::ColorTable>();
  t->id = static_cast<int16_t>(id);
  // Every entry starts black, so the body needs to list only the others.
  t->entries.assign(count, tb::RGBColor{});
  for (const std::string& line : b.lines) {
    std::istringstream in(line);
    std::vector<int> v;
    // A blank line yields no numbers and is passed over. When an index is repeated, the later line
    // wins.
    if (ReadInts(in, v, 4))
      t->entries[v[0]] = tb::RGBColor{tb::Channel16(v[1]), tb::Channel16(v[2]), tb::Channel16(v[3])};
  }
  return t;
}
