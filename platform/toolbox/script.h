// The scripted event source of end-to-end tests. A script is a list of
// steps, one per line ('#' begins a comment), run one at a time between
// event-loop turns whenever no input is waiting:
//
//   open PATH...              the open-documents event, as the Finder sends it
//   move X Y [MODS]           the pointer moves to global X Y (button up)
//   click X Y [MODS]          a click at global X Y; MODS: cmd,shift,option,control,
//                             held (as the key state reads them) until the next step
//   doubleclick X Y [MODS]
//   rightclick X Y
//   click-in "TITLE" X Y      a click at X Y inside the content of that window
//   click-control "TEXT"      a click in the middle of the front visible
//                             control whose title or text is TEXT
//   drag X1 Y1 X2 Y2 [MODS]   a press at X1 Y1, moves on to X2 Y2 at a hand's
//                             pace (one every 100 ms, about 6 pixels apart,
//                             each posted once the one before was taken) and
//                             the release there; the next step waits for it
//   drop X Y PATH...          files dropped on the window at X Y
//   wheel X Y DELTA [horizontal] [MODS]  a wheel turn at global X Y
//   key KEY [MODS]            a character, or return, enter, tab, escape,
//                             delete, forwarddelete, left, right, up, down,
//                             home, end, pageup, pagedown, space
//   type "TEXT"
//   menu COMMAND              a command by id (number or four letters), as
//                             its menu item sends it, or as its toolbar
//                             button does when no menu carries it; refused
//                             when neither is there and enabled
//   answer-open PATH... [FORMAT] the next open dialog chooses the files
//                             PATH... (with the type pop-up at FORMAT)
//   answer-save PATH [FORMAT] the next save dialog writes PATH (format index)
//   answer-print FROM TO PATH the next print dialog prints pages FROM to TO into
//                             the PDF file PATH
//   answer-cancel             the next open or save dialog is cancelled
//   answer-alert ITEM         the next alert is answered with ITEM; an
//                             answer no alert took by the end of the step
//                             after this one is dropped, with a warning
//   wait-idle [SECONDS]       until nothing is queued or due and no busy probe
//                             reports work (at most SECONDS, 10)
//   wait SECONDS
//   screenshot PATH ["TITLE"] the screen, or one window by title, as PNG
//   quit                      the quit event
//
// The script comes from the file named by TW_SCRIPT, or from standard input
// when TW_SCRIPT is "-". A step that cannot be carried out stops the script
// with a message naming its line and ends the application's event loop (not
// through the quit event, which could ask questions nobody will answer).
// Headless, alerts are not shown: each one's text and the answer it got
// are printed on the standard error.
#pragma once

#include <string>
#include <vector>

namespace tb {

// Loads the script named by TW_SCRIPT (if any) and starts it as an input
// source of the event loop. False (with error set) when the file cannot be
// read; true when there is no script.
bool StartScriptFromEnvironment(std::string* error);
// Starts a script from its text (name is used in messages).
void StartScript(const std::string& text, const std::string& name);
void StopScript();
bool ScriptRunning();
// The first failure of the script, empty when none.
std::string ScriptError();

}  // namespace tb
