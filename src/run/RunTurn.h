// Operators of one database side by side.
//
// On an engine with session-private tables (PostgreSQL), each report session works in private
// copies of the report tables (RPTRX, RP_HTRX, P_HIST1, EXCELMAP), so that runs of several
// operators proceed at once and each sees only its own rows; when a run ends, what it wrote is
// shared, in one short transaction, for the run's own scope: all of RPTRX (as a run alone leaves
// it), RP_HTRX of the run's periods, P_HIST1 of the operator, EXCELMAP.
//
// On an engine without them (SQLite), one report run at a time per database: a run, and the
// emptying of RPTRX when a session starts, wait for the run in progress (the progress text says
// so), up to a time-out ($TARNO_RUN_WAIT_SECONDS, 600 by default), then fail with a clear error
// before anything changed.
#pragma once

#include <QString>

#include "db/Connection.h"
#include "db/TableLock.h"

namespace tarno {

// Report tables that a session keeps private where the engine allows it.
bool UsesPrivateReportTables(const db::Connection& connection);
void MakeReportTablesPrivate(db::Connection& connection);

// The scope a run shares when it ends (private report tables only).
void ShareReportRows(db::Connection& connection, const QString& periodFrom, const QString& periodTo,
                     const QString& userId, bool mappedKind);

// Waits for the database's run turn and holds it in lock until the lock is released. Throws
// DatabaseError after the time-out, Error when the operator stops the wait.
void AwaitRunTurn(db::Connection& connection, db::TableLock& lock);

// The seconds a run waits for another operator's run: $TARNO_RUN_WAIT_SECONDS, else 600.
int RunWaitSeconds();

}  // namespace tarno
