// The launcher's report command on a small demo company: a range of periods prints its last
// period, one page per cost centre; usage errors end with status 2 before anything runs.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "common/TestSupport.h"

namespace tarno::costing {
namespace {

// Exit status and decoded output of one launcher run. The status stays -1 when the run times out
// or does not exit normally.
struct Result {
  int status = -1;
  QString out, err;
};

// Runs the launcher in folder and waits up to five minutes. A run that does not finish gives
// status -1 and no output. A crash also gives -1, so it never matches a real exit code.
Result Launch(const QStringList& arguments, const QString& folder) {
  QProcess process;
  process.setWorkingDirectory(folder);
  process.start(tarno::test::ProgramPath(), arguments);
  Result result;
  if (!process.waitForFinished(300000)) return result;
  result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  result.out = QString::fromUtf8(process.readAllStandardOutput());
  result.err = QString::fromUtf8(process.readAllStandardError());
  return result;
}

// Extracts the PDF's text with pdftotext, keeping the layout, and ends pages with form feeds. The
// result is empty when pdftotext fails or is absent.
QString PdfText(const QString& pdf) {
  QProcess process;
  process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  process.waitForFinished(60000);
  return QString::fromUtf8(process.readAllStandardOutput());
}

TEST(CostingCommand, RangeOfPeriodsPrintsTheLastOneCostCentrePerPage) {
  // The test is skipped, not failed, when the launcher is not built.
  if (!QFileInfo(tarno::test::ProgramPath()).isExecutable())
    GTEST_SKIP() << "the launcher is not built: " << tarno::test::ProgramPath().toStdString();
  const QString folder = tarno::test::ScratchFolder(QStringLiteral("command"));
  // demo-db creates company.db in the scratch folder with 30 employees for 2025. The report then
  // finds it by this relative name because the run's working folder is the same.
  ASSERT_EQ(Launch({"demo-db", "company.db", "--employees", "30", "--year", "2025"}, folder).status, 0);
  const QStringList context = {"--db",      "company.db", "--user",         "ADMIN",
                               "--year",    "2025",       "--month",        "6",
                               "--company", "Demo Co",    "--reports-root", folder + "/R"};

  // From 202504 to 202506 only the last period, June, is printed. The two --out options write a
  // PDF and a text file in one run.
  const Result run = Launch(QStringList{"report"} + context +
                                QStringList{"--from", "202504", "--to", "202506", "--cost-centre", "--out",
                                            "costing.pdf", "--out", "costing.txt"},
                            folder);
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  // Files named relative to the working folder are printed with their absolute paths.
  const QString absolute = QFileInfo(folder).absoluteFilePath();
  EXPECT_EQ(run.out.split(u'\n', Qt::SkipEmptyParts),
            (QStringList{absolute + "/costing.pdf", absolute + "/costing.txt"}));

  // Each form feed ends a page; SkipEmptyParts drops the empty text after the last one.
  const QStringList pages = PdfText(folder + QStringLiteral("/costing.pdf")).split(u'\f', Qt::SkipEmptyParts);
  ASSERT_GE(pages.size(), 2);  // the demo company has several cost centres
  const int count = static_cast<int>(pages.size());
  for (int i = 0; i < count; ++i) {
    // Every page must carry the last period, never the first, and its own number out of the total,
    // such as Page 2 of 3 on the second of three pages.
    EXPECT_TRUE(pages[i].contains(QStringLiteral("Payroll costing Report for Period :202506"))) << i;
    EXPECT_FALSE(pages[i].contains(QStringLiteral(":202504"))) << i;
    EXPECT_TRUE(pages[i].contains(QStringLiteral("Page %1 of %2").arg(i + 1).arg(count))) << i;
    EXPECT_TRUE(pages[i].contains(QStringLiteral("USerid ADMIN"))) << i;
  }
}

// The header's company: the host's title when it passes one, else the company of PAYPARA1.
TEST(CostingCommand, HeaderShowsTheHostsTitleElseTheCompanyOfTheParameters) {
  if (!QFileInfo(tarno::test::ProgramPath()).isExecutable())
    GTEST_SKIP() << "the launcher is not built: " << tarno::test::ProgramPath().toStdString();
  const QString folder = tarno::test::ScratchFolder(QStringLiteral("command-company"));
  // Twelve employees keep this run short; only the header matters here.
  ASSERT_EQ(Launch({"demo-db", "company.db", "--employees", "12", "--year", "2025"}, folder).status, 0);
  const struct {
    QStringList options;
    QString expected;
  } cases[] = {{{"--company", "Host Title Pte Ltd"}, "Host Title Pte Ltd"},
               {{}, "Lion City Precision Engineering Pte Ltd"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected.toStdString());
    const Result run =
        Launch(QStringList{"report", "--db", "company.db", "--user", "ADMIN", "--year", "2025", "--month",
                           "6", "--reports-root", folder + "/R", "--out", "costing.txt"} +
                   c.options,
               folder);
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    QFile text(folder + QStringLiteral("/costing.txt"));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(text.readAll()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    // The first printed line of the page carries the company, then the page number.
    EXPECT_TRUE(lines.first().trimmed().startsWith(c.expected)) << lines.first().toStdString();
  }
}

TEST(CostingCommand, UsageErrorsEndWithStatusTwo) {
  if (!QFileInfo(tarno::test::ProgramPath()).isExecutable())
    GTEST_SKIP() << "the launcher is not built: " << tarno::test::ProgramPath().toStdString();
  const QString folder = tarno::test::ScratchFolder(QStringLiteral("usage"));
  // missing.db does not exist, so status 2 shows that the usage error is raised before any
  // database is opened.
  const QStringList context = {"--db", "missing.db", "--user", "ADMIN", "--year", "2025", "--month", "6"};
  const struct {
    QStringList extra;
    const char* mentions;
  } cases[] = {{{}, "--out"}, {{"--out", "costing.rtf"}, "costing.rtf"}};
  for (const auto& c : cases) {
    const Result run = Launch(QStringList{"report"} + context + c.extra, folder);
    EXPECT_EQ(run.status, 2) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QString::fromLatin1(c.mentions))) << run.err.toStdString();
    // A usage error prints nothing on standard output, so a host reading file names from it gets
    // none.
    EXPECT_TRUE(run.out.isEmpty());
  }
}

}  // namespace
}  // namespace tarno::costing
