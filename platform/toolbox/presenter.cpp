// The SDL2 presenter (see presenter.h).
#include "platform/toolbox/presenter.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/key_state.h"
#include "platform/toolbox/alert_window.h"
#include "platform/toolbox/cursor.h"
#include "platform/toolbox/dialog.h"
#include "platform/toolbox/drag.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/menu.h"
#include "platform/toolbox/pasteboard.h"
#include "platform/toolbox/screen.h"
#include "platform/toolbox/script.h"
#include "platform/toolbox/script_events.h"
#include "platform/toolbox/window.h"

namespace tb {

namespace {

// Shows the composed toolbox screen in an SDL window and feeds SDL's input back as toolbox events.
// StartPresenter creates the window, renderer and texture, then registers Pump as an input source
// and Present as a turn observer, so both run from the event loop. Pump translates events, using
// ScreenPoint to undo the scaling that Present applies when drawing. Change counts kept in the one
// shared state let Present and UpdateCursor skip work when nothing changed. StopPresenter
// unregisters and frees it all, and is also used to clean up a half-finished start.
struct Presenter {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  // Registration numbers from the event loop; StopPresenter takes 0 to mean not registered.
  int source = 0, observer = 0;
  // The cursor count starts at the largest value so that the first UpdateCursor does not mistake
  // its cursor for one already shown.
  uint64_t shownChanges = 0, shownCursor = ~0ull;
  // Decides whether mouse motion is posted as dragged or as moved.
  bool buttonDown = false;
  // The SDL cursor now in use, owned here and freed when replaced or at shutdown.
  SDL_Cursor* cursor = nullptr;
};

Presenter& P() {
  // Built on first use and shared by the free functions, since SDL polling and the loop callbacks
  // receive no context argument.
  static Presenter p;
  return p;
}

// Mac virtual key codes by SDL scancode (US layout positions).
int MacKeyCode(SDL_Scancode s) {
  // Scancodes name key positions, so the result does not depend on the user's layout. Either Ctrl
  // key gives 55 and either GUI key gives 59, in step with Modifiers, which reports them as
  // Command and Control.
  static const struct {
    SDL_Scancode sdl;
    int mac;
  } keys[] = {
      {SDL_SCANCODE_A, 0},
      {SDL_SCANCODE_S, 1},
      {SDL_SCANCODE_D, 2},
      {SDL_SCANCODE_F, 3},
      {SDL_SCANCODE_H, 4},
      {SDL_SCANCODE_G, 5},
      {SDL_SCANCODE_Z, 6},
      {SDL_SCANCODE_X, 7},
      {SDL_SCANCODE_C, 8},
      {SDL_SCANCODE_V, 9},
      {SDL_SCANCODE_B, 11},
      {SDL_SCANCODE_Q, 12},
      {SDL_SCANCODE_W, 13},
      {SDL_SCANCODE_E, 14},
      {SDL_SCANCODE_R, 15},
      {SDL_SCANCODE_Y, 16},
      {SDL_SCANCODE_T, 17},
      {SDL_SCANCODE_1, 18},
      {SDL_SCANCODE_2, 19},
      {SDL_SCANCODE_3, 20},
      {SDL_SCANCODE_4, 21},
      {SDL_SCANCODE_6, 22},
      {SDL_SCANCODE_5, 23},
      {SDL_SCANCODE_EQUALS, 24},
      {SDL_SCANCODE_9, 25},
      {SDL_SCANCODE_7, 26},
      {SDL_SCANCODE_MINUS, 27},
      {SDL_SCANCODE_8, 28},
      {SDL_SCANCODE_0, 29},
      {SDL_SCANCODE_RIGHTBRACKET, 30},
      {SDL_SCANCODE_O, 31},
      {SDL_SCANCODE_U, 32},
      {SDL_SCANCODE_LEFTBRACKET, 33},
      {SDL_SCANCODE_I, 34},
      {SDL_SCANCODE_P, 35},
      {SDL_SCANCODE_RETURN, 36},
      {SDL_SCANCODE_L, 37},
      {SDL_SCANCODE_J, 38},
      {SDL_SCANCODE_APOSTROPHE, 39},
      {SDL_SCANCODE_K, 40},
      {SDL_SCANCODE_SEMICOLON, 41},
      {SDL_SCANCODE_BACKSLASH, 42},
      {SDL_SCANCODE_COMMA, 43},
      {SDL_SCANCODE_SLASH, 44},
      {SDL_SCANCODE_N, 45},
      {SDL_SCANCODE_M, 46},
      {SDL_SCANCODE_PERIOD, 47},
      {SDL_SCANCODE_TAB, 48},
      {SDL_SCANCODE_SPACE, 49},
      {SDL_SCANCODE_GRAVE, 50},
      {SDL_SCANCODE_BACKSPACE, 51},
      {SDL_SCANCODE_ESCAPE, 53},
      {SDL_SCANCODE_LCTRL, 55},
      {SDL_SCANCODE_RCTRL, 55},
      {SDL_SCANCODE_LSHIFT, 56},
      {SDL_SCANCODE_RSHIFT, 56},
      {SDL_SCANCODE_CAPSLOCK, 57},
      {SDL_SCANCODE_LALT, 58},
      {SDL_SCANCODE_RALT, 58},
      {SDL_SCANCODE_LGUI, 59},
      {SDL_SCANCODE_RGUI, 59},
      {SDL_SCANCODE_KP_PERIOD, 65},
      {SDL_SCANCODE_KP_MULTIPLY, 67},
      {SDL_SCANCODE_KP_PLUS, 69},
      {SDL_SCANCODE_NUMLOCKCLEAR, 71},
      {SDL_SCANCODE_KP_DIVIDE, 75},
      {SDL_SCANCODE_KP_ENTER, 76},
      {SDL_SCANCODE_KP_MINUS, 78},
      {SDL_SCANCODE_KP_EQUALS, 81},
      {SDL_SCANCODE_KP_0, 82},
      {SDL_SCANCODE_KP_1, 83},
      {SDL_SCANCODE_KP_2, 84},
      {SDL_SCANCODE_KP_3, 85},
      {SDL_SCANCODE_KP_4, 86},
      {SDL_SCANCODE_KP_5, 87},
      {SDL_SCANCODE_KP_6, 88},
      {SDL_SCANCODE_KP_7, 89},
      {SDL_SCANCODE_KP_8, 91},
      {SDL_SCANCODE_KP_9, 92},
      {SDL_SCANCODE_F5, 96},
      {SDL_SCANCODE_F6, 97},
      {SDL_SCANCODE_F7, 98},
      {SDL_SCANCODE_F3, 99},
      {SDL_SCANCODE_F8, 100},
      {SDL_SCANCODE_F9, 101},
      {SDL_SCANCODE_F11, 103},
      {SDL_SCANCODE_F10, 109},
      {SDL_SCANCODE_F12, 111},
      {SDL_SCANCODE_INSERT, 114},
      {SDL_SCANCODE_HOME, 115},
      {SDL_SCANCODE_PAGEUP, 116},
      {SDL_SCANCODE_DELETE, 117},
      {SDL_SCANCODE_F4, 118},
      {SDL_SCANCODE_END, 119},
      {SDL_SCANCODE_F2, 120},
      {SDL_SCANCODE_PAGEDOWN, 121},
      {SDL_SCANCODE_F1, 122},
      {SDL_SCANCODE_LEFT, 123},
      {SDL_SCANCODE_RIGHT, 124},
      {SDL_SCANCODE_DOWN, 125},
      {SDL_SCANCODE_UP, 126},
  };
  for (const auto& k : keys)
    if (k.sdl == s) return k.mac;
  // Pump ignores keys that yield -1.
  return -1;
}

// The Mac character code a key makes when it carries no printable text.
char SpecialChar(int mac) {
  // Works on the Mac key code, which separates keys of similar meaning: Return (36) gives 13 but
  // keypad Enter (76) gives 3. A result of 0 tells Pump to use the SDL key symbol instead.
  switch (mac) {
    case 36: return 13;
    case 76: return 3;
    case 48: return 9;
    case 51: return 8;
    case 53: return 27;
    case 117: return 127;
    case 123: return 28;
    case 124: return 29;
    case 126: return 30;
    case 125: return 31;
    case 115: return 1;
    case 119: return 4;
    case 116: return 11;
    case 121: return 12;
    default: return 0;
  }
}

uint32_t Modifiers(uint16_t sdl) {
  uint32_t m = 0;
  // Ctrl acts as the Command key and the GUI key as Control, so Ctrl+C on the keyboard reaches the
  // toolbox as Command-C. The table in MacKeyCode must keep the same swap.
  if (sdl & KMOD_CTRL) m |= cmdKey;
  if (sdl & KMOD_SHIFT) m |= shiftKey;
  if (sdl & KMOD_ALT) m |= optionKey;
  if (sdl & KMOD_GUI) m |= controlKey;
  if (sdl & KMOD_CAPS) m |= alphaLock;
  return m;
}

// The screen point under a window point (the screen is scaled to fit and
// centred).
Point ScreenPoint(int x, int y) {
  int ww = 0, wh = 0;
  SDL_GetRendererOutputSize(P().renderer, &ww, &wh);
  int lw = 0, lh = 0;
  SDL_GetWindowSize(P().window, &lw, &lh);
  // Mouse positions come in window units while drawing is in output pixels, which differ on
  // high-density displays; these ratios convert one to the other.
  double px = lw > 0 ? double(ww) / lw : 1, py = lh > 0 ? double(wh) / lh : 1;
  // Must match the scale and centring in Present, or clicks land beside what is drawn. With a
  // 1000x800 window, 2000x1600 output and a 1000x600 screen, scale is 2 and oy is 200, so window
  // point (500, 400) becomes (1000, 800) in pixels and (500, 300) on the screen.
  double scale = std::min(double(ww) / ScreenWidth(), double(wh) / ScreenHeight());
  double ox = (ww - ScreenWidth() * scale) / 2, oy = (wh - ScreenHeight() * scale) / 2;
  int sx = int((x * px - ox) / scale), sy = int((y * py - oy) / scale);
  // Points on the bars around the picture are limited to one pixel outside the screen, from -1 to
  // the width or height. This also keeps them from wrapping when cut to 16 bits.
  return Point{int16_t(std::clamp(sy, -1, ScreenHeight())), int16_t(std::clamp(sx, -1, ScreenWidth()))};
}

// Empties SDL's queue in one call and returns whether there was anything in it, including events
// that were then ignored.
bool Pump() {
  bool any = false;
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    any = true;
    uint32_t mods = Modifiers(uint16_t(SDL_GetModState()));
    switch (ev.type) {
      case SDL_QUIT: PostQuit(); break;
      case SDL_WINDOWEVENT:
        if (ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
          keystate::SetFrontProcess(true);
          SetApplicationActive(true);
        } else if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
          keystate::SetFrontProcess(false);
          // Key releases that happen while another application has the focus do not arrive here,
          // so held keys would otherwise stay down.
          keystate::ReleaseAllKeys();
          SetApplicationActive(false);
        }
        // Done for every window event, since resizing or uncovering the window calls for a new
        // drawing even when the screen's contents are the same.
        P().shownChanges = 0;  // redraw
        break;
      case SDL_MOUSEMOTION: {
        Point p = ScreenPoint(ev.motion.x, ev.motion.y);
        EventRef e = CreateEvent(kEventClassMouse, P().buttonDown ? kEventMouseDragged : kEventMouseMoved);
        SetParam(e, kEventParamMouseLocation, typeQDPoint, p);
        SetParam(e, kEventParamKeyModifiers, typeUInt32, mods);
        PostEventToQueue(e);
        ReleaseEvent(e);
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        Point p = ScreenPoint(ev.button.x, ev.button.y);
        // Renumbers the buttons: SDL counts middle as 2 and right as 3, while here right is 2 and
        // middle is 3. Other buttons count as the primary one.
        int button = ev.button.button == SDL_BUTTON_RIGHT ? 2 : ev.button.button == SDL_BUTTON_MIDDLE ? 3 : 1;
        uint32_t m = button == 2 ? (mods | controlKey) : mods;  // secondary button: a Control-click
        if (ev.type == SDL_MOUSEBUTTONDOWN) {
          P().buttonDown = true;
          PostMouseDown(p, m, ev.button.clicks, button);
        } else {
          P().buttonDown = false;
          PostMouseUp(p, m, button);
        }
        break;
      }
      case SDL_MOUSEWHEEL: {
        int x = 0, y = 0;
        // Reads the pointer position in window coordinates, the units ScreenPoint expects.
        SDL_GetMouseState(&x, &y);
        Point p = ScreenPoint(x, y);
        // A diagonal scroll posts two events, one for each axis.
        if (ev.wheel.y) PostWheel(p, ev.wheel.y, false, mods);
        if (ev.wheel.x) PostWheel(p, ev.wheel.x, true, mods);
        break;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        int code = MacKeyCode(ev.key.keysym.scancode);
        if (code < 0) break;
        bool down = ev.type == SDL_KEYDOWN;
        // The key state is updated before the event is posted, so it already agrees with the event
        // when that is handled.
        keystate::SetKeyDown(code, down);
        SDL_Keycode sym = ev.key.keysym.sym;
        char ch = SpecialChar(code);
        // SDL's key symbol is the unshifted character, so it is used as it stands only without
        // Shift. Caps Lock does not change ch and is passed on in mods alone.
        if (!ch && sym >= 32 && sym < 127) {
          ch = char(sym);
          if (mods & shiftKey) {
            bool shifted = false;
            // Looks for the character whose shifted form sits on this key. For Shift+A the symbol
            // is 'a' with code 0, and the search replaces it with 'A' if KeyCodeForChar places
            // that on code 0 with Shift. If nothing matches, the unshifted character stays.
            for (int c = 32; c < 127; ++c)
              if (KeyCodeForChar(char(c), &shifted) == code && shifted) {
                ch = char(c);
                break;
              }
          }
        }
        PostKeyEvent(down ? (ev.key.repeat ? kEventRawKeyRepeat : kEventRawKeyDown) : kEventRawKeyUp, code, ch, mods);
        break;
      }
      case SDL_TEXTINPUT: {
        // Plain ASCII arrived with its key already; the rest is text input.
        std::string text = ev.text.text;
        // One non-ASCII byte sends the whole string as text input. The cast matters because a
        // plain char may be signed, and the bytes of a UTF-8 'é' would then be negative and pass
        // as ASCII.
        bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (!ascii) {
          EventRef e = CreateEvent(kEventClassTextInput, kEventTextInputUnicodeForKeyEvent);
          SetEventText(e, kEventParamTextInputSendText, text);
          PostEventToQueue(e);
          ReleaseEvent(e);
        }
        break;
      }
      case SDL_DROPFILE: {
        int x = 0, y = 0;
        // The drop event carries no position, so the global pointer position minus the window's
        // corner gives the window point.
        SDL_GetGlobalMouseState(&x, &y);
        int wx = 0, wy = 0;
        SDL_GetWindowPosition(P().window, &wx, &wy);
        // The path is copied first because SDL hands over the buffer and it is freed on the next
        // line.
        std::string path = ev.drop.file ? ev.drop.file : "";
        SDL_free(ev.drop.file);
        if (!path.empty()) DropFilesAt(ScreenPoint(x - wx, y - wy), {path});
        break;
      }
      default: break;
    }
  }
  return any;
}

