// meter_window.cpp - the input-level meter window (see meter_window.h): its
// creation, its event handler, its painting into an off-screen world that
// is then copied to the window, its title and the show and hide requests
// that the wave view's update event carries out.
#include "waveview/meter_window.h"

#include <algorithm>
#include <cstdlib>

#include "audio_io/capture.h"
#include "audio_io/input_level.h"
#include "audio_io/midi.h"
#include "platform/toolbox/qd_copybits.h"
#include "platform/toolbox/qd_gworld.h"
#include "platform/toolbox/text.h"
#include "platform/toolbox/window.h"
#include "runtime/errors.h"
#include "runtime/graphics/colours.h"
#include "runtime/graphics/fonts.h"
#include "runtime/graphics/primitives.h"
#include "runtime/installed_calls.h"
#include "runtime/keyboard.h"
#include "runtime/managed_windows.h"
#include "runtime/text.h"
#include "runtime/threads/threads.h"
#include "score/render/window_redraw.h"
#include "song/engine_settings.h"
#include "song/song_model.h"
#include "waveview/meter_shell_calls_null.h"
#include "waveview/paint_frame.h"

FloatingToolWindow TQMeterToolWin;
int32_t g_tqmeterStatus = 0;
bool g_TQStopShowingRecProbsMessage = false;

namespace {

// String resources.
constexpr short kStrLatency = 3330;       // label of the playback latency
constexpr short kStrLoadingTitle = 3368;  // title while a wave file loads
constexpr short kStrTitleInput = 3369;    // before the input's name
constexpr short kStrQuietHint = 3404;     // no usable input is arriving
constexpr short kStrTitlePrefix = 3468;   // the title's first words
constexpr short kStrLateNotes = 3488;     // notes come late: raise the latency to
constexpr short kStrVeryLateNotes = 3489;  // notes come far too late
constexpr short kStrNoInputDevice = 1014;  // no audio input device

constexpr int kTitleLength = 512;        // code units of the title
constexpr int kTitlePrefixLength = 128;  // of string 3468
constexpr int kTextLength = 256;         // of a loaded string or a line
constexpr int kInputNameLength = 256;    // of an input's name

constexpr float kBarsPerLatency = 0.371f * 32.0f;  // bars for one second of analysis latency
constexpr int kMargin = 8;                        // pixels around the bars
constexpr int kFontDivisor = 40;                  // font size: client width / this
constexpr int kTextX = 16, kTextY = 16;           // baseline of the latency line
constexpr int64_t kLateNotesShown = 1000;         // centiseconds a run of late notes stays shown
constexpr uint32_t kLateNotesWarning = 4;         // more late notes in a row than this warn
constexpr float kLatencyWarningLimit = 2.0f;      // seconds: above, no latency is recommended
constexpr float kLatencyRounding = 0.05f;         // seconds added to the recommended latency
constexpr int64_t kQuietHintDelay = 600;          // centiseconds without a loud level
constexpr double kMeterOpacity = 0.9;             // (the toolbox draws windows opaque)

constexpr int kDoubleClickTime = 49;  // centiseconds
constexpr int kDoubleClickSlop = 7;   // pixels in each direction
constexpr int kClickButtons = 1024, kCommandClickButtons = 256;
constexpr int kCommandKey = 55;

constexpr RGBColor kBackground{32 * 257, 32 * 257, 32 * 257};
constexpr RGBColor kWarningColour{255 * 257, 0, 0};
constexpr RGBColor kLatencyColour{128 * 257, 128 * 257, 128 * 257};
constexpr RGBColor kHintColour{192 * 257, 192 * 257, 192 * 257};
constexpr int kBackEntry = 0, kInkEntry = 7;  // palette entries of an untinted copy

constinit InstalledCalls<ITQMeterShellCalls> g_shellCalls("ITQMeterShellCalls");

// The meter's own double-click memory.
int64_t s_pressTime = -1000;
int s_pressX = -1000, s_pressY = -1000;

bool Present(WindowRef w) { return w && !IsNoWindow(w) && tb::IsValidWindowPtr(w); }

RGBColor Rgb(uint32_t r, uint32_t g, uint32_t b) {
  return RGBColor{static_cast<uint16_t>(r * 257), static_cast<uint16_t>(g * 257), static_cast<uint16_t>(b * 257)};
}

// Rows top .. top + height - 1 from x, top-down pixels of the current port.
void fillBox(int x, int top, int width, int height) { GFX_RectangleFill(x, -top, width, -height); }

// The colour of a level: red through yellow for quiet levels, green in the
// middle, yellow again and then red near full scale.
RGBColor barColour(uint32_t v, uint32_t m) {
  const uint32_t q1 = (2 * m / 8) & 0xFF, q3 = (3 * m / 8) & 0xFF, q6 = (6 * m / 8) & 0xFF, q7 = (7 * m / 8) & 0xFF;
  const auto span = [](uint32_t a, uint32_t b) { return std::max(1u, b - a); };
  if (v < q1) return Rgb(255, 255 * v / span(0, q1), 0);
  if (v < q3) return Rgb(255 - 255 * (v - q1) / span(q1, q3), 255, 0);
  if (v < q6) return Rgb(0, 255, 0);
  if (v < q7) return Rgb(255 * (v - q6) / span(q6, q7), 255, 0);
  return Rgb(255, 255 - 255 * std::min(v - q7, span(q7, m)) / span(q7, m), 0);
}

void drawBars(int ox, int oy, int width, int height) {
  const uint32_t n = std::clamp<uint32_t>(g_TQnMeterBars, 0, kTQMaxMeterBars);
  const uint32_t m = std::max(1u, g_TQMaxMeterBarValue);
  if (n == 0) return;
  const float w = static_cast<float>(width - 2 * kMargin) / static_cast<float>(n);
  const uint32_t reach = static_cast<uint32_t>(std::max(0, height - 2 * kMargin));
  const int bottom = height - kMargin;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t v = std::min(g_TQMeterBar[i], m);
    if (v == 0) continue;
    Wimp_SetColour(barColour(v, m));
    const int x0 = static_cast<int>(static_cast<float>(i) * w + kMargin);
    const int x1 = static_cast<int>(static_cast<float>(i + 1) * w + kMargin);
    const int top = kMargin + static_cast<int>((m - v) * reach / m);
    fillBox(ox + x0, oy + top, std::max(1, x1 - x0), std::max(1, bottom - top));
  }
}

