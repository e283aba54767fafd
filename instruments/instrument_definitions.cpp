// The instrument definitions file "TQInst.dat".
#include "instruments/instrument_definitions.h"

#include <memory>
#include <vector>

#include "instruments/instrument_data.h"
#include "instruments/instrument_files.h"
#include "runtime/byte_reader.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/paths.h"
#include "spectrum/instrument_models.h"

const char16_t* const kTQInstrumentDefinitionsFilename = u"TQInst.dat";

namespace {

constexpr short kMsgDefinitionsRefused = 4075;
// The name area is 96 two-byte units, 192 bytes. The reader skips it and the writer fills it with
// zeros, so names do not survive a read and a write.
constexpr uint32_t kNameUnits = 3 * 32;

// Frees as many harmonics as nHarmonics says, so the count must cover just the entries that have
// been allocated. Null is allowed.
void freePitch(TQ_Pitch* p) {
  if (!p) return;
  for (uint8_t h = 0; h < p->nHarmonics; ++h) delete p->harmonics[h];
  delete[] p->harmonics;
  delete p;
}

// The length of the pitches array is not stored but worked out from the note range, so the range
// must still be the one used at allocation. The reset at the end makes a second call harmless.
void freeDefinition(TQInstrument& ins) {
  if (ins.pitches) {
    const int notes = ins.highestPitch - ins.lowestPitch + 1;
    for (int n = 0; n < notes; ++n)
      for (uint8_t k = 0; k < ins.pitches[n].nPitches && k < 2; ++k) freePitch(ins.pitches[n].pitch[k]);
    delete[] ins.pitches;
  }
  ins = TQInstrument{};
}

// Returns a pitch the caller owns, or null with nothing left allocated. The harmonic count is
// checked against the limit and the bytes left before any array is made from it.
TQ_Pitch* readPitch(ByteReader& in) {
  auto p = std::make_unique<TQ_Pitch>();
  p->first = in.f32();
  p->totalAmplitude = in.u32();
  const uint8_t h = in.u8();
  if (!in.ok() || h > kTQMaxDefinitionHarmonics || !in.fits(h, kTQHarmonicRecordBytes)) return nullptr;
  p->harmonics = new TQ_Harmonic*[h > 0 ? h : 1]();
  for (uint8_t k = 0; k < h; ++k) {
    auto* r = new TQ_Harmonic{};
    p->harmonics[k] = r;
    // Counted up with each record, so that freePitch is right at any point of the loop.
    p->nHarmonics = static_cast<uint8_t>(k + 1);
    r->frequency = in.f32();
    r->nominalFrequency = in.f32();
    r->amplitude = in.u32();
    r->startFraction = in.u8();
    r->endFraction = in.u8();
    in.skip(2);
    r->onset = in.u32() & 0xFFFFFF;
    r->attackAmplitude = in.u32();
    // Each declarator is evaluated before the next, so the value is read ahead of its flag, in
    // file order.
    const uint32_t ampMod = in.u32() & 0xFFF, ampFlag = in.u32() & 1;
    const uint32_t freqMod = in.u32() & 0xFFF, freqFlag = in.u32() & 1;
    // Amplitude modulation in bits 0-11 (flag 12), frequency modulation in
    // bits 16-27 (flag 28), as the note search reads them.
    r->modulation = ampMod | (ampFlag << 12) | (freqMod << 16) | (freqFlag << 28);
    r->middleShare = in.u32() & 0xF;
    r->middleAmplitude = in.u32();
    r->unused = in.u32() & 0xFF;
    r->tailAmplitude = in.u32();
  }
  // The reader is checked once after the loop. The pitch must go through freePitch, because the
  // unique_ptr alone would not free the harmonics.
  if (!in.ok()) {
    freePitch(p.release());
    return nullptr;
  }
  return p.release();
}

// On false, ins may be partly filled, and the caller must free it with freeDefinition.
bool readDefinition(ByteReader& in, TQInstrument& ins) {
  in.skip(kNameUnits * 2);
  ins.program = in.u8();
  ins.polyphony = in.u8();
  // Four floats are stored, but just the first and the last are kept; the writer puts zeros in the
  // middle two.
  float values[4];
  for (float& v : values) v = in.f32();
  ins.leastAttackScore = values[0];
  ins.tuning = values[3];
  ins.lowestPitch = in.u8();
  ins.highestPitch = in.u8();
  if (!in.ok() || ins.highestPitch < ins.lowestPitch) return false;
  // Both ends count: 60 to 60 is one note, and the widest range, 0 to 255, is 256 notes.
  const int notes = ins.highestPitch - ins.lowestPitch + 1;
  ins.pitches = new TQ_Pitches[notes]();
  for (int n = 0; n < notes; ++n) {
    const uint8_t count = in.u8();
    if (!in.ok() || count > 2) return false;
    for (uint8_t k = 0; k < count; ++k) {
      TQ_Pitch* p = readPitch(in);
      if (!p) return false;
      ins.pitches[n].pitch[k] = p;
      // Raised after the pointer is stored, so a failure on the second pitch still leaves the
      // first to be freed.
      ins.pitches[n].nPitches = static_cast<uint8_t>(k + 1);
    }
  }
  return in.ok();
}

}  // namespace