void UpdateCursor() {
  uint64_t changes = CursorChangeCount();
  // Avoids creating a new SDL cursor on every turn of the loop.
  if (changes == P().shownCursor) return;
  P().shownCursor = changes;
  SDL_ShowCursor(CursorVisible() ? SDL_ENABLE : SDL_DISABLE);
  bool custom = false;
  ThemeCursor theme = CurrentThemeCursor(&custom);
  SDL_SystemCursor sys = SDL_SYSTEM_CURSOR_ARROW;
  switch (theme) {
    case ThemeCursor::IBeam: sys = SDL_SYSTEM_CURSOR_IBEAM; break;
    case ThemeCursor::Crosshair: sys = SDL_SYSTEM_CURSOR_CROSSHAIR; break;
    case ThemeCursor::ClosedHand:
    case ThemeCursor::OpenHand: sys = SDL_SYSTEM_CURSOR_SIZEALL; break;
    case ThemeCursor::PointingHand: sys = SDL_SYSTEM_CURSOR_HAND; break;
    case ThemeCursor::Watch: sys = SDL_SYSTEM_CURSOR_WAIT; break;
    case ThemeCursor::Resize: sys = SDL_SYSTEM_CURSOR_SIZENWSE; break;
    case ThemeCursor::NotAllowed: sys = SDL_SYSTEM_CURSOR_NO; break;
    default: break;
  }
  SDL_Cursor* next = nullptr;
  if (custom) {
    Cursor c;
    CurrentThemeCursor(nullptr, &c);
    uint8_t data[32], mask[32];
    for (int y = 0; y < 16; ++y) {
      // SDL wants each 16-pixel row as two bytes with the leftmost pixel in the high bit of the
      // first, so the high byte is written first whatever the machine's byte order: 0x8001 becomes
      // 0x80, 0x01.
      data[2 * y] = uint8_t(c.data[y] >> 8);
      data[2 * y + 1] = uint8_t(c.data[y]);
      mask[2 * y] = uint8_t(c.mask[y] >> 8);
      mask[2 * y + 1] = uint8_t(c.mask[y]);
    }
    next = SDL_CreateCursor(data, mask, 16, 16, c.hotSpot.h, c.hotSpot.v);
  } else {
    next = SDL_CreateSystemCursor(sys);
  }
  // If SDL cannot make the cursor, the previous one stays in use. The new cursor is set before the
  // old one is freed, so the active cursor is not the one destroyed.
  if (next) {
    SDL_SetCursor(next);
    if (P().cursor) SDL_FreeCursor(P().cursor);
    P().cursor = next;
  }
}

