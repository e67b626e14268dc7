// A run of the operator's choices as the dialog starts one: the request made for the session's
// operator and the templates folder, then run.
#pragma once

#include "context/Settings.h"
#include "run/ReportSession.h"
#include "run/RunRequest.h"

namespace tarno::test {

inline RunResult Run(ReportSession& session, RunMode mode, const RunChoices& choices) {
  return session.RunReport(
      MakeRunRequest(mode, choices, session.DataModule().Context.UserId(), TemplatesFolder()));
}

}  // namespace tarno::test
