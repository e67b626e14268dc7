// The launcher's help as one table: its commands, their synopses and descriptions, and every
// option with what it means. `tarnotable --help`, `tarnotable COMMAND --help` and the manual page
// tarnotable(1) (`tarnotable --man`, written by the build) are all printed from it, so that they
// cannot tell different stories.
//
// Texts may hold "{extensions}" (the costing devices' extensions, ".pdf .html ...") and
// "{last-kind}" (the highest --kind); ExpandHelp fills them in. Descriptions hold their line breaks
// for the terminal; the manual page joins the lines and lets the formatter fill them.
#pragma once

#include <QString>
#include <span>

namespace tarno::host {

struct OptionHelp {
  const char* option;   // "--db PATH", "--csv"
  const char* meaning;  // one line
};

// CONTEXT (the payroll program's call) and RUN (the operator's choices): options several commands
// share.
struct OptionGroupHelp {
  const char* name;      // "CONTEXT"
  const char* heading;   // "CONTEXT (the payroll program's call):"
  const char* synopsis;  // the group's options in brackets, as the usage text lists them
  std::span<const OptionHelp> options;
};

struct CommandHelp {
  const char* name;             // "run"
  const char* usageSynopsis;    // after "tarnotable " in the usage list, aligned: "run     CONTEXT RUN"
  const char* summary;          // the usage list's right-hand column; "\n" continues it below
  const char* commandSynopsis;  // after "Usage: tarnotable " in the command's own help
  const char* description;      // lines of the command's own help
  std::span<const OptionGroupHelp* const> groups;
  std::span<const OptionHelp> options;  // the command's own options, after the groups
};

std::span<const CommandHelp> HelpCommands();
std::span<const OptionGroupHelp* const> HelpOptionGroups();

// What the program reads from its environment, and the files it uses (the manual page's
// ENVIRONMENT and FILES).
std::span<const OptionHelp> HelpEnvironment();
std::span<const OptionHelp> HelpFiles();

// The placeholders of a help text filled in.
QString ExpandHelp(const char* text);

// `tarnotable --help`, `tarnotable COMMAND --help` (the usage text for an unknown command), and
// the manual page in roff (man(7)) for the given version.
QString UsageText();
QString CommandHelpText(const QString& command);
QString ManPageText(const QString& version);

}  // namespace tarno::host
