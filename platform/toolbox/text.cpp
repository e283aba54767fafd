// Text through Pango: a layout per call with the port's font, style and
// size (points taken as pixels, 72 dpi), rendered into an 8-bit coverage
// mask of the text's extents and applied to the port by the text mode, so
// direct and indexed ports, clipping and picture recording all work alike.
#include "platform/toolbox/text.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <set>

#include "platform/music_font.h"
#include "platform/toolbox/qd_raster.h"

namespace tb {
namespace {

// Turns UTF-8 text into measurements, port pixels or vector drawing. A family number becomes a
// face list, the list and style bits become a Pango description, and a layout built from that is
// measured, rendered into a mask for ApplyMask, or shown on a caller's cairo context. Text in the
// music family branches off to the musicfont functions instead. The port setters store state that
// is read later, when text is measured or drawn. This mutex is not recursive, so a function that
// takes it must not be called with it held.
std::mutex g_textMutex;  // guards the shared measuring context and registry

// Works byte by byte. The cast to unsigned char is needed because std::tolower is undefined for
// negative values, which the bytes of non-ASCII UTF-8 become where char is signed.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Ties a family number to its name and to the comma-separated face list handed to Pango, which
// tries the faces in order.
struct Classic {
  int16_t number;
  const char* name;
  const char* faces;
};
// Searches take the first match. The name Geneva stands here twice, for the application font and
// for Geneva itself, so a lookup by name has to choose between them.
const Classic kClassic[] = {
    {kFontSystem, "Lucida Grande", "DejaVu Sans"},
    {kFontApplication, "Geneva", "DejaVu Sans"},
    {kFontGeneva, "Geneva", "DejaVu Sans"},
    {kFontMonaco, "Monaco", "DejaVu Sans Mono"},
    {kFontTimes, "Times", "Liberation Serif,Tinos,DejaVu Serif"},
    {kFontHelvetica, "Helvetica", "Liberation Sans,Arimo,DejaVu Sans"},
    {kFontCourier, "Courier", "Liberation Mono,Cousine,DejaVu Sans Mono"},
};
// Names must be written in lower case, because they are compared with input that has already been
// lowered. They have no fixed number; FMGetFontFamilyFromName gives them one from the registry.
const struct {
  const char* name;
  const char* faces;
} kAliases[] = {
    {"times new roman", "Liberation Serif,Tinos,DejaVu Serif"},
    {"arial", "Liberation Sans,Arimo,DejaVu Sans"},
    {"courier new", "Liberation Mono,Cousine,DejaVu Sans Mono"},
    {"lucida grande", "DejaVu Sans"},
};

// Families numbered at run time, under the name first asked for. Entries are added and not
// removed, which lets the map's size serve as the source of the next number. Read and write it
// with g_textMutex held.
std::map<int16_t, std::string>& Registered() {
  static std::map<int16_t, std::string> families;
  return families;
}

// Asks Fontconfig's default configuration for fonts matching just the family name. The pattern,
// object set and result are all owned here and must each be destroyed.
bool Installed(const std::string& family) {
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* set = FcFontList(nullptr, pat, os);
  bool found = set && set->nfont > 0;
  if (set) FcFontSetDestroy(set);
  FcObjectSetDestroy(os);
  FcPatternDestroy(pat);
  return found;
}

// Reads the registry, so the caller holds g_textMutex. A registered name goes through FontFaceFor
// again, so that an alias still reaches its substitutes: Arial registered as 1024 yields the
// Liberation Sans list. An unknown number falls back to DejaVu Sans.
std::string FacesForFamily(int16_t family) {
  for (const Classic& c : kClassic)
    if (c.number == family) return c.faces;
  auto it = Registered().find(family);
  if (it != Registered().end()) return FontFaceFor(it->second);
  return "DejaVu Sans";
}

// The caller frees the result. Underline is not part of a Pango description; MakeLayout adds it as
// an attribute.
PangoFontDescription* Describe(const TextState& ts) {
  PangoFontDescription* desc = pango_font_description_new();
  std::string faces;
  { faces = FacesForFamily(ts.font); }
  pango_font_description_set_family(desc, faces.c_str());
  // An absolute size is in device units times PANGO_SCALE (1024), so size 12 becomes 12288
  // whatever the resolution. Zero and negative sizes are drawn as 1.
  pango_font_description_set_absolute_size(desc, std::max<int>(ts.size, 1) * PANGO_SCALE);
  if (ts.face & kStyleBold) pango_font_description_set_weight(desc, PANGO_WEIGHT_BOLD);
  if (ts.face & kStyleItalic) pango_font_description_set_style(desc, PANGO_STYLE_ITALIC);
  return desc;
}

// Whether a layout's advances are rounded to whole pixels (text drawn into
// ports) or kept as the outlines give them (text drawn as vectors, where
// the context's units are not pixels).
enum class Metrics { kPixelRounded, kOutline };

// A layout of the text on the given context.
PangoLayout* MakeLayout(cairo_t* cr, const TextState& ts, std::string_view utf8,
                        Metrics metrics = Metrics::kPixelRounded) {
  // The caller owns the layout and releases it with g_object_unref.
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoContext* ctx = pango_layout_get_context(layout);
  pango_cairo_context_set_resolution(ctx, 72.0);
  cairo_font_options_t* opts = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(
      opts, metrics == Metrics::kPixelRounded ? CAIRO_HINT_METRICS_ON : CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(ctx, opts);
  cairo_font_options_destroy(opts);
  // The context was altered after the layout was made from it; without this call the layout could
  // go on using what it had worked out from the old settings.
  pango_layout_context_changed(layout);
  PangoFontDescription* desc = Describe(ts);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  if (ts.face & kStyleUnderline) {
    PangoAttrList* attrs = pango_attr_list_new();
    // An attribute given no range covers the whole text. The list takes over the attribute and the
    // layout keeps its own reference to the list, so the list alone is released here.
    pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
  }
  // The length is passed because a string_view need not end in a zero byte.
  pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
  return layout;
}

// A context for measuring only.
cairo_t* MeasureContext() {
  // Made once and kept for the life of the process. One pixel is enough, since extents do not
  // depend on the surface's size. Sharing the context is why measuring needs g_textMutex.
  static cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  static cairo_t* cr = cairo_create(surface);
  return cr;
}

// The caller holds g_textMutex. Width comes from the logical extents, not the ink, so trailing
// spaces count and the pen lands where the next text should begin.
TextExtent Measure(const TextState& ts, std::string_view utf8) {
  if (ts.font == musicfont::kFamilyNumber) {
    musicfont::LineMetrics m = musicfont::Metrics(ts.size);
    return TextExtent{musicfont::Advance(utf8, ts.size), m.height, m.ascent};
  }
  PangoLayout* layout = MakeLayout(MeasureContext(), ts, utf8);
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  TextExtent e;
  e.width = logical.width;
  e.height = logical.height;
  // The baseline is in Pango units and the division drops any fraction: 11776 / 1024 gives 11.
  e.ascent = pango_layout_get_baseline(layout) / PANGO_SCALE;
  g_object_unref(layout);
  return e;
}

// Applies a coverage mask (mw x mh bytes, rows stride apart) whose top-left
// corner stands at local (originH, originV) to the port in the text mode,
// cut to clip (local coordinates, may be null).
void ApplyMask(GrafPort* port, int mode, const RGBColor& fg, const RGBColor& bg, const uint8_t* data, int stride,
               int mw, int mh, int originH, int originV, const Rect* clip) {
  std::vector<Rect> drawable = raster::DrawableRects(port);
  uint32_t fgPix = ColorPixel(port, fg), bgPix = ColorPixel(port, bg);
  // Port coordinates start at portRect's corner, buffer coordinates at 0. With portRect.left at
  // 10, local x 12 is buffer column 2.
  int ox = port->portRect.left, oy = port->portRect.top;
  for (const Rect& c0 : drawable) {
    Rect c = c0;
    if (clip) c = SectRect(c, *clip);
    // Cutting to the mask's own rectangle keeps the index into data within the mask, and cutting
    // to the drawable rectangles keeps the writes within the port.
    Rect m = SectRect(c, MakeRect(originH, originV, originH + mw, originV + mh));
    for (int y = m.top; y < m.bottom; ++y)
      for (int x = m.left; x < m.right; ++x) {
        uint8_t a = data[(y - originV) * stride + (x - originH)];
        int bx = x - ox, by = y - oy;
        if (mode == srcXor) {
          // Inverting has no partial form, so a pixel counts as covered from half coverage up; the
          // fore and back colours play no part.
          if (a >= 128) SetBufferPixel(port, bx, by, raster::InvertPixel(port, GetBufferPixel(port, bx, by)));
          continue;
        }
        bool opaque = mode == srcCopy;  // the back colour behind the glyphs
        // Indexed pixels hold colour numbers, which cannot be blended. Coverage is cut at half
        // instead: 128 paints the fore colour, 127 leaves the pixel or, in srcCopy, paints the
        // back colour.
        if (port->depth == 8) {
          if (a >= 128)
            SetBufferPixel(port, bx, by, fgPix);
          else if (opaque)
            SetBufferPixel(port, bx, by, bgPix);
          continue;
        }
        if (a == 0 && !opaque) continue;
        uint32_t under = opaque ? bgPix : GetBufferPixel(port, bx, by);
        // Weighs one 8-bit channel by coverage; adding 127 rounds to nearest. Black over white at
        // coverage 128 gives (255 * 127 + 127) / 255 = 127, while coverage 255 gives exactly the
        // source.
        auto mix = [a](uint32_t s, uint32_t d, int shift) {
          uint32_t sc = (s >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
          return ((sc * a + dc * (255 - a) + 127) / 255) << shift;
        };
        SetBufferPixel(port, bx, by, mix(fgPix, under, 16) | mix(fgPix, under, 8) | mix(fgPix, under, 0));
      }
  }
}

// Draws the text with its baseline start at local (h, v) into the port,
// cut to clip (local coordinates, may be null).
void Render(GrafPtr port, const TextState& ts, const RGBColor& fg, const RGBColor& bg, std::string_view utf8, int h,
            int v, const Rect* clip) {
  if (utf8.empty()) return;
  if (ts.font == musicfont::kFamilyNumber) {
    musicfont::Mask mask;
    // The mask's left and top are offsets from the pen position. When no mask can be made, nothing
    // is drawn.
    if (musicfont::RenderMask(utf8, ts.size, &mask))
      ApplyMask(port, ts.mode, fg, bg, mask.alpha.data(), mask.width, mask.width, mask.height, h + mask.left,
                v + mask.top, clip);
    return;
  }
  TextExtent e = Measure(ts, utf8);
  PangoLayout* probe = MakeLayout(MeasureContext(), ts, utf8);
  PangoRectangle ink, logical;
  // Both extents are needed: ink may reach outside the logical box, as slanted letters do, and
  // srcCopy fills the back colour over the whole mask, including blank space.
  pango_layout_get_pixel_extents(probe, &ink, &logical);
  g_object_unref(probe);
  // Mask covering both ink and logical extents, relative to the layout top.
  int left = std::min(ink.x, logical.x) - 1, top = std::min(ink.y, logical.y) - 1;
  // One spare pixel is kept on each side. Ink from -1 to 31 and a logical box from 0 to 30 give
  // left -2, right 32 and a mask 34 wide.
  int right = std::max(ink.x + ink.width, logical.x + logical.width) + 1;
  int bottom = std::max(ink.y + ink.height, logical.y + logical.height) + 1;
  int mw = right - left, mh = bottom - top;
  if (mw <= 0 || mh <= 0) return;
  // A new image surface starts out transparent, so pixels the text does not touch have coverage 0.
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, mw, mh);
  cairo_t* cr = cairo_create(mask);
  PangoLayout* layout = MakeLayout(cr, ts, utf8);
  // Shifts the layout so that its point (left, top) falls on the mask's first pixel.
  cairo_move_to(cr, -left, -top);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
  cairo_destroy(cr);
  // Cairo requires a flush before the surface's bytes are read directly.
  cairo_surface_flush(mask);

  // Layout top in local coordinates: baseline minus ascent.
  ApplyMask(port, ts.mode, fg, bg, cairo_image_surface_get_data(mask), cairo_image_surface_get_stride(mask), mw, mh,
            h + left, v - e.ascent + top, clip);
  // The surface owns the bytes ApplyMask reads, so it is released last.
  cairo_surface_destroy(mask);
}

}  // namespace

// With no current port the setting is dropped, here and in the three setters below.
void TextFont(int family) {
  if (GrafPtr p = GetPort()) p->text.font = static_cast<int16_t>(family);
}
void TextFace(int face) {
  if (GrafPtr p = GetPort()) p->text.face = static_cast<uint8_t>(face);
}
void TextSize(int size) {
  if (GrafPtr p = GetPort()) p->text.size = static_cast<int16_t>(size);
}
void TextMode(int mode) {
  if (GrafPtr p = GetPort()) p->text.mode = static_cast<int16_t>(mode);
}

// Classic names come first, then aliases; any other name is returned as given, for Pango to
// resolve. It takes no lock and reads constant tables alone, so FacesForFamily can call it with
// g_textMutex held.
std::string FontFaceFor(std::string_view name) {
  std::string lower = Lower(name);
  for (const Classic& c : kClassic)
    if (Lower(c.name) == lower) return c.faces;
  for (const auto& a : kAliases)
    if (lower == a.name) return a.faces;
  return std::string(name);
}

int16_t FMGetFontFamilyFromName(std::string_view name) {
  std::lock_guard<std::mutex> lock(g_textMutex);
  std::string lower = Lower(name);
  if (lower.empty()) return 0;
  if (lower == Lower(musicfont::kFamilyName)) return musicfont::kFamilyNumber;
  // The application font shares the name Geneva; skipping it makes that name answer 3 and not 1.
  for (const Classic& c : kClassic)
    if (c.number != kFontApplication && Lower(c.name) == lower) return c.number;
  for (const auto& [number, family] : Registered())
    if (Lower(family) == lower) return number;
  bool alias = false;
  for (const auto& a : kAliases)
    if (lower == a.name) alias = true;
  // An alias is accepted without asking Fontconfig, because it is drawn with substitute faces.
  if (!alias && !Installed(std::string(name))) return 0;
  // The first new family gets 1024, the next 1025. The search above has already returned the
  // number of a family asked for before, so numbers stay stable.
  int16_t number = static_cast<int16_t>(1024 + Registered().size());
  Registered()[number] = std::string(name);
  return number;
}

// Not an exact inverse of the lookup by name: number 1 gives Geneva, which looks up as 3.
std::string FontFamilyName(int16_t family) {
  std::lock_guard<std::mutex> lock(g_textMutex);
  for (const Classic& c : kClassic)
    if (c.number == family) return c.name;
  if (family == musicfont::kFamilyNumber) return musicfont::kFamilyName;
  auto it = Registered().find(family);
  return it == Registered().end() ? std::string() : it->second;
}

void DrawString(std::string_view utf8) {
  GrafPtr port = GetPort();
  if (!port) return;
  // Measured before the lock is taken, since TextWidth takes the same mutex.
  int width = TextWidth(utf8);
  // While a picture is being recorded the text is stored with its baseline start and not drawn.
  // The pen moves on in both cases.
  if (port->recording) {
    PicOp op = raster::OpFromPort(port, PicOp::Kind::kText);
    op.text = std::string(utf8);
    op.points = {port->pen.pnLoc};
    RecordOp(port, std::move(op));
  } else {
    std::lock_guard<std::mutex> lock(g_textMutex);
    Render(port, port->text, port->fgColor, port->bkColor, utf8, port->pen.pnLoc.h, port->pen.pnLoc.v, nullptr);
  }
  Move(width, 0);
}

// Without a port the default TextState is measured, so a width is still returned.
int TextWidth(std::string_view utf8) {
  GrafPtr port = GetPort();
  TextState ts = port ? port->text : TextState{};
  std::lock_guard<std::mutex> lock(g_textMutex);
  return Measure(ts, utf8).width;
}

void GetFontInfo(FontInfo* info) {
  if (!info) return;
  GrafPtr port = GetPort();
  TextState ts = port ? port->text : TextState{};
  if (ts.font == musicfont::kFamilyNumber) {
    musicfont::LineMetrics m = musicfont::Metrics(ts.size);
    *info = FontInfo{static_cast<int16_t>(m.ascent), static_cast<int16_t>(m.height - m.ascent),
                     static_cast<int16_t>(musicfont::Advance("A", ts.size)), 0};
    return;
  }
  std::lock_guard<std::mutex> lock(g_textMutex);
  PangoLayout* layout = MakeLayout(MeasureContext(), ts, "Mg");
  PangoContext* ctx = pango_layout_get_context(layout);
  PangoFontDescription* desc = Describe(ts);
  PangoFontMetrics* m = pango_context_get_metrics(ctx, desc, nullptr);
  info->ascent = static_cast<int16_t>(PANGO_PIXELS_CEIL(pango_font_metrics_get_ascent(m)));
  info->descent = static_cast<int16_t>(PANGO_PIXELS_CEIL(pango_font_metrics_get_descent(m)));
  // Pango offers an average width, not a maximum, so twice the rounded-up average is used: 6.3
  // becomes 7, then 14.
  info->widMax = static_cast<int16_t>(PANGO_PIXELS_CEIL(pango_font_metrics_get_approximate_char_width(m)) * 2);
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  // Leading is what the line height leaves beyond ascent and descent: 16 - 12 - 3 = 1. Rounding
  // both up can exceed the height, hence the floor at 0.
  info->leading = static_cast<int16_t>(std::max(0, logical.height - info->ascent - info->descent));
  pango_font_metrics_unref(m);
  pango_font_description_free(desc);
  g_object_unref(layout);
}

TextExtent MeasureTextBox(std::string_view utf8) {
  GrafPtr port = GetPort();
  TextState ts = port ? port->text : TextState{};
  std::lock_guard<std::mutex> lock(g_textMutex);
  return Measure(ts, utf8);
}

void DrawTextBox(std::string_view utf8, const Rect& box) {
  GrafPtr port = GetPort();
  if (!port) return;
  // Must precede the lock below, which MeasureTextBox takes for itself.
  TextExtent e = MeasureTextBox(utf8);
  if (port->recording) {
    PicOp op = raster::OpFromPort(port, PicOp::Kind::kText);
    op.text = std::string(utf8);
    // Pictures store a baseline, not a box top: a top of 10 with an ascent of 11 is recorded as v
    // = 21.
    op.points = {Point{static_cast<int16_t>(box.top + e.ascent), box.left}};
    RecordOp(port, std::move(op));
    return;
  }
  std::lock_guard<std::mutex> lock(g_textMutex);
  // Music symbols are not cut to the box: the heads of up-stems lie wholly
  // left of their pen position, which the box does not cover.
  const bool music = port->text.font == musicfont::kFamilyNumber;
  Render(port, port->text, port->fgColor, port->bkColor, utf8, box.left, box.top + e.ascent, music ? nullptr : &box);
}

namespace raster {
// Font, mode and colours come from the op, so replay does not depend on the port's current text
// settings.
void ExecuteTextOp(GrafPtr port, const PicOp& op) {
  if (op.points.empty()) return;
  std::lock_guard<std::mutex> lock(g_textMutex);
  Render(port, op.textState, op.fg, op.bg, op.text, op.points[0].h, op.points[0].v, nullptr);
}

// Draws with whatever source colour the caller has set on the context; the op's own colours are
// not applied here.
void DrawTextOutline(cairo_t* cr, const PicOp& op) {
  if (op.points.empty() || op.text.empty()) return;
  const double h = op.points[0].h, v = op.points[0].v;
  if (op.textState.font == musicfont::kFamilyNumber) {
    musicfont::DrawString(cr, op.text, op.textState.size, h, v);
    return;
  }
  std::lock_guard<std::mutex> lock(g_textMutex);
  // The layout's baseline on the recorded baseline.
  PangoLayout* layout = MakeLayout(cr, op.textState, op.text, Metrics::kOutline);
  // Pango draws from the layout's top left corner, so the baseline is subtracted, fraction kept: v
  // = 100 and a baseline of 11.5 start the layout at 88.5.
  cairo_move_to(cr, h, v - static_cast<double>(pango_layout_get_baseline(layout)) / PANGO_SCALE);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
}
}  // namespace raster

}  // namespace tb
