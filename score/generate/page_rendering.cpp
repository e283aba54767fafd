// Rendering a page of a generated score: the page's object lists, the
// geometry of each system's staves, the system layout and the writer of
// score records system by system, the tempo text, the old score's page
// texts, the finishing of slurs and ties, and the page's way into the
// score (page_assembly.h). See page_rendering.h.
#include "score/generate/page_rendering.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "runtime/errors.h"
#include "runtime/text.h"
#include "score/doc/page_data.h"
#include "score/doc/page_state.h"
#include "score/doc/score_channels.h"
#include "score/doc/stave_geometry.h"
#include "score/editor/core/stave_groups.h"
#include "score/generate/generate_messages.h"
#include "score/generate/layout_units.h"
#include "score/generate/page_assembly.h"
#include "score/generate/page_finishing.h"
#include "score/generate/record_writer.h"
#include "score/generate/system_layout.h"
#include "song/song_model.h"

// Turns the chosen systems of one page into score records and joins them to the score. renderPage
// opens the page, then renderSystem fills the shared object lists for one system, has them written
// to the temporary channels and empties them for the next. Texts of an old page follow, then the
// finishing passes, and only then does the page move into the score. A false result from
// renderPage can simply mean that notes are left to place, so this flag is what tells a memory
// failure apart. It is cleared at the start of each page.
bool g_PageMemoryFailure = false;

namespace {

// A full page list has been reported for the page being rendered.
bool s_listsFullReported = false;

constexpr double kMmPerInch = 25.4;
constexpr int16_t kTempoTextType = 8;
constexpr int16_t kTempoAttachment = 22;   // a text attached to a note, used by its type
constexpr double kTempoAboveNotes = 10.0;  // mm from the top of the first stave's highest note
constexpr double kTempoBottomAboveNotes = 8.0;
constexpr int kTempoTextUnits = 16;

double pageWidthMm() { return openScan.pageWidth / 5.0; }

// One page's object lists with their counts, allocated with spare entries
// beyond each list's limit (the builders stop at the limit).
class PageObjectLists {
 public:
  // The view handed to the builders points at this object's own counters and staves, so the object
  // must stay where it was built. The initialiser follows the member order of QuilloraObjects:
  // lists first, then their counts in the same order, then the staves.
  PageObjectLists()
      : symbols_(make<symbol>(kMaxSymbols)),
        notes_(make<note>(kMaxNotes)),
        slurties_(make<slurtie>(kMaxSlurties)),
        hairpins_(make<hairpin>(kMaxHairpins)),
        texts16_(make<text16>(kMaxTexts16)),
        texts256_(make<text256>(kMaxTexts256)),
        frames_(make<guitarframe>(kMaxGuitarFrames)) {
    objects_ = {symbols_.get(),  notes_.get(),  slurties_.get(), hairpins_.get(), texts16_.get(),
                texts256_.get(), frames_.get(), &nSymbols_,      &nNotes_,        &nSlurties_,
                &nHairpins_,     &nTexts16_,    &nTexts256_,     &nFrames_,       staves_};
  }
  // Must be checked before the lists are used, since a failed allocation leaves a null pointer
  // rather than throwing.
  bool allocated() const { return symbols_ && notes_ && slurties_ && hairpins_ && texts16_ && texts256_ && frames_; }
  QuilloraObjects* objects() { return &objects_; }

 private:
  template <typename T>
  static std::unique_ptr<T[]> make(int limit) {
    // The trailing parentheses zero every entry.
    return std::unique_ptr<T[]>(new (std::nothrow) T[limit + kObjectSpare]());
  }