void Present() {
  // Runs before the early return below, because the cursor can change while the screen does not.
  UpdateCursor();
  uint64_t changes = ScreenChangeCount();
  if (changes == P().shownChanges) return;
  P().shownChanges = changes;
  GrafPtr screen = ComposeScreen();
  if (!screen) return;
  // The port's 0xAARRGGBB words match the texture's ARGB8888 format, so they are uploaded without
  // conversion, with rowBytes as the pitch.
  SDL_UpdateTexture(P().texture, nullptr, screen->words.data(), screen->rowBytes);
  int ww = 0, wh = 0;
  SDL_GetRendererOutputSize(P().renderer, &ww, &wh);
  double scale = std::min(double(ww) / ScreenWidth(), double(wh) / ScreenHeight());
  // Fits the screen inside the output without distorting it. A 1000x600 screen in 2000x1600 output
  // is drawn 2000x1200 at y = 200, with black bars above and below from the clear.
  SDL_Rect dst{int((ww - ScreenWidth() * scale) / 2), int((wh - ScreenHeight() * scale) / 2),
               int(ScreenWidth() * scale), int(ScreenHeight() * scale)};
  SDL_SetRenderDrawColor(P().renderer, 0, 0, 0, 255);
  SDL_RenderClear(P().renderer);
  SDL_RenderCopy(P().renderer, P().texture, nullptr, &dst);
  SDL_RenderPresent(P().renderer);
}