void drawLine(int x, int y, const RGBColor& colour, const char16_t* text) {
  Wimp_SetColour(colour);
  Font_TextOut(x, y, text);
}

// Steps 5 to 7: the latency line in MIDI-driver mode and the quiet hint.
void drawTexts(int ox, int oy, int width, int height) {
  Font_SetFont(tb::kFontHelvetica, 0, width / kFontDivisor);
  const int64_t now = Time_Monotonic();
  if (g_TQMIDIDriverMode) {
    char16_t line[kTextLength];
    const bool warning = TQMeterLatencyText(TQMIDIDriverLateNotes(), now,
                                            static_cast<float>(g_TQMIDIPlaybackLatencySecs), line, kTextLength);
    drawLine(ox + kTextX, oy + kTextY, warning ? kWarningColour : kLatencyColour, line);
  }
  if (TQMeterQuietHintDue(now)) {
    char16_t hint[kTextLength];
    Msgs_Lookup(kStrQuietHint, hint, kTextLength);
    drawLine(ox + width / 16, oy + 4 * height / 5, kHintColour, hint);
  }
}

void rememberToolWindowInPrefs() {
  g_TQMeterWidth = TQMeterToolWin.width;
  g_TQMeterHeight = TQMeterToolWin.height;
  g_TQMeterXOffset = TQMeterToolWin.xOffset;
  g_TQMeterYOffset = TQMeterToolWin.yOffset;
  g_TQMeterAnchor = TQMeterToolWin.corner;
}

