// Window creators of the shell: the main toolbar strip, the loading screen
// and the keypad palette. Each brings an existing window forward or builds
// it from its window resource with the program's handler for it.
#include <algorithm>
#include <iterator>

#include "platform/toolbox/window.h"
#include "runtime/managed_windows.h"
#include "runtime/windows.h"
#include "shell/shell.h"
#include "shell/keypad.h"
#include "shell/preferences.h"
#include "shell/seams.h"
#include "shell/toolbar.h"
#include "shell/window_handlers.h"

tb::WindowRef loadingscreen = nullptr;

namespace {

const tb::EventTypeSpec kToolbarEvents[] = {
    {tb::kEventClassWindow, tb::kEventWindowUpdate}, {tb::kEventClassWindow, tb::kEventWindowShown},
    {tb::kEventClassMouse, tb::kEventMouseMoved},    {tb::kEventClassMouse, tb::kEventMouseDragged},
    {tb::kEventClassMouse, tb::kEventMouseDown},     {tb::kEventClassMouse, tb::kEventMouseUp},
};

// The keypad palette's events: its bounds and close events as well.
const tb::EventTypeSpec kPaletteEvents[] = {
    {tb::kEventClassWindow, tb::kEventWindowUpdate},         {tb::kEventClassWindow, tb::kEventWindowClose},
    {tb::kEventClassWindow, tb::kEventWindowBoundsChanging}, {tb::kEventClassWindow, tb::kEventWindowBoundsChanged},
    {tb::kEventClassWindow, tb::kEventWindowShown},          {tb::kEventClassMouse, tb::kEventMouseMoved},
    {tb::kEventClassMouse, tb::kEventMouseDragged},          {tb::kEventClassMouse, tb::kEventMouseDown},
    {tb::kEventClassMouse, tb::kEventMouseUp},
};

constexpr short kPaletteWindow = 132;
constexpr int kPaletteTitle = 739;

}  // namespace

void CreateMainWin()
{
    if (mainWin && tb::IsValidWindowPtr(mainWin)) {
        FW_ShowWindow(mainWin);
        FW_SelectWindow(mainWin);
        return;
    }
    mainWin = nullptr;
    FW_GetNewCWindow(&mainWin, 134, nullptr, true, nullptr);
    if (!mainWin)
        return;
    tb::InstallWindowEventHandler(mainWin, Event_Dispatcher_Toolbar, std::size(kToolbarEvents), kToolbarEvents, nullptr,
                                  nullptr);
    tb::ChangeWindowAttributes(mainWin, tb::kWindowNoShadowAttribute, 0);
    tb::SetWindowActivationScope(mainWin, tb::kWindowActivationScopeIndependent);
}

void CreateLoadingScreen()
{
    if (loadingscreen && tb::IsValidWindowPtr(loadingscreen)) {
        FW_ShowWindow(loadingscreen);
        FW_SelectWindow(loadingscreen);
        return;
    }
    loadingscreen = nullptr;
    FW_GetNewCWindow(&loadingscreen, 133, nullptr, true, nullptr);
    if (!loadingscreen)
        return;
    const tb::EventTypeSpec events[] = {{tb::kEventClassWindow, tb::kEventWindowUpdate}};
    tb::InstallWindowEventHandler(loadingscreen, Event_Dispatcher_Loader, 1, events, nullptr, nullptr);
}

tb::WindowRef CreatePaletteWin()
{
    if (paletteWin && tb::IsValidWindowPtr(paletteWin)) {
        FW_ShowWindow(paletteWin);
        FW_SelectWindow(paletteWin);
        return paletteWin;
    }
    paletteWin = nullptr;
    FW_GetNewCWindow(&paletteWin, kPaletteWindow, nullptr, true, nullptr);
    if (!paletteWin)
        return nullptr;
    tb::InstallWindowEventHandler(paletteWin, Event_Dispatcher_Toolbar, std::size(kPaletteEvents), kPaletteEvents,
                                  nullptr, nullptr);
    tb::SetWindowActivationScope(paletteWin, tb::kWindowActivationScopeIndependent);
    return paletteWin;
}

void RegisterToolWindowCreators()
{
    SetToolWindowCreator("OrvKeypad", CreatePaletteWin);
    SetToolWindowCreator("Detail", CreateDetailWin);
    SetToolWindowCreator("RhythmError", CreateRhythmErrorWin);
}

void OpenKeypadPalette()
{
    const bool made = !paletteWin || !tb::IsValidWindowPtr(paletteWin);
    if (made) {
        paletteToolWin.width = g_ExtendedPalette ? kPaletteExtendedWidth : kPaletteStandardWidth;
        paletteToolWin.height = g_ExtendedPalette ? kPaletteExtendedHeight : kPaletteStandardHeight;
        if (!CreateFloatingToolWindow(&paletteToolWin, "OrvKeypad", kPaletteTitle))
            return;
        createKeypad(g_ExtendedPalette);
        OrvVoice = -1;
        CurrOrvGrid = -1;
        std::fill(std::begin(OrvButtOn), std::end(OrvButtOn), false);
        ShowOrvPal(g_ExtendedPalette ? 5 : 0);
    }
    FW_ShowWindow(paletteWin);
    FW_SelectWindow(paletteWin);
    Window_ForceWholeRedraw(paletteWin);
}
