// Rendering a page of a generated score. Once the systems of a page are
// chosen (page_choice.h), renderPage lays them out for good on the real
// layout state: each system's staves get their geometry, the system layout
// fills the page's object lists, the writer of score records turns each
// system into records in the temporary channels, the page's slurs and ties
// are finished, and the page joins the score's channels and page table and
// has its page data stored. The first page of a rescored score also gets
// the old score's page texts (renderAbsoluteText).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "score/editor/core/page_objects.h"
#include "score/generate/layout_state.h"

// The most staves a generated page holds: a page's data keeps no more when
// it is loaded again, so a page is never laid out with more.
inline constexpr int kMaxGeneratedPageStaves = 12;

// Set when the last page could not be made for want of memory (the user
// has been told); the page loop of score generation then stops for good.
extern bool g_PageMemoryFailure;

// Lays out the chosen systems (each a spacing factor and its slack) as the
// next page of the score; heights and tops hold, per page stave, the
// stave's height and the space above it in pixels. True when the last note
// has been placed. False, with the score unchanged, when the score has its
// most pages already or the page could not be made (g_PageMemoryFailure).
bool renderPage(LayoutVariables* state, unsigned (*skipped)[kSlotVoices], bool* layoutFlag, signed char* transpositions,
                double lineWidth, const std::vector<std::pair<double, double>>* systems, int16_t* heights,
                int16_t* tops, const AbsolutePageData* oldPage);

// Lays out system `systemIndex` of the page at the running y (pixels,
// advanced past the system) and writes it into the temporary channels;
// heights and tops start at the system's first stave. The system layout's
// end flag; true, with nothing done, for a system that would end beyond
// the page's last stave.
bool renderSystem(LayoutVariables* state, unsigned (*skipped)[kSlotVoices], bool* layoutFlag,
                  signed char* transpositions, QuilloraObjects* objects, int systemIndex, double lineWidth, int* y,
                  int16_t* heights, int16_t* tops, double factor);

// Sets the margins of page `page` (from 1): the defaults, except that the
// first page of a rescored score keeps the old score's top and bottom
// margins in proportion to the page's height, never less than the
// defaults. The page's systems are chosen and rendered with the same ones.
void setPageMargins(const AbsolutePageData* oldPage, int page);

// Adds the old score's page texts (title, composer, lyricist, copyright,
// subtitle and general texts) to the page's text lists, scaled from the old
// page to this one; only on page 1.
void renderAbsoluteText(QuilloraObjects* objects, const AbsolutePageData* oldPage, int pageNumber);
