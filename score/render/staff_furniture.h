// Staff groups, braces, staff names and the instrument buttons of the shown
// page. Staves that belong together (the staves of one instrument, or
// unnamed staves of one kind) form a group: a brace joins them at their
// left edge and the group carries one name. The page walk (page_walk.cpp)
// calls CScoreRenderer::OnNewStaff at each drawn staff, which collects the
// groups on a stack, and ShowStaffNames and SetupInstrumentButtons at the
// end of the page. The button tables are read by the score window's
// pointer handling. Rows are the drawn staves of the page; fonts are text
// style numbers of drawing_primitives.h. Main thread only.
#pragma once

#include <cstdint>

#include "score/render/instrument_buttons.h"
#include "score/render/renderer_state.h"

// Text style numbers of the fonts the page uses for names and bar numbers.
inline constexpr int kSerif12Style = 14;
inline constexpr int kBoldSerif12Style = 17;
inline constexpr int kItalicSerif12Style = 20;
inline constexpr int kClickFontStyle = 27;

// One joined staff of a group to be closed by a brace.
class CStaffBracketingInfo {
 public:
  CStaffBracketingInfo(int row, int startY, double x, double y, bool drawName, bool startedGroup, int nameFont,
                       int boldFont)
      : m_row(row),
        m_startY(startY),
        m_x(x),
        m_y(y),
        m_drawName(drawName),
        m_startedGroup(startedGroup),
        m_nameFont(nameFont),
        m_boldFont(boldFont) {}
  // Draws the brace and group name when this is the group's last staff.
  void DrawStaffBracket() const;

  int m_row;     // drawn row joined to the one above
  int m_startY;  // document y (downward) of the group's first staff top
  double m_x;    // document x of the staff's start
  double m_y;    // document y (downward) of this staff's bottom line
  bool m_drawName;
  bool m_startedGroup;
  int m_nameFont, m_boldFont;
};

// Draws the names of all drawn rows, then every stacked brace (the stack
// is left empty). Returns 1.
int ShowStaffNames(int nameFont, int boldFont, StaffBracketStack& brackets);
// One staff name (y 0) or group name (y the document y of the group's
// middle less 4).
void ShowStaffName(int colour, int font, int boldFont, int row, int y);
// Computes the rectangle and label of every button of the page. Returns 1.
int SetupInstrumentButtons();
