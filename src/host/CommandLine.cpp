#include "host/CommandLine.h"

#include <QFileInfo>
#include <QSet>
#include <cstdio>

#include "base/Errors.h"
#include "base/Period.h"
#include "costing/CostingExport.h"
#include "run/ReportKinds.h"

namespace tarno::host {
namespace {

// Options that take a value, per command group.
const QSet<QString> kContextOptions = {"--db",      "--user",  "--year",  "--month",        "--folder",
                                       "--company", "--cond1", "--cond2", "--reports-root", "--templates"};
const QSet<QString> kRunOptions = {"--from", "--to", "--cycle", "--kind"};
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

bool IsWholeNumber(const QString& text) {
  bool ok = false;
  text.toLongLong(&ok);
  return ok;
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
  if (!ok) throw UsageError(QStringLiteral("%1 takes a whole number, not '%2'.").arg(option, Value(option)));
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
  const QString current = QStringLiteral("%1%2")
                              .arg(context.payYear, 4, 10, QChar(u'0'))
                              .arg(context.payMonth, 2, 10, QChar(u'0'));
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
  static const QMap<QString, int> cycles = {{"mid", 0},   {"end", 1},  {"special", 2},
                                            {"bonus", 3}, {"full", 4}, {"mid-end", 5}};
  const QString cycle = cmd.Value("--cycle", "full");
  if (!cycles.contains(cycle))
    throw UsageError(
        QStringLiteral("--cycle takes mid, end, special, bonus, full or mid-end, not '%1'.").arg(cycle));
  r.cycleIndex = cycles.value(cycle);
  r.includedSpecial = cmd.Has("--special");
  r.includedBonus = cmd.Has("--bonus");
  const QString kind = cmd.Value("--kind", "0");
  if (!IsWholeNumber(kind) || !FindReportKind(kind.toInt()))
    throw UsageError(
        QStringLiteral("--kind takes a report kind from 0 to %1, not '%2'.").arg(kLastReportKind).arg(kind));
  r.reportKind = kind.toInt();
  r.costCentreBreakdown = cmd.Has("--cost-centre");
  r.showHeadCount = !cmd.Has("--no-headcount");
  r.exportCsv = cmd.Has("--csv");
  return r;
}

QString UsageText() {
  QString kinds;
  for (const ReportKindItem& item : kReportKinds)
    kinds +=
        QStringLiteral("  %1  %2\n").arg(item.index).arg(QString::fromLatin1(item.displayText).trimmed());
  const QString usage = QStringLiteral(
      "tarnotable: payroll analysis and reporting for Singapore payroll.\n"
      "\n"
      "Usage:\n"
      "  tarnotable demo [--dir DIR] [--db URI]      demo company, a full report run, prints the files "
      "written\n"
      "  tarnotable demo-db FILE [--employees N] [--year YYYY] [--seed S]\n"
      "                                              writes a new demo company database\n"
      "  tarnotable dialog  CONTEXT                  the report dialog, through the exported entry\n"
      "  tarnotable run     CONTEXT RUN              the Process button without a screen\n"
      "  tarnotable report  CONTEXT RUN --out FILE   the Report button: extraction, then the costing report\n"
      "                                              exported by FILE's extension (%1)\n"
      "  tarnotable mapping CONTEXT                  the allowance code mapping form\n"
      "\n"
      "CONTEXT: --db PATH --user ID --year YYYY --month M [--folder N] [--company TEXT]\n"
      "         [--cond1 SQL] [--cond2 SQL] [--reports-root DIR] [--templates DIR]\n"
      "RUN:     [--from CCYYMM] [--to CCYYMM] [--cycle mid|end|special|bonus|full|mid-end]\n"
      "         [--special] [--bonus] [--kind 0-%2] [--cost-centre] [--no-headcount] [--csv]\n"
      "\n"
      "Report kinds (--kind):\n"
      "%3"
      "\n"
      "Exit status: 0 success, 2 usage error, 1 error of the run.\n"
      "Each written file's path is printed on standard output, one per line.\n"
      "'tarnotable COMMAND --help' describes a command's options; 'tarnotable --version' the version.\n");
  // The extensions and the kinds come from the tables of devices and kinds.
  return usage.arg(costing::CostingExtensionList(), QString::number(kLastReportKind), kinds);
}

namespace {

const char* const kContextHelp =
    "CONTEXT (the payroll program's call):\n"
    "  --db PATH           the payroll database: a SQLite file, or postgresql://USER@HOST:PORT/DBNAME\n"
    "  --user ID           the operator: the employees whose EMPSERV.USERID is ID are reported\n"
    "  --year YYYY         the current payroll year (PAYPARA1 row of that year)\n"
    "  --month M           the current payroll month, 1 to 12\n"
    "  --folder N          the report folder number: outputs go to <reports root>/<company>/N/ (0)\n"
    "  --company TEXT      the company title printed in report headings\n"
    "  --cond1 SQL         an extra condition on the history rows, e.g. \"AND EMPLOYEE.DEPT='ENG'\"\n"
    "  --cond2 SQL         a second such condition\n"
    "  --reports-root DIR  where the report folders are ($TARNO_REPORTS, else ~/REPORTS)\n"
    "  --templates DIR     the workbook templates ($TARNO_RPT, else RPT/ beside the program)\n";

const char* const kRunHelp =
    "RUN (the operator's choices):\n"
    "  --from CCYYMM       first period of the range (the current period)\n"
    "  --to CCYYMM         last period of the range (the current period)\n"
    "  --cycle C           pay runs: mid, end, special, bonus, full (all, the default) or mid-end\n"
    "  --special           add the special runs to the chosen cycle\n"
    "  --bonus             add the bonus runs to the chosen cycle\n"
    "  --kind K            report kind 0 to %1 (0, the payroll analysis report)\n"
    "  --cost-centre       split each amount over the employee's cost centres\n"
    "  --no-headcount      leave out the head-count rows\n"
    "  --csv               write the report's grid as CSV instead of a workbook\n";

// The run options' help, with the highest kind of the kinds table.
QString RunHelp() {
  return QString::fromLatin1(kRunHelp).arg(kLastReportKind);
}

}  // namespace

QString CommandHelpText(const QString& command) {
  QString text;
  if (command == "demo") {
    text =
        "Usage: tarnotable demo [--dir DIR]\n"
        "The demo company DIR/company.db (DIR defaults to ./demo), created when missing, and a full\n"
        "report run over it written below DIR/REPORTS; prints every file written.\n"
        "  --dir DIR           the demo folder (./demo)\n";
  } else if (command == "demo-db") {
    text =
        "Usage: tarnotable demo-db FILE [--employees N] [--year YYYY] [--seed S]\n"
        "Writes a new demo company database to FILE.\n"
        "  --employees N       how many employees\n"
        "  --year YYYY         the payroll year of the history\n"
        "  --seed S            the seed of the generated figures (same seed, same database)\n";
  } else if (command == "dialog") {
    text = QStringLiteral(
               "Usage: tarnotable dialog CONTEXT\nThe report dialog, through the exported entry "
               "(needs a screen).\n\n") +
           QLatin1String(kContextHelp);
  } else if (command == "mapping") {
    text = QStringLiteral(
               "Usage: tarnotable mapping CONTEXT\nThe allowance code mapping form (needs a "
               "screen).\n\n") +
           QLatin1String(kContextHelp);
  } else if (command == "run") {
    text = QStringLiteral(
               "Usage: tarnotable run CONTEXT RUN\nThe Process button without a screen: the "
               "extraction over the range and the kind's output files;\nprints every file "
               "written.\n\n") +
           QLatin1String(kContextHelp) + u'\n' + RunHelp();
  } else if (command == "report") {
    text = QStringLiteral(
               "Usage: tarnotable report CONTEXT RUN --out FILE [--out FILE ...]\nThe Report "
               "button without a screen: the extraction, then the costing report of the\nlast "
               "period exported to each FILE by its extension; prints every file written.\n\n") +
           QLatin1String(kContextHelp) + u'\n' + RunHelp() +
           QLatin1String("  --out FILE          a costing report file: ") + costing::CostingExtensionList() +
           u'\n';
  } else {
    return UsageText();
  }
  return text + QStringLiteral("\nExit status: 0 success, 2 usage error, 1 error of the run.\n");
}

void PrintWrittenFiles(const QStringList& paths) {
  for (const QString& path : paths) std::printf("%s\n", qPrintable(QFileInfo(path).absoluteFilePath()));
  std::fflush(stdout);
}

QString VersionText() {
  return QStringLiteral("tarnotable %1\n").arg(QLatin1String(TARNO_VERSION));
}

}  // namespace tarno::host
