// The program's own toolbars: button records, the toolbar command table
// that gives every button key its label, command and tooltip, placement,
// drawing, hover and press tracking, and the toolbar windows' handler.
#pragma once

#include <cstdint>

#include "platform/toolbox/events.h"
#include "platform/toolbox/window.h"

constexpr int kToolbarLabelUnits = 40;
constexpr int kToolbarButtons = 32;

struct OWNTB {
    int32_t x = 0, y = 0, width = 0, height = 0, gap = 0;
    const void* icon = nullptr;
    int32_t image = -1;
    char16_t label[kToolbarLabelUnits] = {};
    uint8_t beside = 0;
    int16_t state = 0;  // 0 normal, 1 hover, 2 pressed, 3 disabled, 4 separator, 5 text only, 6 on
    uint16_t kind = 0;  // 0 toolbar, 1 keypad, 2 keypad toggle, 3 auto-repeat
    int32_t imageSet = 16;
    uint8_t groupPosition = 0, groupSize = 0;
    uint32_t key = 0;
    int32_t command = 0;
    int32_t tooltip = 0;
};

struct ToolbarCommand {
    uint32_t key;
    const char* icon;  // the icon's name (the icons are drawn when loaded)
    int32_t label, command, tooltip;
};
extern const ToolbarCommand g_ToolbarCommands[];
extern const int g_NToolbarCommands;
const ToolbarCommand* FindToolbarCommand(uint32_t key);

extern OWNTB mainTB[kToolbarButtons];
extern int mainTBn;
extern bool OverButton, ButtonDown, nextButtonDown;

void AddToOwnToolBar(OWNTB* bar, int* count, int gap, int width, int height, const void* icon, const char16_t* label,
                     bool beside, uint8_t position, uint8_t size);
void AddToOwnToolBarNew(OWNTB* bar, int* count, int gap, int width, int height, int key, bool beside,
                        uint8_t position, uint8_t size);
int stringFromIDWidth(int id);
int GetButtons(tb::WindowRef window, OWNTB** out);
void DrawToolBar(tb::WindowRef window);
void DrawTBButton(OWNTB* bar, int index);
void DrawButton(tb::WindowRef window, OWNTB* bar, int index);
void ClearButton(tb::WindowRef window, OWNTB* bar, int index);
void SetTBStatus(OWNTB* bar, int index, bool disabled);
void CheckButtons(tb::WindowRef window, int x, int y, int state);
void PressButton(tb::WindowRef window, int x, int y);
void BlankButton(tb::WindowRef window);
void LeaveToolbars(tb::WindowRef window);
int ExcecuteGeneralButtonCommands(int key, int x, int y);
