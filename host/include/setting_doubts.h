// Settings of an object that are valid yet render nothing of what they were likely meant for
// (zones written as fractions of percentages, an effect with nothing to draw): a host program
// that builds objects from a file warns of them, by the object's place in the file.
#pragma once

#include <vector>

#include "ref.h"

class ISettingDoubts {
 public:
  virtual ~ISettingDoubts() = default;
  // Appends one sentence per doubt, each saying what will happen and what was likely meant.
  virtual void SettingDoubts(std::vector<MSTR>& doubts) = 0;
};