// The old table goes first, so a refused file leaves an empty table and not the earlier one.
bool TQReadInstrumentDefinitions(std::span<const uint8_t> bytes) {
  eraseTQInstruments();
  ByteReader in(bytes);
  const uint8_t marker = in.u8();
  const uint32_t count = in.u32();
  if (!in.ok() || marker != kTQInstrumentDefinitionsMarker || count > kTQMaxInstruments) return false;
  std::vector<TQInstrument> parsed(count, TQInstrument{});
  for (uint32_t i = 0; i < count; ++i) {
    if (!readDefinition(in, parsed[i])) {
      // Covers the definitions not yet reached too; their pitches are null, which freeDefinition
      // skips.
      for (TQInstrument& ins : parsed) freeDefinition(ins);
      return false;
    }
  }
  // The plain copy hands the pitch pointers over to the table, so parsed must not be freed after
  // this point.
  for (uint32_t i = 0; i < count; ++i) TQInstruments[i] = parsed[i];
  g_TQnInstruments = count;
  return true;
}

bool loadTQInstruments() {
  eraseTQInstruments();
  char16_t path[kPathMax];
  MakeResourcesFileName(path, kTQInstrumentDefinitionsFilename);
  std::vector<uint8_t> bytes;
  if (!readWholeFile(path, bytes, true)) return false;
  // A refused file is reported but still returns true, with the table left empty.
  if (!TQReadInstrumentDefinitions(bytes)) Msgs_Report(0, kMsgDefinitionsRefused);
  return true;
}

void eraseTQInstrument(uint32_t index) {
  if (index >= g_TQnInstruments) return;
  freeDefinition(TQInstruments[index]);
  for (uint32_t i = index; i + 1 < g_TQnInstruments; ++i) TQInstruments[i] = TQInstruments[i + 1];
  // After the shift the last slot holds the same pointers as the one before it. Clearing it
  // without freeing keeps a single owner.
  TQInstruments[g_TQnInstruments - 1] = TQInstrument{};
  --g_TQnInstruments;
}

// Erasing from the end means that no entry has to be moved down.
void eraseTQInstruments() {
  while (g_TQnInstruments > 0) eraseTQInstrument(g_TQnInstruments - 1);
}

// Writes field by field what readDefinition and readPitch read, so a change of layout must be made
// on both sides.
bool TQWriteInstrumentDefinitions(const char16_t* path) {
  return TQWriteFileViaTemporary(path, [](FILE* f) {
    File_Write8(f, kTQInstrumentDefinitionsMarker);
    File_Write32(f, g_TQnInstruments);
    for (uint32_t i = 0; i < g_TQnInstruments; ++i) {
      const TQInstrument& ins = TQInstruments[i];
      for (uint32_t u = 0; u < kNameUnits; ++u) File_Write16(f, 0);
      File_Write8(f, ins.program);
      File_Write8(f, ins.polyphony);
      const float values[4] = {ins.leastAttackScore, 0, 0, ins.tuning};
      for (float v : values) File_WriteFloat(f, v);
      File_Write8(f, ins.lowestPitch);
      File_Write8(f, ins.highestPitch);
      const int notes = ins.pitches ? ins.highestPitch - ins.lowestPitch + 1 : 0;
      for (int n = 0; n < notes; ++n) {
        const TQ_Pitches& ps = ins.pitches[n];
        File_Write8(f, ps.nPitches);
        for (uint8_t k = 0; k < ps.nPitches; ++k) {
          const TQ_Pitch& p = *ps.pitch[k];
          File_WriteFloat(f, p.first);
          File_Write32(f, p.totalAmplitude);
          File_Write8(f, p.nHarmonics);
          for (uint8_t h = 0; h < p.nHarmonics; ++h) {
            const TQ_Harmonic& r = *p.harmonics[h];
            File_WriteFloat(f, r.frequency);
            File_WriteFloat(f, r.nominalFrequency);
            File_Write32(f, r.amplitude);
            File_Write8(f, r.startFraction);
            File_Write8(f, r.endFraction);
            File_Write16(f, 0);
            File_Write32(f, r.onset & 0xFFFFFF);
            File_Write32(f, r.attackAmplitude);
            // The packed modulation word is split again into the four words that readPitch joins:
            // value and flag for amplitude, then for frequency.
            File_Write32(f, r.modulation & 0xFFF);
            File_Write32(f, (r.modulation >> 12) & 1);
            File_Write32(f, (r.modulation >> 16) & 0xFFF);
            File_Write32(f, (r.modulation >> 28) & 1);
            File_Write32(f, r.middleShare & 0xF);
            File_Write32(f, r.middleAmplitude);
            File_Write32(f, r.unused & 0xFF);
            File_Write32(f, r.tailAmplitude);
          }
        }
      }
    }
    return true;
  });
}

bool saveTQInstruments() {
  char16_t path[kPathMax];
  MakeResourcesFileName(path, kTQInstrumentDefinitionsFilename);
  return TQWriteInstrumentDefinitions(path);
}
