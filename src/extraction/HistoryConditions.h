// The host's two extra conditions of the history statement, tried before a run changes anything:
// a condition the database cannot run (a column it lacks, a typing slip) is reported as the
// condition's fault with the engine's own words, instead of as a failed statement cut short.
#pragma once

#include <QString>

#include "db/Connection.h"

namespace tarno::extraction {

// Runs the period summary statement with the conditions for a period that holds no history (so
// it reads nothing). Throws DatabaseError 'The extra condition "<text>" is not valid SQL for this
// database: <the engine's message>' naming the condition at fault (both, when only the pair
// fails). Does nothing when both are empty. Leaves an open transaction usable.
void CheckHistoryConditions(db::Connection& connection, const QString& condition1, const QString& condition2);

}  // namespace tarno::extraction
