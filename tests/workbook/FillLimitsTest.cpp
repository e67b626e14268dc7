// The filler at the limits of a worksheet: more records than the sheet has rows for are refused
// before the output changes (whether the count is known first or found while streaming), with the
// count and what to choose instead; texts longer than a cell holds are cut, with one warning.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "base/Errors.h"
#include "common/TestSupport.h"
#include "workbook/TemplateFiller.h"
#include "workbook/WorkbookTestSupport.h"
#include "xlsx/CellReference.h"
#include "xlsx/Workbook.h"

namespace tarno::workbook {
namespace {
using namespace xlsx;
using tarno::test::PeakMemoryGrowthKiB;
using tarno::test::ScratchFolder;
using test::VectorRecords;

// Data: row 1 the header, row 2 the field references, row 3 a footer that moves down with the
// rows; so n records need n + 2 rows. A Pivot sheet, as the filler requires.
QString BuildTemplate(const QString& folder) {
  Workbook workbook = Workbook::CreateNew(QStringLiteral("Data"));
  Worksheet& data = workbook.Sheet(0);
  data.SetText(QStringLiteral("A1"), QStringLiteral("NAME"));
  data.SetText(QStringLiteral("B1"), QStringLiteral("NOTE"));
  data.SetText(QStringLiteral("A2"), QStringLiteral("=qryAll_NAME"));
  data.SetText(QStringLiteral("B2"), QStringLiteral("=qryAll_NOTE"));
  data.SetText(QStringLiteral("A3"), QStringLiteral("End of report"));
  workbook.SetDefinedName(QStringLiteral("SourceRange"), QStringLiteral("Data!$A$1:$B$2"));
  workbook.AddSheet(QStringLiteral("Pivot")).SetText(QStringLiteral("A1"), QStringLiteral("=StartDate"));
  const QString path = folder + QStringLiteral("/template.xlsx");
  workbook.SaveAs(path);
  return path;
}

QList<QVariantList> Rows(int count) {
  QList<QVariantList> rows;
  for (int i = 0; i < count; ++i) rows.append({QStringLiteral("E%1").arg(i), QString()});
  return rows;
}

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
  return file.readAll();
}

TEST(FillLimitsTest, MoreRecordsThanTheSheetHoldsAreRefusedAndTheOldOutputStays) {
  const QString folder = ScratchFolder(QStringLiteral("row-limit"));
  const QString templatePath = BuildTemplate(folder);
  const QString output = folder + QStringLiteral("/out/Report.xlsx");
  QDir().mkpath(folder + QStringLiteral("/out"));
  const struct {
    const char* name;
    int records;
    bool countKnown;
    bool refused;
  } cases[] = {
      {"exactly as many rows as the sheet has, count known", 8, true, false},
      {"exactly as many rows as the sheet has, count found while writing", 8, false, false},
      {"one row too many, count known: refused before writing", 9, true, true},
      {"one row too many, count found while writing: refused before the save", 9, false, true},
      {"far too many, count found while writing", 50, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      QFile old(output);
      ASSERT_TRUE(old.open(QIODevice::WriteOnly));
      old.write("last good report");
    }
    VectorRecords records({QStringLiteral("NAME"), QStringLiteral("NOTE")}, Rows(c.records));
    records.SetCountKnown(c.countKnown);
    FillOptions options;
    options.maxSheetRows = 10;
    options.rowLimitAdvice = QStringLiteral("Choose a shorter period range.");
    try {
      const FillResult result = FillTemplate(templatePath, output, records, options);
      EXPECT_FALSE(c.refused) << "no error";
      EXPECT_EQ(result.rowsWritten, c.records);
      EXPECT_EQ(Workbook::Open(output).Sheet(0).Value(QStringLiteral("A10")).toString(),
                QStringLiteral("End of report"));
    } catch (const OutputError& e) {
      EXPECT_TRUE(c.refused) << e.Text().toStdString();
      EXPECT_EQ(e.Text(),
                QStringLiteral("The report has %1 records; with the rows of the workbook template %2 "
                               "they need %3 worksheet rows, more than the 10 a worksheet holds. "
                               "Nothing was written. Choose a shorter period range.")
                    .arg(c.records)
                    .arg(QDir::toNativeSeparators(templatePath))
                    .arg(c.records + 2));
      EXPECT_EQ(ReadAll(output), QByteArray("last good report"));
    }
    EXPECT_EQ(QDir(folder + QStringLiteral("/out")).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("Report.xlsx")});
  }
}