tb::OSStatus meterUpdate(WindowRef w) {
  if (w != TQMeterWin || !Present(w)) return tb::eventNotHandledErr;
  NTLockGuard hold(GlobalDCMutex);
  tb::BeginUpdate(w);
  const tb::GrafPtr savedDC = GlobalDC;
  GlobalDC = GetDC(w);
  tb::PortSaver port(GlobalDC);
  RECT client{};
  GetClientRect(w, &client);
  WindowRedrawRect(w, 0, 0, GlobalDC, client);
  GlobalDC = savedDC;
  tb::EndUpdate(w);
  return tb::noErr;
}

tb::OSStatus meterWindowEvent(tb::EventRef event) {
  WindowRef w = nullptr;
  tb::GetParam(event, tb::kEventParamDirectObject, tb::typeWindowRef, w);
  switch (tb::GetEventKind(event)) {
    case tb::kEventWindowUpdate: return meterUpdate(w);
    case tb::kEventWindowShown:
      if (Present(w)) Window_ForceWholeRedraw(w);
      return tb::eventNotHandledErr;
    case tb::kEventWindowBoundsChanging:
    case tb::kEventWindowBoundsChanged: {
      if (!Present(w)) return tb::noErr;
      CheckWindowSizeAndPosition(event, w);
      uint32_t attributes = 0;
      tb::GetParam(event, tb::kEventParamAttributes, tb::typeUInt32, attributes);
      if (attributes & tb::kWindowBoundsChangeOriginChanged) DragFloatingToolWindowUpdate(&TQMeterToolWin);
      RECT client{};
      GetClientRect(w, &client);
      TQMeterToolWin.width = client.right - client.left;
      TQMeterToolWin.height = client.bottom - client.top;
      rememberToolWindowInPrefs();
      Window_ForceWholeRedraw(w);
      return tb::noErr;
    }
    case tb::kEventWindowClose:
      g_TQDisplayTQMeterWin = false;
      if (Present(w)) FW_HideWindow(w);
      return tb::noErr;
    default: return tb::eventNotHandledErr;
  }
}

// A press in the meter's content: a double click ends there, a single
// click goes to the click router.
tb::OSStatus meterClick(WindowRef w, tb::Point p) {
  const int64_t now = Time_Monotonic();
  const bool doubleClick = now - s_pressTime <= kDoubleClickTime && std::abs(p.h - s_pressX) <= kDoubleClickSlop &&
                           std::abs(p.v - s_pressY) <= kDoubleClickSlop;
  s_pressTime = now;
  s_pressX = p.h;
  s_pressY = p.v;
  if (doubleClick) return tb::noErr;
  event_pollblock block;
  block.word[1] = p.h;
  block.word[2] = -p.v;
  block.word[3] = Kbd_KeyDown(kCommandKey) ? kCommandClickButtons : kClickButtons;
  block.word[4] = reinterpret_cast<intptr_t>(w);
  block.word[5] = 0;
  g_shellCalls.Get().WindowClicked(&block);
  return tb::eventNotHandledErr;
}

tb::OSStatus meterMouseEvent(tb::EventRef event) {
  tb::Point global{};
  tb::GetParam(event, tb::kEventParamMouseLocation, tb::typeQDPoint, global);
  WindowRef w = nullptr;
  const int part = tb::FindWindow(global, &w);
  if (!w) return tb::eventNotHandledErr;
  tb::SetPort(tb::GetWindowPort(w));
  const tb::Point p = tb::GlobalToLocal(w, global);
  switch (tb::GetEventKind(event)) {
    case tb::kEventMouseDown: return part == tb::inContent ? meterClick(w, p) : tb::eventNotHandledErr;
    case tb::kEventMouseUp:
      if (part == tb::inContent) g_shellCalls.Get().EndDrag();
      return tb::eventNotHandledErr;
    case tb::kEventMouseMoved:
    case tb::kEventMouseDragged:
      UpdateCursorPos(p);
      g_shellCalls.Get().PointerMoved(w, p.h, p.v);
      if (!Kbd_KeyDown(kCommandKey)) g_shellCalls.Get().DragStarting(w, p.h, p.v);
      return tb::noErr;
    default: return tb::eventNotHandledErr;
  }
}

}  // namespace

void TQInstallMeterShellCalls(ITQMeterShellCalls* calls) { g_shellCalls.Install(calls); }
void TQInstallNullMeterShellCalls(ITQMeterShellCalls* calls) { g_shellCalls.InstallBase(calls); }

