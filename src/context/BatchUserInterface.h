// The operator's messages without a screen: warnings and errors on standard error, one per line.
// Plain messages ("Prepare CSV file!") tell how a run progresses: like the progress bar they are
// shown only when the stream is a terminal, so that a log or a pipe holds only what matters.
// Nobody is there to answer a question, so Confirm answers No and says so.
#pragma once

#include <cstdio>

#include "context/UserInterface.h"

namespace tarno {

class BatchUserInterface final : public UserInterface {
 public:
  // Writes to `stream` (standard error by default; tests pass a temporary file); plain messages
  // only when the stream is a terminal, or as `showMessages` says.
  explicit BatchUserInterface(std::FILE* stream = stderr);
  BatchUserInterface(std::FILE* stream, bool showMessages);

  void ShowMessage(const QString& text) override;
  void ShowWarning(const QString& text) override;
  void ShowError(const QString& text) override;
  bool Confirm(const QString& text) override;
  // Nothing: the launcher prints every written file's path on standard output.
  void OfferToOpen(const QString& path) override { (void)path; }

 private:
  void WriteLine(const QString& prefix, const QString& text);
  std::FILE* m_stream;
  bool m_showMessages;
};

}  // namespace tarno