// A stop requested after the records, or while the workbook is compressed (a large worksheet takes
// seconds there), ends the fill with StoppedError: the old output stays and no temporary file of
// the save is left beside it. The compression asks again and again, not only once.
TEST(FillLimitsTest, AStopAfterTheRecordsOrDuringTheSaveLeavesTheOldOutput) {
  const QString folder = ScratchFolder(QStringLiteral("stopped-save"));
  const QString templatePath = BuildTemplate(folder);
  const QString output = folder + QStringLiteral("/out/Report.xlsx");
  QDir().mkpath(folder + QStringLiteral("/out"));
  // Texts that do not compress away, so that the worksheet stays large in the zip.
  QList<QVariantList> rows;
  quint32 seed = 7;
  for (int i = 0; i < 20000; ++i) {
    seed = seed * 1664525u + 1013904223u;
    rows.append({QStringLiteral("E%1").arg(i), QString::number(seed, 36) + QString::number(seed * 7u, 36)});
  }
  const auto fill = [&](int stopAtAsk, int* asked) {
    {
      QFile old(output);
      EXPECT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
      old.write("last good report");
    }
    VectorRecords records({QStringLiteral("NAME"), QStringLiteral("NOTE")}, rows);
    FillOptions options;
    *asked = 0;
    options.stopRequested = [=] { return ++*asked >= stopAtAsk && stopAtAsk > 0; };
    FillTemplate(templatePath, output, records, options);
  };

  // Not stopped: the whole workbook, and how often the stop was asked.
  int asks = 0;
  fill(0, &asks);
  EXPECT_EQ(Workbook::Open(output).Sheet(0).Value(QStringLiteral("A20001")).toString(),
            QStringLiteral("E19999"));
  ASSERT_GT(asks, 10) << "the compression asked too seldom";

  const struct {
    const char* name;
    int stopAtAsk;      // the stop answers true from this ask on
    const char* named;  // the error text contains this
  } cases[] = {
      {"right after the records", 1, "before it was saved"},
      {"after the pivot caches", 2, "before it was saved"},
      {"part-way through the compression", asks / 2, "compressed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int asked = 0;
    try {
      fill(c.stopAtAsk, &asked);
      ADD_FAILURE() << "not stopped";
    } catch (const StoppedError& e) {
      EXPECT_GE(asked, c.stopAtAsk);
      EXPECT_TRUE(e.Text().contains(QLatin1String(c.named))) << e.Text().toStdString();
      EXPECT_TRUE(e.Text().contains(QDir::toNativeSeparators(output))) << e.Text().toStdString();
    }
    EXPECT_EQ(ReadAll(output), QByteArray("last good report"));
    EXPECT_EQ(QDir(folder + QStringLiteral("/out")).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("Report.xlsx")});
  }
}

TEST(FillLimitsTest, TheProductionLimitIsTheRowsOfAWorksheet) {
  EXPECT_EQ(FillOptions().maxSheetRows, 1048576);
  // Counts in the refusal are grouped as the operator reads them.
  const QString folder = ScratchFolder(QStringLiteral("row-limit-text"));
  const QString templatePath = BuildTemplate(folder);
  class CountOnly : public RecordSource {
   public:
    QStringList FieldNames() const override { return {QStringLiteral("NAME")}; }
    bool Next() override { return false; }
    QVariant Value(int) const override { return {}; }
    qint64 RecordCount() const override { return 2678477; }
  } records;
  try {
    FillTemplate(templatePath, folder + QStringLiteral("/big.xlsx"), records, FillOptions());
    ADD_FAILURE() << "no error";
  } catch (const OutputError& e) {
    EXPECT_TRUE(e.Text().startsWith(QStringLiteral("The report has 2,678,477 records")))
        << e.Text().toStdString();
    EXPECT_TRUE(e.Text().contains(QStringLiteral("2,678,479 worksheet rows, more than the 1,048,576")))
        << e.Text().toStdString();
  }
  EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/big.xlsx")));
}

TEST(FillLimitsTest, TextsLongerThanACellHoldsAreCutWithOneWarning) {
  const QString folder = ScratchFolder(QStringLiteral("long-text"));
  const QString templatePath = BuildTemplate(folder);
  const QString longText = QString(102400, u'x');
  // A character of two code units straddling the limit is not split.
  const QString straddling = QString(kMaxCellText - 1, u'y') + QString::fromUcs4(U"\U0001F600") + u'z';
  VectorRecords records({QStringLiteral("NAME"), QStringLiteral("NOTE")},
                        {{QStringLiteral("E1"), longText},
                         {QStringLiteral("E2"), QStringLiteral("short")},
                         {QStringLiteral("E3"), straddling},
                         {QStringLiteral("E4"), QString(kMaxCellText, u'w')}});
  const QString output = folder + QStringLiteral("/long.xlsx");
  const FillResult result = FillTemplate(templatePath, output, records, FillOptions());
  ASSERT_EQ(result.warnings.size(), 1) << result.warnings.join(u'\n').toStdString();
  EXPECT_EQ(
      result.warnings.first(),
      QStringLiteral("2 texts of the report were longer than the 32,767 characters a cell holds and were "
                     "cut to that length (the first in cell B2 of the worksheet Data)."));
  Workbook book = Workbook::Open(output);
  Worksheet& data = book.Sheet(0);
  const struct {
    const char* cell;
    QString text;
  } cells[] = {
      {"B2", QString(kMaxCellText, u'x')},
      {"B3", QStringLiteral("short")},
      {"B4", QString(kMaxCellText - 1, u'y')},
      {"B5", QString(kMaxCellText, u'w')},
  };
  for (const auto& c : cells) EXPECT_EQ(data.Value(QString::fromLatin1(c.cell)).toString(), c.text) << c.cell;
}

}  // namespace
}  // namespace tarno::workbook
