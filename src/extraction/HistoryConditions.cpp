// The extra conditions tried on the summary statement itself, so that they are judged in the
// place, and with the tables, where the extraction puts them.
#include "extraction/HistoryConditions.h"

#include <QSqlError>
#include <QSqlQuery>
#include <optional>

#include "base/Errors.h"
#include "db/Savepoint.h"
#include "extraction/HistoryStatements.h"

namespace tarno::extraction {
namespace {

// The engine's message when the summary statement with these conditions does not run; none when
// it runs.
std::optional<QString> EngineProblem(db::Connection& connection, const QString& condition1,
                                     const QString& condition2) {
  // On an engine where a failed statement spoils the transaction, the trial stays behind a
  // savepoint.
  std::optional<db::Savepoint> savepoint;
  if (connection.InTransaction()) savepoint.emplace(connection, QStringLiteral("tarno_condition_trial"));
  QSqlQuery query(connection.Database());
  query.setForwardOnly(true);
  std::optional<QString> problem;
  if (!query.prepare(SummaryStatementLines(condition1, condition2).join(u'\n'))) {
    problem = query.lastError().databaseText();
  } else {
    // No period is empty text: nothing is read.
    query.bindValue(QStringLiteral(":PERIOD"), QString());
    query.bindValue(QStringLiteral(":USERID"), QString());
    for (int i = 1; i <= 4; ++i) query.bindValue(QStringLiteral(":CYCLE%1").arg(i), QString());
    if (!query.exec()) problem = query.lastError().databaseText();
  }
  query.finish();
  if (savepoint) {
    if (problem)
      savepoint->RollBack();
    else
      savepoint->Release();
  }
  if (problem && problem->trimmed().isEmpty()) problem = query.lastError().text();
  return problem;
}

}  // namespace

void CheckHistoryConditions(db::Connection& connection, const QString& condition1,
                            const QString& condition2) {
  if (condition1.trimmed().isEmpty() && condition2.trimmed().isEmpty()) return;
  const std::optional<QString> problem = EngineProblem(connection, condition1, condition2);
  if (!problem) return;
  // The condition at fault: the one that fails alone, else the pair.
  QString culprit = (condition1.trimmed() + u' ' + condition2.trimmed()).trimmed();
  QString message = *problem;
  for (const bool first : {true, false}) {
    const QString& alone = first ? condition1 : condition2;
    if (alone.trimmed().isEmpty() || alone.trimmed() == culprit) continue;
    if (const auto own = EngineProblem(connection, first ? alone : QString(), first ? QString() : alone)) {
      culprit = alone.trimmed();
      message = *own;
      break;
    }
  }
  throw DatabaseError(QStringLiteral("The extra condition \"%1\" is not valid SQL for this database: %2")
                          .arg(culprit, message.trimmed()));
}

}  // namespace tarno::extraction