void TQLoadMeterToolWindowRecord() {
  TQMeterToolWin.xOffset = g_TQMeterXOffset;
  TQMeterToolWin.yOffset = g_TQMeterYOffset;
  TQMeterToolWin.width = g_TQMeterWidth;
  TQMeterToolWin.height = g_TQMeterHeight;
  TQMeterToolWin.corner = g_TQMeterAnchor;
}

WindowRef CreateTQMeterWin() {
  if (Present(TQMeterWin)) {
    ShowWindow2(TQMeterWin);
    return TQMeterWin;
  }
  WindowRef w = nullptr;
  if (FW_GetNewCWindow(&w, kTQMeterWindowResource, nullptr, true, nullptr) != tb::noErr || !w) return nullptr;
  TQMeterWin = w;
  static const tb::EventTypeSpec kEvents[] = {
      {tb::kEventClassWindow, tb::kEventWindowDeactivated},  {tb::kEventClassWindow, tb::kEventWindowUpdate},
      {tb::kEventClassWindow, tb::kEventWindowShown},        {tb::kEventClassWindow, tb::kEventWindowBoundsChanging},
      {tb::kEventClassWindow, tb::kEventWindowBoundsChanged}, {tb::kEventClassWindow, tb::kEventWindowClose},
      {tb::kEventClassMouse, tb::kEventMouseDown},           {tb::kEventClassMouse, tb::kEventMouseUp},
      {tb::kEventClassMouse, tb::kEventMouseDragged},        {tb::kEventClassMouse, tb::kEventMouseMoved}};
  tb::InstallWindowEventHandler(w, Event_Dispatcher_TQMeter, std::size(kEvents), kEvents, nullptr, nullptr);
  tb::SetWindowActivationScope(w, tb::kWindowActivationScopeIndependent);
  (void)kMeterOpacity;
  return w;
}

void TQRegisterMeterWindow() { SetToolWindowCreator(kTQMeterToolWindowName, CreateTQMeterWin); }

tb::OSStatus Event_Dispatcher_TQMeter(tb::EventHandlerCallRef, tb::EventRef event, void*) {
  switch (tb::GetEventClass(event)) {
    case tb::kEventClassWindow: return meterWindowEvent(event);
    case tb::kEventClassMouse: return meterMouseEvent(event);
    default: return tb::eventNotHandledErr;
  }
}

void RedrawTQMeter(int x, int y) {
  RECT client{};
  GetClientRect(TQMeterWin, &client);
  const int width = client.right - client.left, height = client.bottom - client.top;
  if (width < 1 || height < 1) return;
  tb::GWorldPtr world = makeWaveviewWorld(width + 1, height + 1);
  if (!world) return;

  TQWorldDrawing drawing(world);

  // The world is copied one pixel above and to the left of the client
  // area, so client pixel (cx, cy) is drawn at world pixel (cx + 1, cy + 1).
  const int ox = x + 1, oy = y + 1;
  Wimp_SetColour(kBackground);
  fillBox(ox, oy, width, height);
  drawBars(ox, oy, width, height);
  drawTexts(ox, oy, width, height);

  drawing.restore();
  const tb::CGrafPtr savedPort = drawing.savedPort();
  tb::RGBBackColor(PaletteColour[kBackEntry]);
  tb::RGBForeColor(PaletteColour[kInkEntry]);
  if (savedPort) {
    const tb::Rect source{0, 0, static_cast<int16_t>(height + 1), static_cast<int16_t>(width + 1)};
    const tb::Rect destination{static_cast<int16_t>(client.top - 1), static_cast<int16_t>(client.left - 1),
                               static_cast<int16_t>(client.bottom), static_cast<int16_t>(client.right)};
    tb::CopyBits(tb::GetPortBitMapForCopyBits(world), tb::GetPortBitMapForCopyBits(savedPort), source, destination,
                 tb::srcCopy);
  }
  releaseWaveviewWorld(world);
}