void SetDesktopText(const std::string& text) { SDL_SetClipboardText(text.c_str()); }
bool GetDesktopText(std::string& text) {
  // When this returns false, text keeps its earlier contents.
  if (!SDL_HasClipboardText()) return false;
  char* t = SDL_GetClipboardText();
  if (!t) return false;
  text = t;
  // The string belongs to the caller and must be released with SDL_free, after it has been copied.
  SDL_free(t);
  return true;
}

}  // namespace

bool StartPresenter() {
  // A second call while the window exists is harmless: it neither creates another window nor
  // registers the callbacks twice.
  if (P().window) return true;
  if (IsHeadless()) return false;
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "No display (%s): running without a window.\n", SDL_GetError());
    // Recording headless mode makes ToolboxStart go on to install the headless alerts.
    SetHeadless(true);
    return false;
  }
  // The window fits the desktop's usable area, keeping the screen's shape.
  SDL_Rect usable{0, 0, ScreenWidth(), ScreenHeight()};
  // If the query fails, usable keeps the screen's own size set above.
  SDL_GetDisplayUsableBounds(0, &usable);
  // Leaves 40 pixels across and 60 down as a margin and does not enlarge beyond 1. A 1600x1000
  // screen on a 1280x800 area gives min(1, 0.775, 0.74) = 0.74, so the window is 1184x740.
  double scale = std::min({1.0, (usable.w - 40.0) / ScreenWidth(), (usable.h - 60.0) / ScreenHeight()});
  int w = std::max(320, int(ScreenWidth() * scale)), h = std::max(200, int(ScreenHeight() * scale));
  P().window = SDL_CreateWindow("Tunewright", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (P().window) P().renderer = SDL_CreateRenderer(P().window, -1, 0);
  if (P().renderer) {
    // SDL reads this hint when a texture is created, so it must be set before the next call to
    // affect the scaling.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    P().texture = SDL_CreateTexture(P().renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, ScreenWidth(),
                                    ScreenHeight());
  }
  // One test covers three failures, because a missing window leaves the renderer null and a
  // missing renderer leaves the texture null.
  if (!P().texture) {
    // The message is read before StopPresenter, whose SDL calls could replace it.
    std::fprintf(stderr, "Could not open the window (%s): running without one.\n", SDL_GetError());
    StopPresenter();
    SetHeadless(true);
    return false;
  }
  SDL_StartTextInput();
  SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
  // Registered only after the window, renderer and texture exist, since Pump and Present use them
  // without checking.
  P().source = AddInputSource(InputSource{Pump, [] { return P().window != nullptr; }});
  P().observer = AddTurnObserver(Present);
  PasteboardSetDesktopHooks(PasteboardDesktopHooks{SetDesktopText, GetDesktopText});
  return true;
}

