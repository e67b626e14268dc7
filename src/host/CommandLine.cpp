#include "host/CommandLine.h"

#include <QFileInfo>
#include <QSet>
#include <cstdio>

#include "base/Errors.h"
#include "base/Period.h"
#include "base/WorkerThreads.h"
#include "costing/CostingExport.h"
#include "demo/DemoCompany.h"
#include "run/ReportKinds.h"

namespace tarno::host {
namespace {

// Options that take a value, per command group.
const QSet<QString> kContextOptions = {"--db",      "--user",  "--year",  "--month",        "--folder",
                                       "--company", "--cond1", "--cond2", "--reports-root", "--templates"};
const QSet<QString> kRunOptions = {"--from",   "--to", "--cycle", "--kind", "--variance-threshold",
                                   "--threads"};
const QSet<QString> kRunFlags = {"--special", "--bonus", "--cost-centre", "--no-headcount", "--csv"};

struct CommandSyntax {
  QSet<QString> valued;
  QSet<QString> flags;
  int positional;
};

CommandSyntax SyntaxOf(const QString& command) {
  if (command == "demo") return {{"--dir", "--db"}, {}, 0};
  if (command == "demo-db") return {{"--employees", "--year", "--seed"}, {}, 1};
  if (command == "dialog" || command == "mapping") return {kContextOptions, {}, 0};
  if (command == "run") return {kContextOptions + kRunOptions, kRunFlags, 0};
  if (command == "report") return {kContextOptions + kRunOptions + QSet<QString>{"--out"}, kRunFlags, 0};
  throw UsageError(QStringLiteral("Unknown command '%1'. Try 'tarnotable --help'.").arg(command));
}

// The option's whole number from low to high; a text that is no whole number, or one outside the
// range (also one too large for any integer), is a usage error that says which numbers it takes.
int BoundedValue(const ParsedCommand& cmd, const QString& option, int fallback, int low, int high,
                 const QString& what) {
  if (!cmd.Has(option)) return fallback;
  const QString text = cmd.Value(option);
  bool ok = false;
  const qlonglong value = text.trimmed().toLongLong(&ok);
  if (!ok || value < low || value > high)
    throw UsageError(QStringLiteral("%1 takes %2 from %3 to %4, not '%5'.")
                         .arg(option, what)
                         .arg(low)
                         .arg(high)
                         .arg(text));
  return static_cast<int>(value);
}

}  // namespace

QString ParsedCommand::Value(const QString& option, const QString& fallback) const {
  const auto it = options.find(option);
  return it == options.end() || it->isEmpty() ? fallback : it->last();
}

int ParsedCommand::IntValue(const QString& option, int fallback) const {
  if (!Has(option)) return fallback;
  bool ok = false;
  const int value = Value(option).toInt(&ok);
  if (!ok) {
    // A whole number too large for the option is out of range, not something else.
    Value(option).toLongLong(&ok);
    if (ok) throw UsageError(QStringLiteral("%1 '%2' is out of range.").arg(option, Value(option)));
    throw UsageError(QStringLiteral("%1 takes a whole number, not '%2'.").arg(option, Value(option)));
  }
  return value;
}

ParsedCommand ParseCommandLine(const QStringList& arguments) {
  ParsedCommand cmd;
  if (arguments.isEmpty()) throw UsageError(QStringLiteral("No command given. Try 'tarnotable --help'."));
  if (arguments.first() == "--help" || arguments.first() == "-h" || arguments.first() == "help") {
    cmd.help = true;
    // "help run" is "run --help".
    if (arguments.size() > 1) {
      SyntaxOf(arguments[1]);
      cmd.command = arguments[1];
    }
    return cmd;
  }
  if (arguments.first() == "--version") {
    cmd.version = true;
    return cmd;
  }
  if (arguments.first() == "--man") {
    cmd.man = true;
    return cmd;
  }
  cmd.command = arguments.first();
  const CommandSyntax syntax = SyntaxOf(cmd.command);
  for (int i = 1; i < arguments.size(); ++i) {
    const QString& arg = arguments[i];
    if (arg == "--help" || arg == "-h") {
      cmd.help = true;
    } else if (syntax.valued.contains(arg)) {
      if (i + 1 >= arguments.size())
        throw UsageError(QStringLiteral("The option %1 needs a value.").arg(arg));
      cmd.options[arg].append(arguments[++i]);
    } else if (syntax.flags.contains(arg)) {
      cmd.options[arg];
    } else if (arg.startsWith("--")) {
      throw UsageError(QStringLiteral("The command '%1' has no option %2.").arg(cmd.command, arg));
    } else {
      cmd.positional.append(arg);
    }
  }
  if (!cmd.help && cmd.positional.size() != syntax.positional)
    throw UsageError(cmd.positional.size() > syntax.positional
                         ? QStringLiteral("Unexpected argument '%1'.").arg(cmd.positional.last())
                         : QStringLiteral("The command '%1' needs a FILE.").arg(cmd.command));
  return cmd;
}

BatchContext ContextFromOptions(const ParsedCommand& cmd) {
  for (const char* required : {"--db", "--user", "--year", "--month"})
    if (!cmd.Has(required))
      throw UsageError(QStringLiteral("The command '%1' needs %2.").arg(cmd.command, required));
  BatchContext c;
  c.databasePath = cmd.Value("--db");
  c.userId = cmd.Value("--user");
  c.payYear = cmd.IntValue("--year", 0);
  c.payMonth = cmd.IntValue("--month", 0);
  // The current period is made of both: a year of four digits and a real month.
  if (c.payYear < 1 || c.payYear > 9999 || cmd.Value("--year").trimmed().size() != 4)
    throw UsageError(
        QStringLiteral("--year takes a year of four digits (CCYY), not '%1'.").arg(cmd.Value("--year")));
  if (c.payYear < Period::kFirstReportYear || c.payYear > Period::kLastReportYear)
    throw UsageError(QStringLiteral("--year takes a year from %1 to %2, not '%3'.")
                         .arg(Period::kFirstReportYear)
                         .arg(Period::kLastReportYear)
                         .arg(cmd.Value("--year")));
  if (c.payMonth < 1 || c.payMonth > 12)
    throw UsageError(
        QStringLiteral("--month takes a month from 1 to 12, not '%1'.").arg(cmd.Value("--month")));
  c.reportFolderNo = cmd.IntValue("--folder", 0);
  if (c.reportFolderNo < 0)
    throw UsageError(
        QStringLiteral("--folder takes a folder number of 0 or more, not '%1'.").arg(cmd.Value("--folder")));
  c.companyTitle = cmd.Value("--company");
  c.condition1 = cmd.Value("--cond1");
  c.condition2 = cmd.Value("--cond2");
  c.reportsRoot = cmd.Value("--reports-root");
  c.templates = cmd.Value("--templates");
  return c;
}

RunChoices ChoicesFromOptions(const ParsedCommand& cmd, const BatchContext& context) {
  RunChoices r;
  const QString current = Period(context.payYear, context.payMonth).Text();
  // A period that is no CCYYMM month, or a range that runs backwards, is a usage error: refused
  // here, before the session starts and before anything in the database changes.
  r.periodFrom = cmd.Value("--from", current);
  r.periodTo = cmd.Value("--to", current);
  for (const auto& [option, text] : {std::pair{"--from", r.periodFrom}, std::pair{"--to", r.periodTo}}) {
    const QString problem = Period::Problem(text);
    if (!problem.isEmpty())
      throw UsageError(
          QStringLiteral("%1 '%2' is not a period: %3.").arg(QLatin1String(option), text, problem));
  }
  if (Period::Parse(r.periodFrom) > Period::Parse(r.periodTo))
    throw UsageError(QStringLiteral("The period range runs backwards: --from %1 is after --to %2.")
                         .arg(r.periodFrom, r.periodTo));
  const QString rangeProblem = Period::RangeProblem(Period::Parse(r.periodFrom), Period::Parse(r.periodTo));
  if (!rangeProblem.isEmpty())
    throw UsageError(
        QStringLiteral("--from %1 --to %2 is refused: %3.").arg(r.periodFrom, r.periodTo, rangeProblem));
  static const QMap<QString, int> cycles = {{"mid", 0},   {"end", 1},  {"special", 2},
                                            {"bonus", 3}, {"full", 4}, {"mid-end", 5}};
  const QString cycle = cmd.Value("--cycle", "full");
  if (!cycles.contains(cycle))
    throw UsageError(
        QStringLiteral("--cycle takes mid, end, special, bonus, full or mid-end, not '%1'.").arg(cycle));
  r.cycleIndex = cycles.value(cycle);
  r.includedSpecial = cmd.Has("--special");
  r.includedBonus = cmd.Has("--bonus");
  r.reportKind = BoundedValue(cmd, "--kind", 0, 0, kLastReportKind, QStringLiteral("a report kind"));
  if (!FindReportKind(r.reportKind))
    throw UsageError(QStringLiteral("--kind takes a report kind from 0 to %1, not '%2'.")
                         .arg(kLastReportKind)
                         .arg(cmd.Value("--kind")));
  r.costCentreBreakdown = cmd.Has("--cost-centre");
  r.showHeadCount = !cmd.Has("--no-headcount");
  r.exportCsv = cmd.Has("--csv");
  if (cmd.Has("--variance-threshold")) {
    if (!r.Kind() || !r.Kind()->varianceWorkbook)
      throw UsageError(
          QStringLiteral("--variance-threshold applies to the variance report (--kind 8) only."));
    try {
      r.varianceThreshold = outputs::ParseVarianceThreshold(cmd.Value("--variance-threshold"));
    } catch (const ValidationError& e) {
      throw UsageError(QStringLiteral("--variance-threshold: %1").arg(e.Text()));
    }
  }
  return r;
}

void ApplyThreadsOption(const ParsedCommand& cmd) {
  if (!cmd.Has("--threads")) return;
  const int threads = cmd.IntValue("--threads", 2);
  if (threads < 1 || threads > 2)
    throw UsageError(QStringLiteral("--threads takes 1 or 2, not '%1'.").arg(cmd.Value("--threads")));
  SetWorkerThreads(threads);
}

QStringList RunOptionWarnings(const RunChoices& choices) {
  QStringList warnings;
  // The dialog lets the CSV box stay ticked for a kind without a CSV form, so the pair is no usage
  // error; the workbook is what that kind writes.
  const ReportKindItem* kind = choices.Kind();
  if (choices.exportCsv && kind && kind->csv == CsvForm::None)
    warnings << QStringLiteral("--csv does not apply to --kind %1 (%2): its workbook is written, no CSV.")
                    .arg(kind->index)
                    .arg(QString::fromLatin1(kind->displayText).trimmed());
  return warnings;
}

void PrintWrittenFiles(const QStringList& paths) {
  for (const QString& path : paths) std::printf("%s\n", qPrintable(QFileInfo(path).absoluteFilePath()));
  std::fflush(stdout);
}

QString VersionText() {
  return QStringLiteral("tarnotable %1\n").arg(QLatin1String(TARNO_VERSION));
}

}  // namespace tarno::host