  std::unique_ptr<symbol[]> symbols_;
  std::unique_ptr<note[]> notes_;
  std::unique_ptr<slurtie[]> slurties_;
  std::unique_ptr<hairpin[]> hairpins_;
  std::unique_ptr<text16[]> texts16_;
  std::unique_ptr<text256[]> texts256_;
  std::unique_ptr<guitarframe[]> frames_;
  int32_t nSymbols_ = 0, nNotes_ = 0, nSlurties_ = 0, nHairpins_ = 0, nTexts16_ = 0, nTexts256_ = 0, nFrames_ = 0;
  stave staves_[kPageStaves] = {};
  QuilloraObjects objects_;
};

// The geometry of page stave P, slot `slot` of system `systemIndex`, whose
// top space begins at y.
stave staveOfSlot(const LayoutVariables* state, int slot, int systemIndex, int y, int16_t top) {
  const int t = g_trackForStaveNum[slot];
  const bool tab = state->tabStave[t] != 0;
  stave s{};
  s.x1 = static_cast<int16_t>(mmToPixels(g_MarginLeft));
  s.x2 = static_cast<int16_t>(mmToPixels(pageWidthMm() - g_MarginRight));
  // The top space lies above the stave: y is where the slot begins and y1 the stave's top line.
  s.y1 = static_cast<int16_t>(y + top);
  s.y2 = static_cast<int16_t>(s.y1 + mmToPixels(g_staveHeight));
  s.nlines = static_cast<int16_t>(state->staveLines[t]);
  s.lineThickness = 1;
  s.topSlope = 0;
  s.group = static_cast<int16_t>(systemIndex);
  s.staveNumber = static_cast<int16_t>(slot + 1);
  // The bend sits at the middle of the stave and the right end has the height of the left, so the
  // stave is drawn level.
  s.bendX = static_cast<int16_t>((s.x1 + s.x2) / 2);
  s.bendY = static_cast<int16_t>(s.y1 + mmToPixels(g_staveHeight * 0.5));
  s.rightY = s.y1;
  // Tablature wins over the line count: a tablature stave is kind 1 even with three lines or
  // fewer.
  s.kind = tab ? 1 : state->staveLines[t] <= 3 ? 2 : 0;
  // A quarter of the height is the gap between five lines: 2 mm for an 8 mm stave, about 23.6
  // pixels at 300 dpi. Tablature takes a third instead.
  const double gapMm = tab ? g_staveHeight / 3 : g_staveHeight * 0.25;
  s.lineGap = static_cast<float>(gapMm) * float(readScan.dpi) / 25.4f;
  s.gapX1 = s.gapX2 = -1;
  return s;
}

// The tempo of the song over the leftmost note of the first system of the
// score, 10 mm above the highest note of its first stave.
void addTempoText(QuilloraObjects* objects, int staves, int systemTop) {
  if (*objects->nTexts16 >= kMaxTexts16) return;
  const note* notes = objects->notes;
  const int count = *objects->nNotes;
  int leftmost = -1, highest = -1;
  // Smaller top values are higher on the page. The strict comparisons keep the earlier note when
  // two are equal.
  for (int n = 0; n < count; ++n) {
    if (notes[n].staveIndex < staves && (leftmost < 0 || notes[n].left < notes[leftmost].left)) leftmost = n;
    if (notes[n].staveIndex == 0 && (highest < 0 || notes[n].top < notes[highest].top)) highest = n;
  }
  // Without a note there is nothing to place the text over, and no text is added.
  if (leftmost < 0) return;
  const int index = *objects->nTexts16;
  text16& text = objects->texts16[index];
  _Uni_sprintf(text.text, kTempoTextUnits, u"\x04 = %d", int(g_TQTempo));
  text.type = kTempoTextType;
  note& anchor = objects->notes[leftmost];
  // A note whose attachments are full still gives the text its position, but the text is then not
  // attached to it.
  if (anchor.nAttached < kMaxAttached) {
    appenditure& a = anchor.attached[anchor.nAttached++];
    a = appenditure{};
    a.kind = kTempoAttachment;
    a.ref = index;
  }
  // The leftmost note may lie on a lower stave while the first stave is empty; the system's top
  // then stands in for the highest note.
  const int top = highest >= 0 ? notes[highest].top : systemTop;
  const int bottom = highest >= 0 ? notes[highest].bottom : systemTop;
  text.left = anchor.left;
  text.right = anchor.right;
  // At 300 dpi the two distances are 118 and 94 pixels, so a highest note from 500 to 520 gives a
  // text from 382 to 426.
  text.top = text.y = static_cast<int16_t>(top - int(readScan.dpi * kTempoAboveNotes / kMmPerInch));
  text.bottom = static_cast<int16_t>(bottom - int(readScan.dpi * kTempoBottomAboveNotes / kMmPerInch));
  text.barsSpanned = 0;
  ++*objects->nTexts16;
}

}  // namespace

