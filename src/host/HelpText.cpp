#include "host/HelpText.h"

#include <QStringList>
#include <array>

#include "costing/CostingExport.h"
#include "run/ReportKinds.h"

namespace tarno::host {
namespace {

constexpr OptionHelp kContextOptions[] = {
    {"--db PATH", "the payroll database: a SQLite file, or postgresql://USER@HOST:PORT/DBNAME"},
    {"--user ID", "the operator: the employees whose EMPSERV.USERID is ID are reported"},
    {"--year YYYY", "the current payroll year (PAYPARA1 row of that year)"},
    {"--month M", "the current payroll month, 1 to 12"},
    {"--folder N", "the report folder number: outputs go to <reports root>/<company>/N/ (0)"},
    {"--company TEXT", "the company title printed in report headings"},
    {"--cond1 SQL",
     "an extra condition on the history rows, starting with AND, e.g.\n"
     "\"AND EMPLOYEE.DEPARTMENT_CODE='PRD'\" (the demo's Production department)"},
    {"--cond2 SQL", "a second such condition, e.g. \"AND P_HTRX.GROSS_WAGE>5000\""},
    {"--reports-root DIR", "where the report folders are ($TARNO_REPORTS, else ~/REPORTS)"},
    {"--templates DIR", "the templates ($TARNO_RPT, else RPT/ beside the program, else the installed ones)"},
};

constexpr OptionHelp kRunOptions[] = {
    {"--from CCYYMM", "first period of the range (the current period)"},
    {"--to CCYYMM", "last period of the range (the current period)"},
    {"--cycle C", "pay runs: mid, end, special, bonus, full (all, the default) or mid-end"},
    {"--special", "add the special runs to the chosen cycle"},
    {"--bonus", "add the bonus runs to the chosen cycle"},
    {"--kind K", "report kind 0 to {last-kind} (0, the payroll analysis report)"},
    {"--cost-centre", "split each amount over the employee's cost centres"},
    {"--no-headcount", "leave out the head-count rows"},
    {"--csv",
     "write the report's grid as CSV instead of a workbook (kinds 0 to 7); --kind 8: also the\n"
     "reconciliation; --kind 9: does not apply (a warning, the workbook is written)"},
    {"--variance-threshold PCT,AMOUNT",
     "--kind 8: mark \"review\" a gross change over PCT % and AMOUNT without a reason (10,500)"},
    {"--threads N",
     "1: every step on one thread; 2 (the default on two processors or more): independent work\n"
     "side by side (the same outputs)"},
};

constexpr OptionGroupHelp kContextGroup = {
    "CONTEXT", "CONTEXT (the payroll program's call):",
    "--db PATH --user ID --year YYYY --month M [--folder N] [--company TEXT]\n"
    "[--cond1 SQL] [--cond2 SQL] [--reports-root DIR] [--templates DIR]",
    kContextOptions};
constexpr OptionGroupHelp kRunGroup = {
    "RUN", "RUN (the operator's choices):",
    "[--from CCYYMM] [--to CCYYMM] [--cycle mid|end|special|bonus|full|mid-end]\n"
    "[--special] [--bonus] [--kind 0-{last-kind}] [--cost-centre] [--no-headcount] [--csv]\n"
    "[--variance-threshold PCT,AMOUNT] [--threads 1|2]",
    kRunOptions};

constexpr std::array<const OptionGroupHelp*, 2> kAllGroups = {&kContextGroup, &kRunGroup};
constexpr std::array<const OptionGroupHelp*, 1> kContextOnly = {&kContextGroup};
constexpr std::array<const OptionGroupHelp*, 2> kContextAndRun = {&kContextGroup, &kRunGroup};

constexpr OptionHelp kDemoOptions[] = {
    {"--dir DIR", "the demo folder (./demo)"},
    {"--db URI",
     "the demo company in a PostgreSQL database instead of DIR/company.db:\n"
     "postgresql://USER[:PASSWORD]@HOST[:PORT]/DBNAME (written there when it has no payroll tables\n"
     "yet); the reports still go below DIR/REPORTS"},
};
constexpr OptionHelp kDemoDbOptions[] = {
    // The defaults are those of demo::DemoOptions.
    {"--employees N", "how many employees, 1 to 100000 (120)"},
    {"--year YYYY", "the payroll year of the history, 2000 to 2099 (2025)"},
    {"--seed S", "the seed of the generated figures (1; same seed, same database)"},
};
constexpr OptionHelp kReportOptions[] = {
    {"--out FILE", "a costing report file: {extensions}"},
};

constexpr CommandHelp kCommands[] = {
    {"demo",
     "demo [--dir DIR] [--db URI]",
     "demo company, a full report run, prints the files written",
     "demo [--dir DIR] [--db URI]",
     "The demo company DIR/company.db (DIR defaults to ./demo), created when missing, and a full\n"
     "report run over it written below DIR/REPORTS; prints every file written.",
     {},
     kDemoOptions},
    {"demo-db",
     "demo-db FILE [--employees N] [--year YYYY] [--seed S]",
     "writes a new demo company database",
     "demo-db FILE [--employees N] [--year YYYY] [--seed S]",
     "Writes a new demo company database to FILE: a new SQLite file, or an empty PostgreSQL\n"
     "database given as postgresql://USER[:PASSWORD]@HOST[:PORT]/DBNAME.",
     {},
     kDemoDbOptions},
    {"dialog",
     "dialog  CONTEXT",
     "the report dialog, through the exported entry",
     "dialog CONTEXT",
     "The report dialog, through the exported entry (needs a screen).",
     kContextOnly,
     {}},
    {"run",
     "run     CONTEXT RUN",
     "the Process button without a screen",
     "run CONTEXT RUN",
     "The Process button without a screen: the extraction over the range and the kind's output files;\n"
     "prints every file written.",
     kContextAndRun,
     {}},
    {"report", "report  CONTEXT RUN --out FILE",
     "the Report button: extraction, then the costing report\nexported by FILE's extension ({extensions})",
     "report CONTEXT RUN --out FILE [--out FILE ...]",
     "The Report button without a screen: the extraction, then the costing report of the\n"
     "last period exported to each FILE by its extension; prints every file written.",
     kContextAndRun, kReportOptions},
    {"mapping",
     "mapping CONTEXT",
     "the allowance code mapping form",
     "mapping CONTEXT",
     "The allowance code mapping form (needs a screen).",
     kContextOnly,
     {}},
};

constexpr OptionHelp kEnvironment[] = {
    {"TARNO_REPORTS", "the reports root when --reports-root is not given (else ~/REPORTS)"},
    {"TARNO_RPT", "the workbook templates folder when --templates is not given"},
    {"TARNO_RUN_WAIT_SECONDS",
     "on SQLite, how long a run waits for another operator's run on the same database (600)"},
};

constexpr OptionHelp kFiles[] = {
    {"RPT/",
     "the workbook templates HISTORY1.XLSX to HISTORY9.XLSX beside the program, else in the "
     "installed data folder (/usr/share/tarnotable/RPT of the Debian package)"},
    {"<reports root>/<company>/<folder>/", "the report workbooks and CSV files of a run"},
    {"<reports root>/Variance.xlsx", "the working copy of the variance and year-to-date template"},
    {"DATABASE.locks/", "beside a SQLite database: the lock files of its tables, one per table in use"},
};

constexpr const char* kExitStatus = "Exit status: 0 success, 2 usage error, 1 error of the run.";
constexpr int kOptionWidth = 20;    // an option's column, after its two blanks of indent
constexpr int kSummaryColumn = 46;  // where a command's summary starts in the usage list

QString OptionLine(const OptionHelp& option) {
  // A meaning of several lines continues under its first line.
  // An option too long for its column has its meaning on the next line.
  const QString indent = QString(2 + kOptionWidth, u' ');
  const QString name = QString::fromLatin1(option.option);
  const QString lead = name.size() < kOptionWidth ? QStringLiteral("  ") + name.leftJustified(kOptionWidth)
                                                  : QStringLiteral("  ") + name + u'\n' + indent;
  return lead + ExpandHelp(option.meaning).replace(u'\n', u'\n' + indent) + u'\n';
}

const CommandHelp* FindCommand(const QString& name) {
  for (const CommandHelp& command : kCommands)
    if (name == QLatin1String(command.name)) return &command;
  return nullptr;
}

// Text for roff: backslashes and hyphens escaped, and no line starting with a control character.
QString Roff(const QString& text) {
  QString out = text;
  out.replace(u'\\', QStringLiteral("\\e"));
  out.replace(u'-', QStringLiteral("\\-"));
  QStringList lines = out.split(u'\n');
  for (QString& line : lines)
    if (line.startsWith(u'.') || line.startsWith(u'\'')) line.prepend(QStringLiteral("\\&"));
  return lines.join(u'\n');
}

// A description's terminal line breaks become blanks; the formatter fills the lines.
QString Joined(const char* text) {
  return ExpandHelp(text).replace(u'\n', u' ');
}

void AppendTaggedParagraphs(QString& page, std::span<const OptionHelp> options, bool bold) {
  for (const OptionHelp& option : options) {
    page += QStringLiteral(".TP\n");
    page += (bold ? QStringLiteral(".B ") : QString()) + Roff(QString::fromLatin1(option.option)) + u'\n';
    page += Roff(Joined(option.meaning)) + u'\n';
  }
}

}  // namespace

std::span<const CommandHelp> HelpCommands() {
  return kCommands;
}
std::span<const OptionGroupHelp* const> HelpOptionGroups() {
  return kAllGroups;
}
std::span<const OptionHelp> HelpEnvironment() {
  return kEnvironment;
}
std::span<const OptionHelp> HelpFiles() {
  return kFiles;
}

QString ExpandHelp(const char* text) {
  return QString::fromLatin1(text)
      .replace(QStringLiteral("{extensions}"), costing::CostingExtensionList())
      .replace(QStringLiteral("{last-kind}"), QString::number(kLastReportKind));
}

QString UsageText() {
  QString text = QStringLiteral(
      "tarnotable: payroll analysis and reporting for Singapore payroll.\n"
      "\n"
      "Usage:\n");
  const QString continuation = QString(kSummaryColumn, u' ');
  for (const CommandHelp& command : kCommands) {
    const QString left = QStringLiteral("  tarnotable ") + QLatin1String(command.usageSynopsis);
    const QStringList summary = ExpandHelp(command.summary).split(u'\n');
    if (left.size() < kSummaryColumn)
      text += left.leftJustified(kSummaryColumn) + summary.first() + u'\n';
    else
      text += left + u'\n' + continuation + summary.first() + u'\n';
    for (qsizetype i = 1; i < summary.size(); ++i) text += continuation + summary[i] + u'\n';
  }
  text += u'\n';
  for (const OptionGroupHelp* group : kAllGroups) {
    const QString label = QLatin1String(group->name) + u':';
    const QStringList lines = ExpandHelp(group->synopsis).split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i)
      text += (i == 0 ? label : QString()).leftJustified(9) + lines[i] + u'\n';
  }
  text += QStringLiteral("\nReport kinds (--kind):\n");
  for (const ReportKindItem& item : kReportKinds)
    text += QStringLiteral("  %1  %2\n").arg(item.index).arg(QString::fromLatin1(item.displayText).trimmed());
  text += u'\n' + QLatin1String(kExitStatus) + u'\n';
  text += QStringLiteral(
      "Each written file's path is printed on standard output, one per line.\n"
      "'tarnotable COMMAND --help' describes a command's options; 'tarnotable --version' the version.\n");
  return text;
}

