// Window creators of the shell: the main toolbar strip and the loading
// screen. Each brings an existing window forward or builds it from its
// window resource with the program's handler for it.
#include "platform/toolbox/window.h"
#include "runtime/managed_windows.h"
#include "runtime/windows.h"
#include "shell/shell.h"
#include "shell/toolbar.h"

tb::WindowRef loadingscreen = nullptr;

namespace {

const tb::EventTypeSpec kToolbarEvents[] = {
    {tb::kEventClassWindow, tb::kEventWindowUpdate}, {tb::kEventClassWindow, tb::kEventWindowShown},
    {tb::kEventClassMouse, tb::kEventMouseMoved},    {tb::kEventClassMouse, tb::kEventMouseDragged},
    {tb::kEventClassMouse, tb::kEventMouseDown},     {tb::kEventClassMouse, tb::kEventMouseUp},
};

tb::OSStatus LoaderHandler(tb::EventHandlerCallRef, tb::EventRef event, void*)
{
    if (tb::GetEventKind(event) != tb::kEventWindowUpdate || !tb::IsValidWindowPtr(loadingscreen))
        return tb::eventNotHandledErr;
    tb::BeginUpdate(loadingscreen);
    tb::EndUpdate(loadingscreen);
    return tb::noErr;
}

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
    tb::InstallWindowEventHandler(mainWin, ShellToolbarHandler, std::size(kToolbarEvents), kToolbarEvents, nullptr,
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
    tb::InstallWindowEventHandler(loadingscreen, LoaderHandler, 1, events, nullptr, nullptr);
}