void setPageMargins(const AbsolutePageData* oldPage, int page) {
  g_MarginLeft = kDefaultMarginLeft;
  g_MarginRight = kDefaultMarginRight;
  g_MarginTop = kDefaultMarginTop;
  g_MarginBottom = kDefaultMarginBottom;
  // Only page 1 takes over old margins, and a height of 0 or less is turned away before it is
  // divided by.
  if (!oldPage || page != 1 || oldPage->pageHeight <= 0) return;
  // Old margins grow with the page. An old top margin of 100 is 20 mm; on a page twice as high it
  // becomes 40 mm, and the default applies if it is larger.
  const float scale = float(openScan.pageHeight) / float(oldPage->pageHeight);
  g_MarginTop = std::max<double>(kDefaultMarginTop, oldPage->marginTop / 5.0f * scale);
  g_MarginBottom = std::max<double>(kDefaultMarginBottom, oldPage->marginBottom / 5.0f * scale);
}

bool renderSystem(LayoutVariables* state, unsigned (*skipped)[kSlotVoices], bool* layoutFlag,
                  signed char* transpositions, QuilloraObjects* objects, int systemIndex, double lineWidth, int* y,
                  int16_t* heights, int16_t* tops, double factor) {
  const int slots = static_cast<int>(std::min<uint32_t>(g_numStavesPerSystem, kMaxStaveSlots));
  const int first = systemIndex * slots;
  // Guards the page's stave tables. findBestPage stops at the same bound, so the systems it chose
  // pass this check.
  if (first + slots > kMaxGeneratedPageStaves) return true;
  // Kept before the loop moves y to the top of the next system.
  const int systemTop = *y;
  for (int i = 0; i < slots; ++i) {
    const int t = g_trackForStaveNum[i];
    const int page = first + i;
    objects->staves[page] = staveOfSlot(state, i, systemIndex, *y, tops[i]);
    pagestaves[page] = staveDataFromStave(objects->staves[page]);
    pagenstaves = page + 1;
    // These tables count staves from 1 and describe one system, so each system writes the same
    // entries again.
    StaveNumLines[i + 1] = state->staveLines[t];
    TabStave[i + 1] = state->tabStave[t];
    SmallStave[i + 1] = state->smallStave[t];
    InvisibleStave[i + 1] = 0;
    ThinSqBracketId[i + 1] = 0;
    ThickSqBracketId[i + 1] = 0;
    CurlyBracketId[i + 1] = 0;
    *y += heights[i];
  }
  for (uint32_t t = 0; t < tunewrightTracks.nTracks && t < kTQMaxTracks; ++t) {
    if (!isScoreTrack(t)) continue;
    // A track with several staves puts its name on each of them.
    for (int j = 0; j < scoreStavesOfTrack(t); ++j)
      Uni_strncpy(StaveInstrument[g_staveNumForTrack[t] + j + 1], state->instrumentName[t], kInstrumentNameUnits);
  }

  double slack = 0;
  bool listsFull = false;
  // Unlike the trial layouts, this call passes object lists and staves, so the geometry above has
  // to be complete first.
  const bool end = layoutSystem(state, skipped, layoutFlag, transpositions, objects, &objects->staves[first], lineWidth,
                                factor, heights, tops, &slack, true, &listsFull);
  // A builder that found its list full left the object out; say so once
  // per page rather than pass the page off as complete.
  if (listsFull && !s_listsFullReported) {
    s_listsFullReported = true;
    Msgs_Report(0, kMsgPageListsFull, static_cast<int>(CurrentPage));
  }
  // NumPages already counts the page being rendered. The text must be in the list before the
  // records are written below.
  if (NumPages == 1 && systemIndex == 0) addTempoText(objects, slots, systemTop);
  setSymbolSameTimeFlags(objects->symbols, objects->nSymbols, objects->notes, objects->nNotes);
  // Writes just this system's staves. The counts are zeroed afterwards, so list limits apply per
  // system and nothing is written twice. A failure only sets the flag; renderPage acts on it after
  // the last system.
  if (!MakeInternalFormat(objects->symbols, *objects->nSymbols, objects->notes, *objects->nNotes, objects->slurties,
                          objects->hairpins, objects->texts16, objects->nTexts16, objects->texts256, objects->nTexts256,
                          objects->guitarFrames, objects->nGuitarFrames, objects->staves, first, first + slots))
    g_PageMemoryFailure = true;  // a temporary channel could not grow; the user has been told
  *objects->nSlurties = 0;
  *objects->nNotes = 0;
  *objects->nSymbols = 0;
  *objects->nGuitarFrames = 0;
  *objects->nTexts256 = 0;
  *objects->nTexts16 = 0;
  return end;
}

