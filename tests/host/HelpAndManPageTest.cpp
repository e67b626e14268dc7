// The help texts and the manual page come from one table: every option a command's help lists is
// one the command accepts, and the manual page (tarnotable --man) names every command and option
// of the help, in roff that a formatter reads as text rather than as requests.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

#include "common/LaunchProgram.h"
#include "common/TestSupport.h"

namespace {

using Outcome = tarno::test::LaunchOutcome;

Outcome Launch(const QStringList& arguments) {
  return tarno::test::LaunchProgram(arguments, 60000);
}

const QStringList kCommands = {"demo", "demo-db", "dialog", "run", "report", "mapping"};

// The options a command's help lists: "--name" and, for those that take one, its value's name.
QList<QStringList> HelpOptions(const QString& command) {
  const Outcome help = Launch({command, "--help"});
  EXPECT_EQ(help.exitCode, 0) << qPrintable(help.err);
  QList<QStringList> options;
  static const QRegularExpression line(QStringLiteral("^  (--[a-z0-9-]+)(?: ([A-Z]+))?\\s{2,}"));
  for (const QString& text : help.out.split(u'\n')) {
    const QRegularExpressionMatch match = line.match(text);
    if (match.hasMatch()) options.append({match.captured(1), match.captured(2)});
  }
  return options;
}

TEST(HelpTable, EveryOptionAHelpListsIsAcceptedByItsCommand) {
  for (const QString& command : kCommands) {
    const QList<QStringList> options = HelpOptions(command);
    EXPECT_FALSE(options.isEmpty()) << qPrintable(command);
    for (const QStringList& option : options) {
      // With --help the command only parses its arguments: an option it does not know is a usage
      // error (2), one it knows gives the help (0).
      QStringList arguments = {command, option[0]};
      if (!option[1].isEmpty()) arguments << QStringLiteral("1");
      arguments << QStringLiteral("--help");
      const Outcome outcome = Launch(arguments);
      EXPECT_EQ(outcome.exitCode, 0) << qPrintable(arguments.join(u' ')) << ": " << qPrintable(outcome.err);
    }
  }
  // The check itself tells an unknown option from a known one.
  EXPECT_EQ(Launch({"run", "--no-such-option", "--help"}).exitCode, 2);
}

TEST(HelpTable, TheManualPageNamesEveryCommandAndOptionOfTheHelp) {
  const Outcome man = Launch({"--man"});
  ASSERT_EQ(man.exitCode, 0) << qPrintable(man.err);
  const QString page = man.out;
  EXPECT_TRUE(page.contains(QRegularExpression(QStringLiteral("^\\.TH TARNOTABLE 1 .*\"tarnotable 0\\."),
                                               QRegularExpression::MultilineOption)))
      << qPrintable(page.left(300));
  for (const char* section : {".SH NAME", ".SH SYNOPSIS", ".SH COMMANDS", ".SH \"CONTEXT OPTIONS\"",
                              ".SH \"RUN OPTIONS\"", ".SH \"REPORT KINDS\"", ".SH ENVIRONMENT", ".SH FILES"})
    EXPECT_TRUE(page.contains(QLatin1String(section))) << section;

  // roff's spelling of a help text: hyphens as \-.
  const auto roff = [](QString text) { return text.replace(u'-', QStringLiteral("\\-")); };
  for (const QString& command : kCommands) {
    EXPECT_TRUE(page.contains(QStringLiteral(".B tarnotable ") + roff(command))) << qPrintable(command);
    for (const QStringList& option : HelpOptions(command)) {
      const QString shown = option[1].isEmpty() ? option[0] : option[0] + u' ' + option[1];
      EXPECT_TRUE(page.contains(QStringLiteral(".B ") + roff(shown) + u'\n'))
          << qPrintable(command) << " " << qPrintable(shown);
    }
  }
  for (int kind = 0; kind <= 9; ++kind)
    EXPECT_TRUE(page.contains(QStringLiteral(".B \\-\\-kind %1\n").arg(kind))) << kind;

  // Every line that starts with a control character is a request the page means: text lines that
  // happen to start with "." or "'" would be swallowed by the formatter.
  static const QSet<QString> requests = {"TH", "SH", "TP", "B", "br", "PP", "RS", "RE", "\\\""};
  for (const QString& line : page.split(u'\n')) {
    if (!line.startsWith(u'.') && !line.startsWith(u'\'')) continue;
    const QString request = line.mid(1).section(u' ', 0, 0);
    EXPECT_TRUE(requests.contains(request)) << qPrintable(line);
  }
}

}  // namespace
