// Cursors, keypad and button-frame pictures and their strips.
#include "runtime/graphics/toolbar_bitmaps.h"

#include <map>

#include "runtime/graphics/graphics_resources.h"

// Owns the cursors, pictures and image strips as globals that are generated from the lists in the
// header, so a new entry there gets its variable and its loading code together. Both loaders
// replace what an earlier call left behind. They read UseV4KeyPad while loading, so a change of
// that flag takes effect only at the next load. A map from cursor address to resource number is
// kept in step with the loaded cursors and answers GFX_CursorResource.
#define TW_DEFINE_CURSOR(name, id) CCrsrHandle name = nullptr;
TW_CURSORS(TW_DEFINE_CURSOR)
#undef TW_DEFINE_CURSOR
#define TW_DEFINE_STRIP(name, ...) \
  tb::PicHandle name##P = nullptr; \
  GuiImageList* name = nullptr;
TW_KEYPAD_STRIPS(TW_DEFINE_STRIP)
TW_FRAME_STRIPS(TW_DEFINE_STRIP)
#undef TW_DEFINE_STRIP
#define TW_DEFINE_MASK(name, v4, old, mask, w, h) tb::PicHandle name##_MaskP = nullptr;
TW_FRAME_STRIPS(TW_DEFINE_MASK)
#undef TW_DEFINE_MASK

bool UseV4KeyPad = true;

namespace {

// The map is built at its first use, so it does not depend on the order in which static objects
// are set up.
std::map<CCrsrHandle, int>& CursorIds() {
  static std::map<CCrsrHandle, int> ids;
  return ids;
}

// The caller owns the new cursor. Only a successful load enters the map; a failed one frees the
// object and gives null.
CCrsrHandle LoadCursor(int id) {
  auto* c = new tb::Cursor();
  if (!tb::GetCursor(static_cast<int16_t>(id), c)) {
    delete c;
    return nullptr;
  }
  CursorIds()[c] = id;
  return c;
}

// The entry goes before the object does, so a deleted address cannot still report a number when
// the new load fails. Other copies of the old handle dangle after this.
void Replace(CCrsrHandle& handle, int id) {
  if (handle) {
    CursorIds().erase(handle);
    delete handle;
  }
  handle = LoadCursor(id);
}

void Release(tb::PicHandle& p) {
  if (p) ReleaseResource(p);
  p = nullptr;
}

}  // namespace

void GFX_LoadCursors() {
  GFX_RegisterResourceTypes();
  // In the order of loading.
  Replace(ptr_adjusthv, 133);
  Replace(ptr_adjustv, 134);
  Replace(ptr_adjusth, 155);
  Replace(ptr_adjustd1, 136);
  Replace(ptr_adjustd2, 137);
  Replace(ptr_adjust, 141);
  Replace(ptr_adjust2, 142);
  Replace(ptr_adjust3, 143);
  Replace(ptr_adjust4, 144);
  // This is the one cursor that depends on the picture set, which is why the header's list gives
  // its number as 0.
  Replace(ptr_cross, UseV4KeyPad ? kCrossCursorV4 : kCrossCursorOld);
  Replace(ptr_hand, 131);
  Replace(ptr_handgrab, 139);
  Replace(ptr_rotate, 132);
  Replace(ptr_select, 138);
  Replace(ptr_dbladjusth, 128);
  Replace(ptr_dbladjustv, 129);
  Replace(ptr_arrowhg, 110);
  Replace(ptr_ibeam, 111);
}

void loadToolbarButtonBitmaps() {
  GFX_RegisterResourceTypes();
  // 1. Give back what an earlier call loaded.
#define TW_RELEASE(name, ...) \
  Release(name##P);           \
  delete name;                \
  name = nullptr;
  // On the first call everything here is null and nothing happens. Later calls delete the strips,
  // so a strip pointer must not be kept across a reload.
  TW_KEYPAD_STRIPS(TW_RELEASE)
  TW_FRAME_STRIPS(TW_RELEASE)
#undef TW_RELEASE
#define TW_RELEASE_MASK(name, v4, old, mask, w, h) Release(name##_MaskP);
  TW_FRAME_STRIPS(TW_RELEASE_MASK)
#undef TW_RELEASE_MASK
  const bool v4 = UseV4KeyPad;
  // 2. Keypad pictures, then their strips.
#define TW_LOAD_KEYPAD(name, p4, w4, h4, pOld, wOld, hOld) name##P = GetPicture(v4 ? p4 : pOld);
  TW_KEYPAD_STRIPS(TW_LOAD_KEYPAD)
#undef TW_LOAD_KEYPAD
#define TW_MAKE_KEYPAD(name, p4, w4, h4, pOld, wOld, hOld) name = new GuiImageList(v4 ? w4 : wOld, v4 ? h4 : hOld);
  TW_KEYPAD_STRIPS(TW_MAKE_KEYPAD)
#undef TW_MAKE_KEYPAD
  // 3. Frame pictures and strips, then the masks.
#define TW_LOAD_FRAME(name, p4, pOld, mask, w, h) \
  name##P = GetPicture(v4 ? p4 : pOld);           \
  name = new GuiImageList(w, h);
  TW_FRAME_STRIPS(TW_LOAD_FRAME)
#undef TW_LOAD_FRAME
#define TW_LOAD_MASK(name, p4, pOld, mask, w, h) \
  if (mask) name##_MaskP = GetPicture(mask);
  TW_FRAME_STRIPS(TW_LOAD_MASK)
#undef TW_LOAD_MASK
  // 4. Cut the pictures into the strips.
#define TW_ADD_KEYPAD(name, ...) name->AddBitmap(name##P);
  TW_KEYPAD_STRIPS(TW_ADD_KEYPAD)
#undef TW_ADD_KEYPAD
#define TW_ADD_FRAME(name, p4, pOld, mask, w, h)  \
  if (mask)                                       \
    name->AddMaskedBitmap(name##P, name##_MaskP); \
  else                                            \
    name->AddBitmap(name##P);
  TW_FRAME_STRIPS(TW_ADD_FRAME)
#undef TW_ADD_FRAME
}

void GFX_SetPtr(CCrsrHandle cursor) {
  // A null handle must be caught here, because the other branch dereferences it.
  if (cursor == ptr_default)
    tb::InitCursor();
  else
    tb::SetCursor(*cursor);
}

void GFX_SetDefaultPtr() { tb::InitCursor(); }

int GFX_CursorResource(CCrsrHandle cursor) {
  // The handle is looked up by address and never dereferenced, so null simply gives 0.
  auto it = CursorIds().find(cursor);
  return it == CursorIds().end() ? 0 : it->second;
}
