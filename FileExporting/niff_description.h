// The common base of the export's descriptions: the value objects into
// which the export score reader decodes each note, rest, group and text
// record before handing it to a writer (note_descriptions.h for notes,
// rests, tuplets, slurs and hairpins; text_descriptions.h for texts). It
// holds nothing; it names what a reader handler receives.
#pragma once

class CNiffDescription {
 public:
  virtual ~CNiffDescription() = default;
};