bool renderPage(LayoutVariables* state, unsigned (*skipped)[kSlotVoices], bool* layoutFlag, signed char* transpositions,
                double lineWidth, const std::vector<std::pair<double, double>>* systems, int16_t* heights,
                int16_t* tops, const AbsolutePageData* oldPage) {
  g_PageMemoryFailure = false;
  s_listsFullReported = false;
  // Checked before anything is allocated or changed, so a full table leaves the score as it is.
  if (NumPages >= kMaxPages) return false;  // the page table is full
  PageObjectLists lists;
  if (!lists.allocated()) {
    Msgs_Report(0, kMsgNoPageListMemory);
    g_PageMemoryFailure = true;
    return false;
  }
  QuilloraObjects* objects = lists.objects();
  GeneratedPageStart start;
  // The start has to be recorded before the page counts and document sizes change, because
  // abandonGeneratedPage puts them back from it.
  if (!prepareGeneratedPage(&start)) {
    g_PageMemoryFailure = true;
    return false;
  }
  ++NumPages;
  CurrentPage = NumPages;
  // The first page sets the document size and later ones can only enlarge it: widths 1050, 1485
  // and 1050 leave 1485.
  if (openScan.pageWidth > DocPageSizeX || NumPages == 1) DocPageSizeX = openScan.pageWidth;
  if (openScan.pageHeight > DocPageSizeY || NumPages == 1) DocPageSizeY = openScan.pageHeight;
  outimageDispx = outimageDispy = 0;
  openScan.originX = openScan.originY = 0;
  if (!SetStaveInfo()) {
    abandonGeneratedPage(start);
    g_PageMemoryFailure = true;
    return false;
  }
  readScan.nBoxes = 0;
  DropHeldPageTextBoxes();
  // The page state describes this page's staves only.
  openScan.nstaves = readScan.nstaves = 0;
  setPageMargins(oldPage, CurrentPage);

  const int slots = static_cast<int>(std::min<uint32_t>(g_numStavesPerSystem, kMaxStaveSlots));
  // Passed by pointer, so each system begins where the one before it ended.
  int y = mmToPixels(g_MarginTop);
  bool end = false;
  // Heights and tops are packed by system, as findBestPage stored them: with three slots, system 2
  // starts at entry 6. The end flag kept is that of the last system.
  for (size_t k = 0; k < systems->size(); ++k)
    end = renderSystem(state, skipped, layoutFlag, transpositions, objects, static_cast<int>(k), lineWidth, &y,
                       heights + k * slots, tops + k * slots, (*systems)[k].first);
  if (oldPage) {
    // The lists are empty again by now, so only the old page's texts are written here.
    renderAbsoluteText(objects, oldPage, CurrentPage);
    if (!MakeInternalBaseStave(objects->texts16, objects->nTexts16, objects->texts256, objects->nTexts256))
      g_PageMemoryFailure = true;
    *objects->nTexts16 = 0;
    *objects->nTexts256 = 0;
  }
  FinishPageBoxes(std::min<int>(readScan.numStaves, kUsedChannels));
  // Works on the temporary channels, so it must come before they are moved into the score and
  // emptied.
  FinishPage();
  // One check covers every system and the old texts; going back here leaves no part of the page
  // behind.
  if (g_PageMemoryFailure) {
    abandonGeneratedPage(start);
    return false;
  }
  if (!moveTemporaryPageIntoScore(start)) {
    g_PageMemoryFailure = true;
    return false;
  }

  // Clamped so that neither copy below runs past the box arrays or gets a negative size.
  const int boxes = std::clamp<int>(readScan.nBoxes, 0, kBoxSlots);
  std::memcpy(openScan.boxes, readScan.boxes, sizeof(readScan.boxes[0]) * boxes);
  std::memcpy(openScan.boxSeconds, readScan.boxSeconds, sizeof(readScan.boxSeconds[0]) * boxes);
  openScan.nBoxes = static_cast<int16_t>(boxes);
  // Both stave counts were set to 0 before the systems were rendered, so the lists hold this
  // page's staves alone.
  for (int i = 0; i < pagenstaves && i < kMaxPageStaves; ++i) {
    if (openScan.nstaves < kMaxPageStaves) openScan.staves[openScan.nstaves++] = pagestaves[i];
    if (readScan.nstaves < kMaxPageStaves) readScan.staves[readScan.nstaves++] = pagestaves[i];
  }
  addGeneratedPageEntry(CurrentPage);
  storePageData(true, true, nullptr);
  return end;
}
