// The batch session's start-up and teardown: the entry's steps without a screen. The jobs
// (Process, Report, Mapping) are in their own files.
#include "entry/BatchSession.h"

#include "base/Errors.h"
#include "context/Settings.h"
#include "entry/BatchSessionPrivate.h"
#include "entry/EntryStartUp.h"

namespace tarno {
namespace {

std::intptr_t PointerSlot(const QByteArray& text) {
  return reinterpret_cast<std::intptr_t>(text.constData());
}

}  // namespace

BatchSession::BatchSession(const BatchContext& context) : d(std::make_unique<Private>()) {
  d->context = context;
  d->ui = std::make_unique<BatchUserInterface>();
  d->progress = std::make_unique<TerminalProgress>();
  d->uiScope = std::make_unique<ScopedUserInterface>(*d->ui);
  d->progressScope =
      std::make_unique<ScopedProgressSink>(*d->progress, ScopedProgressSink::Policy::KeepInstalled);

  // The context block as the host would pass it.
  d->condition1Text = context.condition1.toLocal8Bit();
  d->condition2Text = context.condition2.toLocal8Bit();
  d->userIdText = context.userId.toLocal8Bit();
  d->companyTitleText = context.companyTitle.toLocal8Bit();
  HostContextBlock block;
  block.SetSlot(6, PointerSlot(d->condition1Text));
  block.SetSlot(7, PointerSlot(d->condition2Text));
  block.SetSlot(11, PointerSlot(d->userIdText));
  block.SetSlot(12, context.payYear);
  block.SetSlot(13, context.payMonth);
  block.SetSlot(18, context.reportFolderNo);
  block.SetSlot(20, PointerSlot(d->companyTitleText));

  SetReportsRoot(context.reportsRoot);
  SetTemplatesFolder(context.templates);

  try {
    d->dataModule = std::make_unique<TDataModule1>();
    ConnectDataModule(*d->dataModule, block, context.databasePath);
    d->session = std::make_unique<ReportSession>(*d->dataModule);
    d->kindLocked = KindLockedBySite(*d->dataModule);
    if (context.holdRunTurn) {
      d->session->HoldRunTurnForSession();
      // One run follows: RPTRX is emptied in that run's transaction, so that the previous run's
      // rows stay until the new ones are complete.
      d->session->EmptyReportRowsWithTheRun();
    }
    // The dialog's FormShow: the database steps, including the emptying of RPTRX.
    d->session->FormShow();
  } catch (...) {
    // The destructor does not run for a constructor that throws: tear down here.
    d->session.reset();
    d->dataModule.reset();
    SetReportsRoot(QString());
    SetTemplatesFolder(QString());
    throw;
  }
}

RunRequest BatchRunRequest(const BatchContext& context, RunMode mode, const RunChoices& choices) {
  return MakeRunRequest(mode, choices, context.userId,
                        context.templates.isEmpty() ? TemplatesFolder() : context.templates);
}

RunRequest BatchSession::Request(RunMode mode, const RunChoices& choices) const {
  return BatchRunRequest(d->context, mode, choices);
}

void CheckRunBeforeStartUp(const BatchContext& context, const RunRequest& request) {
  db::Connection connection;
  connection.SetConnectPath(context.databasePath);
  connection.SetTablePassword(TDataModule1::GetTablePassword());
  connection.SetConnected(true);
  // The start-up reads these first: a database without them is named as such, not by the first
  // statement that happens to fail.
  for (const char* table : {"PAYPARA1", "EMPSERV"})
    if (!connection.HasTable(QLatin1String(table)))
      throw DatabaseError(QStringLiteral("Table %1 does not exist in the database %2.")
                              .arg(QLatin1String(table), connection.ShownConnectPath()));
  RequireOperatorEmployees(connection, request.userId);
  connection.SetConnected(false);
  RequireKindTemplate(request);
}

BatchSession::~BatchSession() {
  d->session.reset();
  d->dataModule.reset();
  SetReportsRoot(QString());
  SetTemplatesFolder(QString());
  d->progressScope.reset();
  d->uiScope.reset();
}

void BatchSession::Private::RefuseLockedKind(const RunRequest& request) const {
  if (kindLocked && request.kindNumber != 0)
    throw UsageError(QStringLiteral("Report kind %1 is not available at this site: only kind 0 may run.")
                         .arg(request.kindNumber));
}

}  // namespace tarno
