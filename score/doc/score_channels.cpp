// The score's channels, page table and stave settings; see score_channels.h.
#include "score/doc/record_fields.h"
#include "score/doc/score_channels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "runtime/errors.h"
#include "runtime/keyboard.h"
#include "runtime/threads/threads.h"
#include "score/doc/score_messages.h"

// Stores the score's channels and their temporary twins, and derives the page table by walking the
// records. Both sets grow through moreMem and are freed through disposeHandle, which keep each
// area pointer in step with its handle's block. The walks measure records in the layout of
// CurrentScoreVersion, so the version has to match the channels before setPageStats or
// scoreUsesVoices34 runs. A record that cannot be measured ends the walk of its channel.
char* manuscriptArea[kChannelSlots];
int32_t manuscriptPtr[kChannelSlots];
ManHandle* manuscriptArea_H[kChannelSlots];
char* manuscriptAreaT[kChannelSlots];
int32_t manuscriptPtrT[kChannelSlots];
ManHandle* manuscriptAreaT_H[kChannelSlots];

int32_t PagePtr[kMaxPages][kPageTableColumns];
int32_t NumPages = 0;
int32_t CurrentPage = 0;

char16_t StaveInstrument[kPageTableColumns][kInstrumentNameUnits];
int32_t StaveNumLines[kPageTableColumns];
int16_t TabStave[kPageTableColumns];
int16_t SmallStave[kPageTableColumns];
int16_t InvisibleStave[kPageTableColumns];
int16_t CurlyBracketId[kPageTableColumns];
int16_t ThickSqBracketId[kPageTableColumns];
int16_t ThinSqBracketId[kPageTableColumns];
bool g_PrintGuitarTabRhythm = true;

int32_t DocPageSizeX = 1050, DocPageSizeY = 1485;
int32_t StaveSize = 30;
int32_t StaveWidth = 4000;

bool StopReading = false;
bool reading = false;
int32_t ReadingThread = 0;
int64_t NextTime = 0;

namespace {

void reportNoMemory() {
  char16_t text[256];
  Msgs_Lookup(kMsgNoChannelMemory, text, 256);
  Error_Report(0, text);
}

// On failure the old block and size stay valid. Size 0 still asks for one byte, because realloc
// with 0 may free the block and return null.
bool resize(ManHandle* h, int64_t size) {
  if (size < 0 || size > std::numeric_limits<int32_t>::max()) return false;
  char* grown = static_cast<char*>(std::realloc(h->block, size > 0 ? size : 1));
  if (!grown) return false;
  h->block = grown;
  h->size = static_cast<int32_t>(size);
  return true;
}

// Grows only when the spare room is too small: with length 100, len 20 and a block of 110 bytes,
// need is 14 and the block becomes 124. A negative len is added to the block size, stopping at 0.
bool moreMem(ManHandle** handles, char** areas, const int32_t* lengths, int index, int len) {
  if (index < 0 || index >= kChannelSlots) return false;
  ManHandle*& h = handles[index];
  bool ok;
  if (!h || !h->block) {
    if (!h) h = new ManHandle;
    ok = len >= 0 && resize(h, len);
  } else if (len < 0) {
    ok = resize(h, std::max<int64_t>(0, int64_t(h->size) + len));
  } else {
    // Worked in 64 bits: a huge len must fail, not wrap into a shrink.
    int64_t need = int64_t(len) + lengths[index] + 4 - h->size;
    ok = need <= 0 || resize(h, int64_t(h->size) + need);
  }
  if (!ok) {
    reportNoMemory();
    return false;
  }
  // Reloaded even when nothing grew, since realloc may have moved the block.
  areas[index] = h->block;
  return true;
}

// The channel's length is not touched here; callers that empty a channel must zero it themselves.
// A slot without a block is left as it is.
void disposeHandle(ManHandle** handles, char** areas, int index) {
  if (index < 0 || index >= kChannelSlots) return;
  ManHandle*& h = handles[index];
  if (h && h->block) {
    std::free(h->block);
    delete h;
    h = nullptr;
    areas[index] = nullptr;
  }
}

}  // namespace

