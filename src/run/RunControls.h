// What the run driver asks of whoever started it while a run goes on: the dialog disables its
// Process and Report buttons for the whole run; the command line has nothing to disable.
#pragma once

namespace tarno {

class RunControls {
 public:
  virtual ~RunControls() = default;
  virtual void SetRunButtonsEnabled(bool enabled) = 0;
};

}  // namespace tarno