QString CommandHelpText(const QString& name) {
  const CommandHelp* command = FindCommand(name);
  if (command == nullptr) return UsageText();
  QString text = QStringLiteral("Usage: tarnotable ") + QLatin1String(command->commandSynopsis) + u'\n';
  text += ExpandHelp(command->description) + u'\n';
  for (const OptionGroupHelp* group : command->groups) {
    text += u'\n' + QLatin1String(group->heading) + u'\n';
    for (const OptionHelp& option : group->options) text += OptionLine(option);
  }
  for (const OptionHelp& option : command->options) text += OptionLine(option);
  return text + u'\n' + QLatin1String(kExitStatus) + u'\n';
}

QString ManPageText(const QString& version) {
  QString page;
  page += QStringLiteral(
      ".\\\" The manual page of tarnotable, printed by `tarnotable --man` from its help table.\n");
  page += QStringLiteral(".TH TARNOTABLE 1 \"\" \"tarnotable %1\" \"User Commands\"\n").arg(version);
  page += QStringLiteral(".SH NAME\ntarnotable \\- payroll analysis and reporting for Singapore payroll\n");
  page += QStringLiteral(".SH SYNOPSIS\n");
  for (const CommandHelp& command : kCommands) {
    page += QStringLiteral(".B tarnotable\n") +
            Roff(QString::fromLatin1(command.usageSynopsis).simplified()) + QStringLiteral("\n.br\n");
  }
  page += QStringLiteral(".B tarnotable\n\\-\\-help | \\-\\-version | \\-\\-man | COMMAND \\-\\-help\n");
  page += QStringLiteral(
      ".SH DESCRIPTION\n"
      "tarnotable reads a company's payroll history (salary headers, allowances and deductions, "
      "overtime, shifts, no\\-pay leave, absence, rest\\-day work, CPF wage records) from a SQLite file "
      "or a PostgreSQL database, builds the report table RPTRX with period and year\\-to\\-date amounts, "
      "and turns it into pivot workbooks, CSV, a variance workbook and a printed costing report by "
      "cost centre.\n"
      ".PP\n"
      "Each written file's absolute path is printed on standard output, one per line; warnings and "
      "errors go to standard error.\n");
  page += QStringLiteral(".SH COMMANDS\n");
  for (const CommandHelp& command : kCommands) {
    page +=
        QStringLiteral(".TP\n.B tarnotable ") + Roff(QString::fromLatin1(command.commandSynopsis)) + u'\n';
    page += Roff(Joined(command.description)) + u'\n';
    if (!command.groups.empty()) {
      QStringList names;
      for (const OptionGroupHelp* group : command.groups) names << QLatin1String(group->name);
      page += QStringLiteral("Options: %1 (below)").arg(names.join(QStringLiteral(" and "))) +
              (command.options.empty() ? QStringLiteral(".\n") : QStringLiteral(", and:\n"));
    }
    if (!command.options.empty()) {
      page += QStringLiteral(".RS\n");
      AppendTaggedParagraphs(page, command.options, true);
      page += QStringLiteral(".RE\n");
    }
  }
  for (const OptionGroupHelp* group : kAllGroups) {
    QString heading = QLatin1String(group->heading);
    heading.chop(1);  // the colon
    page += QStringLiteral(".SH \"%1 OPTIONS\"\n").arg(QLatin1String(group->name));
    QString about = heading.mid(heading.indexOf(u'(') + 1).chopped(1);  // "the payroll program's call"
    about[0] = about[0].toUpper();
    page += Roff(about) + QStringLiteral(":\n.br\n");
    page += Roff(ExpandHelp(group->synopsis).replace(u'\n', u' ')) + u'\n';
    AppendTaggedParagraphs(page, group->options, true);
  }
  page += QStringLiteral(".SH \"REPORT KINDS\"\n");
  for (const ReportKindItem& item : kReportKinds) {
    page += QStringLiteral(".TP\n.B \\-\\-kind %1\n").arg(item.index);
    page += Roff(QString::fromLatin1(item.displayText).trimmed()) + u'\n';
  }
  page += QStringLiteral(".SH ENVIRONMENT\n");
  AppendTaggedParagraphs(page, kEnvironment, true);
  page += QStringLiteral(".SH FILES\n");
  AppendTaggedParagraphs(page, kFiles, false);
  page += QStringLiteral(
      ".SH \"EXIT STATUS\"\n"
      "0 on success, 2 for a usage error, 1 for an error of the run (its text on standard error).\n"
      ".SH \"SEE ALSO\"\n"
      "/usr/share/doc/tarnotable/README.md\n");
  return page;
}

}  // namespace tarno::host
