// Find and replace over the score's texts, page by page in drawing order:
// a search may keep to one text kind, match case and match whole words; a
// replacement may also give the text another kind, moving it between a
// note and the page (updateTextEditBlock, which the text dialog uses too).
// The find dialog passes itself (its window is moved off the found text and
// its Replace button, item 9, enabled); without a dialog the search only
// searches. Main thread only.
#pragma once

#include "platform/toolbox/dialog.h"
#include "score/render/drawing_primitives.h"

inline constexpr short kMsgNothingFound = 1311;        // the text was not found
inline constexpr short kMsgNoTextsToSearch = 1312;     // the score holds no texts
inline constexpr short kMsgSearchFromStart = 1313;     // continue from the first page?
inline constexpr short kMsgTextsReplaced = 1315;       // "%d texts were replaced"
inline constexpr short kMsgOneTextReplaced = 1316;     // one text was replaced
inline constexpr int kMaxReplacedTextUnits = 512;     // a replaced text's longest length
inline constexpr int kFindAlert = 130;  // the two-button caution alert of the question

// The match (g_FindAndReplace_EditRectN, its drawn position, -1 when no
// search is under way, and g_FindAndReplace_SelStart/SelEnd, its range in
// that record's text) is the renderer's, which highlights it
// (score/render/drawing_primitives.h).
// The search has covered the score from page 1.
extern bool g_FindAndReplace_SearchedFromBeginning;

// The dialog's actions: item 1 Find Next, 9 Replace (then find on), 10
// Replace All; other items do nothing and answer true. The kinds are the
// dialog's text-kind pop-up items (below 2 any text).
bool FindAndReplace(tb::DialogRef dialog, unsigned item, int findKind, const char16_t* find, int replaceKind,
                    const char16_t* replace, bool matchCase, bool wholeWord);
bool FindAndReplace_FindNext(tb::DialogRef dialog, int findKind, const char16_t* find, bool matchCase,
                             bool wholeWord);
// Replaces the found range (and gives the text the chosen kind); false,
// with nothing changed, when there is no match, the record has no text or
// the replacement is too long. flag goes to the record edits as their
// undo flag.
bool FindAndReplace_Replace(int replaceKind, const char16_t* replace, bool flag);
// Rewrites the selected text record with text and kind, moving it between
// a note and the page when the kind's class changes; false when it cannot.
bool updateTextEditBlock(const char16_t* text, int kind, bool flag);