uint32_t TQMeterBarCount(float latencySecs, bool loadingWave) {
  // No latency at all would ask for endless bars; a negative one for none.
  float bars = latencySecs > 0.0f    ? kBarsPerLatency / latencySecs
               : latencySecs == 0.0f ? static_cast<float>(kTQMaxMeterBars)
                                     : 0.0f;
  bars = std::clamp(bars, 0.0f, static_cast<float>(kTQMaxMeterBars));
  uint32_t n = static_cast<uint32_t>(bars);
  if (loadingWave) n >>= 1;
  return std::clamp<uint32_t>(n, 1, kTQMaxMeterBars);
}

void TQShowMeter() {
  if (!g_TQDisplayTQMeterWin || !Present(TQMeterWin) || tb::IsWindowVisible(TQMeterWin)) return;
  const uint32_t n = TQMeterBarCount(g_shellCalls.Get().calculateLatencyFromPrefs(), g_TQLoadingWave);
  g_TQnMeterBars = n;
  std::fill(g_TQMeterBar, g_TQMeterBar + n, 0u);
  g_TQLastTimeInputDisplayedOnMeter = Time_Monotonic();
  TQSetMeterTitle();
  g_tqmeterStatus = 1;
  SetWindowPos(TQMeterWin, 0, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  Window_ForceWholeImmediateRedraw(TQMeterWin);
}

void TQHideMeter() {
  if (Present(TQMeterWin) && tb::IsWindowVisible(TQMeterWin)) g_tqmeterStatus = -1;
}

void TQSetMeterTitle() {
  char16_t title[kTitleLength];
  if (g_TQLoadingWave) {
    Msgs_Lookup(kStrLoadingTitle, title, kTitleLength);
  } else {
    char16_t prefix[kTitlePrefixLength], words[kTextLength], input[kInputNameLength];
    Msgs_Lookup(kStrTitlePrefix, prefix, kTitlePrefixLength);
    Msgs_Lookup(kStrTitleInput, words, kTextLength);
    TQGetRecordingInputAndLevelString(input);
    _Uni_sprintf(title, kTitleLength, u"%s%s%s", prefix, words, input);
  }
  Window_SetTitle(TQMeterWin, title);
}

void TQGetRecordingInputAndLevelString(char16_t* out) {
  out[0] = 0;
  if (!g_TQMIDIDriverMode && g_TQMIDIDeviceSelected) {
    // The title names no MIDI input device.
    return;
  }
  if (g_nInputDevices <= 0) {
    Msgs_Lookup(kStrNoInputDevice, out, kInputNameLength);
    return;
  }
  // Nor does it name the audio input device.
}

TQMIDILateNotes TQMIDIDriverLateNotes() {
  TQMIDILateNotes late;
  late.latestTime = g_TQMIDILateNotesTime;
  late.inRow = static_cast<uint32_t>(std::max<int32_t>(0, g_TQMIDINumberOfLateNotesInRow));
  late.recommendedSum = static_cast<float>(g_TQMIDIRecommendedLatency);
  return late;
}

bool TQMeterLatencyText(const TQMIDILateNotes& late, int64_t now, float playbackLatencySecs, char16_t* out,
                        int size) {
  char16_t label[kTextLength];
  if (now - late.latestTime < kLateNotesShown && late.inRow > kLateNotesWarning) {
    const float average = late.recommendedSum / static_cast<float>(late.inRow);
    if (average <= kLatencyWarningLimit) {
      Msgs_Lookup(kStrLateNotes, label, kTextLength);
      _Uni_sprintf(out, static_cast<unsigned long>(size), u"%s %.1fs", label,
                   static_cast<double>(average + kLatencyRounding));
    } else {
      Msgs_Lookup(kStrVeryLateNotes, out, size);
    }
    return true;
  }
  Msgs_Lookup(kStrLatency, label, kTextLength);
  _Uni_sprintf(out, static_cast<unsigned long>(size), u"%s %.1fs", label, static_cast<double>(playbackLatencySecs));
  return false;
}

bool TQMeterQuietHintDue(int64_t now) {
  return !g_TQStopShowingRecProbsMessage && g_TQCapturingWave && now - g_TQLastTimeInputDisplayedOnMeter > kQuietHintDelay;
}