void StopPresenter() {
  Presenter& p = P();
  // The callbacks go first, so the event loop cannot call into objects that are being destroyed.
  if (p.source) RemoveInputSource(p.source);
  if (p.observer) RemoveTurnObserver(p.observer);
  PasteboardSetDesktopHooks(PasteboardDesktopHooks{});
  if (p.cursor) SDL_FreeCursor(p.cursor);
  // Freed in order of dependence: the texture belongs to the renderer, and the renderer to the
  // window.
  if (p.texture) SDL_DestroyTexture(p.texture);
  if (p.renderer) SDL_DestroyRenderer(p.renderer);
  if (p.window) SDL_DestroyWindow(p.window);
  // The pointers are already destroyed here and serve just as flags, so this test must come before
  // the reset below. That reset lets StartPresenter run again from a clean state.
  if (p.window || p.renderer) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  p = Presenter{};
}

bool PresenterRunning() { return P().window != nullptr; }

bool ToolboxStart(int argc, char** argv, std::string* error) {
  // Damaged menus and dialogs are reported when the resources are read.
  RegisterMenuResourceTypes();
  RegisterDialogResourceTypes();
  // When no window can be opened, StartPresenter switches to headless mode and the second branch
  // applies, so a missing display does not fail the start.
  if (StartPresenter())
    InstallAlertWindowPresenter();
  else if (IsHeadless())
    InstallHeadlessAlertPresenter();
  InitCursor();
  // A script that cannot be started is the one failure reported to the caller, with the reason in
  // *error.
  if (!StartScriptFromEnvironment(error)) return false;
  // Files named on the command line arrive as the Finder would send them.
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (!argv[i] || argv[i][0] == '-') continue;
    std::error_code ec;
    // Relative names are resolved against the current directory now, so a later change of
    // directory does not matter. The error_code form reports failure without throwing.
    files.push_back(std::filesystem::absolute(argv[i], ec).string());
  }
  // The files go in a single request, in command-line order.
  if (!files.empty()) PostOpenDocuments(files);
  return true;
}

void ToolboxStop() {
  // Undoes ToolboxStart in reverse: the script first, then the alerts, and the window last.
  StopScript();
  RemoveAlertWindowPresenter();
  StopPresenter();
}

}  // namespace tb