bool MoreManMem(int index, int len) { return moreMem(manuscriptArea_H, manuscriptArea, manuscriptPtr, index, len); }

bool MoreManMemT(int index, int len) { return moreMem(manuscriptAreaT_H, manuscriptAreaT, manuscriptPtrT, index, len); }

void DisposeManHandle(int index) { disposeHandle(manuscriptArea_H, manuscriptArea, index); }
void DisposeManHandleT(int index) { disposeHandle(manuscriptAreaT_H, manuscriptAreaT, index); }

// For the markers segment, page, segment, page, score, the page end at offset 1 puts page 2 at
// offset 2; the one at offset 3 ends the score, so the result is 2. A null channel gives 1 page, a
// column outside the table 0.
int setPageStat(int c, bool* tooMany) {
  if (tooMany) *tooMany = false;
  if (c < 0 || c >= kPageTableColumns) return 0;
  PagePtr[0][c] = 0;
  const char* area = manuscriptArea[c];
  const int32_t length = area ? manuscriptPtr[c] : 0;
  int j = 1;
  for (int32_t o = 0; o < length;) {
    const int32_t n = getnumbytesBounded(area + o, length - o, CurrentScoreVersion);
    if (n == 0) break;  // a damaged record ends the walk of this channel
    const uint8_t b = static_cast<uint8_t>(area[o]);
    const bool followedByEnd = o + 1 < length && static_cast<uint8_t>(area[o + 1]) == kEndOfScore;
    if (b == kEndOfPage && !followedByEnd) {
      // Tested before the write below, so row j stays inside the table.
      if (j >= kMaxPages) {
        Msgs_Report(0, kMsgTooManyPages);
        if (tooMany) *tooMany = true;
        return j;
      }
      PagePtr[j][c] = o + 1;
      ++j;
    }
    o += n;
  }
  return j;
}

// NumPages becomes the largest count of all channels, at least 1. Too many pages in one channel
// stops the loop, so the message comes once and later columns keep their old rows.
void setPageStats() {
  NumPages = 1;
  for (int c = 0; c < kUsedChannels; ++c) {
    bool tooMany = false;
    NumPages = std::max(NumPages, setPageStat(c, &tooMany));
    if (tooMany) return;
  }
}

// False means stop, and stays so until StopReading is cleared elsewhere. Poll 0 marks the end of
// reading; other values look at the keyboard at most once per clock unit, and only while
// ReadingThread is 0.
bool MTcheck(unsigned poll) {
  if (StopReading) return false;
  if (poll == 0) {
    reading = false;
    return true;
  }
  const int64_t now = Time_Monotonic();
  if (now >= NextTime) {
    NextTime = now + 1;
    if (ReadingThread == 0 && Kbd_EscapePressed()) {
      StopReading = true;
      return false;
    }
  }
  return true;
}

bool scoreUsesVoices34() {
  for (int c = 0; c < openScan.numStaves && c < kUsedChannels; ++c) {
    const char* area = manuscriptArea[c];
    if (!area) continue;
    const int32_t length = manuscriptPtr[c];
    for (int32_t o = 0; o < length;) {
      const int32_t n = getnumbytesBounded(area + o, length - o, CurrentScoreVersion);
      if (n == 0) break;
      const uint8_t* r = reinterpret_cast<const uint8_t*>(area + o);
      switch (recordKind(r)) {
        case kBlockRest:
          if (RestRecord(r).voice() >= 2) return true;
          break;
        case kBlockGroup:
          if (GroupRecord(r).voice() >= 2) return true;
          break;
        case kBlockNote:
          if (NoteRecord(r).voice() >= 2) return true;
          break;
      }
      o += n;
    }
  }
  return false;
}
