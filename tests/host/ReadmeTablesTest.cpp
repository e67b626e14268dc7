// The README's lists of report kinds and costing devices, and the command-line summary, say what
// the code's tables say: a kind or device added to the code and not to the README (or the other
// way round) fails here.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStringList>

#include "common/TestSupport.h"
#include "costing/CostingExport.h"
#include "run/ReportKinds.h"

namespace tarno {
namespace {

// What `tarnotable --help` prints.
QString LauncherUsage() {
  QProcess process;
  process.start(test::ProgramPath(), {QStringLiteral("--help")});
  EXPECT_TRUE(process.waitForFinished(60000));
  return QString::fromLocal8Bit(process.readAllStandardOutput());
}

QString ReadmeText() {
  QFile file(test::SourcePath(QStringLiteral("README.md")));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "README.md cannot be read";
  return QString::fromUtf8(file.readAll());
}

// The rows of the first Markdown table after the line that starts with `opening`, header and
// separator included.
QStringList TableAfter(const QString& text, const QString& opening) {
  QStringList rows;
  const QStringList lines = text.split(u'\n');
  qsizetype i = 0;
  while (i < lines.size() && !lines[i].startsWith(opening)) ++i;
  while (i < lines.size() && !lines[i].startsWith(u'|')) ++i;
  for (; i < lines.size() && lines[i].startsWith(u'|'); ++i) rows.append(lines[i].trimmed());
  return rows;
}

QStringList KindRows() {
  QStringList rows = {"| Kind | Report | Template | Family |", "|---|---|---|---|"};
  for (const ReportKindItem& kind : kReportKinds)
    rows.append(
        QStringLiteral("| %1 | %2 | %3 | %4 |")
            .arg(kind.index)
            .arg(QString::fromLatin1(kind.displayText).trimmed(), QLatin1String(kind.templateName),
                 kind.family == ReportFamily::Pivot ? QStringLiteral("pivot") : QStringLiteral("mapped")));
  return rows;
}

QStringList DeviceRows() {
  QStringList rows = {"| Extension | Device |", "|---|---|"};
  for (const costing::CostingDeviceEntry& device : costing::CostingDevices())
    rows.append(QStringLiteral("| `.%1` | %2 |")
                    .arg(QLatin1String(device.extension), QLatin1String(device.description)));
  return rows;
}

TEST(ReadmeTables, ListTheKindsAndDevicesOfTheCode) {
  const QString readme = ReadmeText();
  EXPECT_EQ(TableAfter(readme, QStringLiteral("The report kinds of `--kind`")), KindRows());
  EXPECT_EQ(TableAfter(readme, QStringLiteral("The costing report's export devices")), DeviceRows());
}

// The command-line summaries, the README's and the launcher's own, name the kind range and the
// extensions of the tables.
TEST(ReadmeTables, CommandLineSummariesFollowTheTables) {
  const QString kindRange = QStringLiteral("[--kind 0-%1]").arg(kLastReportKind);
  const QString extensions = QStringLiteral("(%1)").arg(costing::CostingExtensionList());
  const QString usage = LauncherUsage();
  for (const QString& text : {ReadmeText(), usage}) {
    EXPECT_TRUE(text.contains(kindRange)) << kindRange.toStdString();
    EXPECT_TRUE(text.contains(extensions)) << extensions.toStdString();
  }
  for (const ReportKindItem& kind : kReportKinds)
    EXPECT_TRUE(usage.contains(
        QStringLiteral("  %1  %2\n").arg(kind.index).arg(QString::fromLatin1(kind.displayText).trimmed())))
        << kind.displayText;
}

}  // namespace
}  // namespace tarno
