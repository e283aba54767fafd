// The common base of the export reader's value objects: every note, rest,
// group and text record that the reader decodes is handed to the writers
// as an object of a class derived from CNiffDescription.
#pragma once

class CNiffDescription {
 public:
  virtual ~CNiffDescription() = default;
};
