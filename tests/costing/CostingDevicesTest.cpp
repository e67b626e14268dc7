// Every export device writes files that their readers open, with the report's content in order.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QXmlStreamReader>

#include "CostingFixtures.h"
#include "base/Errors.h"
#include "base/OutputFiles.h"
#include "common/TestSupport.h"
#include "costing/CostingExport.h"

namespace tarno::costing {
namespace {

using tarno::test::ScratchFolder;

// Gives an empty text when the file cannot be opened, so a missing file fails the caller's
// comparison instead of stopping the test.
QString ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Runs a program and returns its standard output; fails the test when it does not exit 0.
QString RunProgram(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  // A timeout, a crash or a non-zero exit all count as failure. The test goes on with empty
  // output, so its later checks fail as well.
  if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0) {
    ADD_FAILURE() << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
    return QString();
  }
  return QString::fromUtf8(process.readAllStandardOutput());
}

// The positions of the texts in `haystack`, which must appear in this order.
void ExpectInOrder(const QString& haystack, const QStringList& texts) {
  // Each search starts just after the previous match, so the texts must appear in sequence. A
  // missing text does not move the start: for "a b" and {"b", "a"}, "a" is looked for after "b"
  // and reported missing.
  qsizetype from = 0;
  for (const QString& text : texts) {
    const qsizetype at = haystack.indexOf(text, from);
    EXPECT_GE(at, 0) << "missing or out of order: " << text.toStdString() << "\nin:\n"
                     << haystack.toStdString();
    if (at >= 0) from = at + text.size();
  }
}

// Only the files the device reports remain in the folder: nothing half-written beside them.
void ExpectOnlyFiles(const QString& folder, QStringList expected) {
  // Hidden files are listed too, so nothing lying beside the reported files escapes the check.
  // Names are sorted like the expected list.
  QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  // The expected entries may be full paths; only their file names are compared.
  for (QString& name : expected) name = QFileInfo(name).fileName();
  expected.sort();
  EXPECT_EQ(names, expected);
}

TEST(CostingDevices, DeviceIsChosenByExtensionAndOthersAreRefused) {
  const struct {
    const char* file;
    const char* device;  // its description
  } known[] = {{"a.pdf", "PDF document"},
               {"b.HTML", "HTML pages"},
               {"c.xlsx", "Excel workbook"},
               {"d/e.png", "PNG images"},
               {"f.txt", "Plain text"}};
  for (const auto& k : known)
    EXPECT_STREQ(CostingDeviceForFile(QString::fromLatin1(k.file)).description, k.device) << k.file;
  // Only the last extension counts, so report.htm.bak is refused; a name with no extension is
  // refused as well.
  for (const char* refused : {"report.rtf", "report.xls", "report", "report.htm.bak"})
    EXPECT_THROW(CostingDeviceForFile(QString::fromLatin1(refused)), UsageError) << refused;
}

// The export filter of the preview and the refusal of an unknown extension name every device.
TEST(CostingDevices, FiltersAndRefusalsNameEveryDevice) {
  // The filter order is the device order: PDF, HTML, Excel, PNG, then text.
  EXPECT_EQ(CostingExportFilters(),
            QStringList({"PDF document (*.pdf)", "HTML pages (*.html)", "Excel workbook (*.xlsx)",
                         "PNG images (*.png)", "Plain text (*.txt)"}));
  EXPECT_EQ(CostingExtensionList(), ".pdf .html .xlsx .png .txt");
  try {
    CostingDeviceForFile(QStringLiteral("out/report.rtf"));
    ADD_FAILURE() << "no error";
  } catch (const UsageError& e) {
    EXPECT_EQ(e.Text(),
              "The costing report cannot be exported to 'out/report.rtf': the file name must end in "
              ".pdf, .html, .xlsx, .png or .txt.");
  }
}

TEST(CostingDevices, PageFilesFollowTheTargetsBaseName) {
  // Page index 0 keeps the target's name. Index n gets n+1 before the extension, so 11 gives
  // out12.png. The extension is taken from the file name only, even when a folder name has a dot
  // (dir.x).
  EXPECT_EQ(CostingPageFileName(QStringLiteral("/tmp/out.html"), 0), "/tmp/out.html");
  EXPECT_EQ(CostingPageFileName(QStringLiteral("/tmp/out.html"), 1), "/tmp/out2.html");
  EXPECT_EQ(CostingPageFileName(QStringLiteral("out.png"), 11), "out12.png");
  EXPECT_EQ(CostingPageFileName(QStringLiteral("dir.x/cost.report.png"), 2), "dir.x/cost.report3.png");
}

TEST(CostingDevices, PdfReadsBackWithEveryPageInOrder) {
  const QString folder = ScratchFolder(QStringLiteral("pdf"));
  const QString path = folder + QStringLiteral("/costing.pdf");
  const CostingReport report(test::TwoCostCentres());
  // A PDF holds every page in one file, so only the target is reported.
  EXPECT_EQ(ExportCostingReport(report, path), QStringList{path});
  ExpectOnlyFiles(folder, {path});

  const QString text =
      RunProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
  // pdftotext ends each page with a form feed.
  const QStringList pages = text.split(u'\f');
  ASSERT_GE(pages.size(), 2);
  ExpectInOrder(pages[0], {"Page 1 of 2", "ACME PTE LTD", "Payroll costing Report for Period :202503",
                           "31/03/2025 14:05:09", "USerid ADMIN", "Description", "Amount", "Finance",
                           "1000-BASIC", "1,234,567.50", "1100-TRANSPORT", "-250.00"});
  ExpectInOrder(pages[1], {"Page 2 of 2", "CC02", "1000-BASIC", "3,000.00"});
  // Finance is the first cost centre's name, so it must not appear on page 2.
  EXPECT_FALSE(pages[1].contains(QStringLiteral("Finance")));

  // Fonts are embedded.
  const QString fonts = RunProgram(QStringLiteral("pdffonts"), {path});
  EXPECT_TRUE(fonts.contains(QStringLiteral("LiberationSans"))) << fonts.toStdString();
  // The first two lines of the pdffonts output are its header and underline. Every font row after
  // them must say yes in the embedded column.
  for (const QString& line : fonts.split(u'\n').mid(2)) {
    if (line.trimmed().isEmpty()) continue;
    EXPECT_TRUE(line.contains(QStringLiteral(" yes "))) << "not embedded: " << line.toStdString();
  }
}

TEST(CostingDevices, HtmlPagesAreWellFormedAndLinked) {
  const QString folder = ScratchFolder(QStringLiteral("html"));
  const QString path = folder + QStringLiteral("/costing.html");
  const CostingReport report(test::TwoCostCentres());
  const QStringList written = ExportCostingReport(report, path);
  // HTML writes one file per page; the second page goes to costing2.html beside the first.
  ASSERT_EQ(written, (QStringList{path, folder + QStringLiteral("/costing2.html")}));
  ExpectOnlyFiles(folder, written);

  for (const QString& file : written) {
    QXmlStreamReader xml(ReadAll(file));
    while (!xml.atEnd()) xml.readNext();
    EXPECT_FALSE(xml.hasError()) << file.toStdString() << ": " << xml.errorString().toStdString();
  }
  const QString first = ReadAll(written[0]);
  const QString second = ReadAll(written[1]);
  // Page 1 links forward only and page 2 back only. The arrows are escaped, as &gt;&gt; and
  // &lt;&lt;.
  EXPECT_TRUE(first.contains(QStringLiteral("<a href=\"costing2.html\">&gt;&gt;</a>")));
  EXPECT_FALSE(first.contains(QStringLiteral("&lt;&lt;</a>")));
  EXPECT_TRUE(second.contains(QStringLiteral("<a href=\"costing.html\">&lt;&lt;</a>")));
  EXPECT_FALSE(second.contains(QStringLiteral("&gt;&gt;</a>")));
  ExpectInOrder(first, {"ACME PTE LTD", "Payroll costing Report for Period :202503", "Page 1 of 2", "Finance",
                        "1000-BASIC", "1,234,567.50"});
  ExpectInOrder(second, {"Page 2 of 2", "CC02", "3,000.00"});
}

TEST(CostingDevices, HtmlEscapesTextsOfTheData) {
  const QString folder = ScratchFolder(QStringLiteral("html-escape"));
  const QString path = folder + QStringLiteral("/x.html");
  // A cost centre C&D named R&D <lab>, with a line text holding quotes, & and a tag. Any of these
  // written raw would break the XML parse below.
  const CostingReport report(test::MakeReportData(
      {{QStringLiteral("C&D"), QStringLiteral("R&D <lab>"), {test::Line("A \"quoted\" & <b>", "1")}}}));
  ExportCostingReport(report, path);
  const QString html = ReadAll(path);
  QXmlStreamReader xml(html);
  while (!xml.atEnd()) xml.readNext();
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_TRUE(html.contains(QStringLiteral("R&amp;D &lt;lab&gt;")));
}

TEST(CostingDevices, PngPagesAreLetterAt96Dpi) {
  const QString folder = ScratchFolder(QStringLiteral("png"));
  const QString path = folder + QStringLiteral("/page.png");
  const CostingReport report(test::TwoCostCentres());
  const QStringList written = ExportCostingReport(report, path);
  ASSERT_EQ(written, (QStringList{path, folder + QStringLiteral("/page2.png")}));
  ExpectOnlyFiles(folder, written);
  for (const QString& file : written) {
    QImage image(file);
    ASSERT_FALSE(image.isNull()) << file.toStdString();
    // 8.5 in × 96 gives 816 pixels wide, and 11 in × 96 gives 1056 high.
    EXPECT_EQ(image.size(), QSize(816, 1056));  // 8.5 in x 11 in at 96 dpi
    // Something is drawn in the header area, and the lower body is blank paper.
    bool inked = false;
    // Scans y 30 to 129 and x 20 to 799 for a pixel darker than mid-grey, stopping at the first
    // one.
    for (int y = 30; y < 130 && !inked; ++y)
      for (int x = 20; x < 800 && !inked; ++x) inked = qGray(image.pixel(x, y)) < 128;
    EXPECT_TRUE(inked);
    // Pixel (400, 900) lies in the lower body, below the few lines of this small report.
    EXPECT_EQ(image.pixel(400, 900), qRgb(255, 255, 255));
  }
}

TEST(CostingDevices, TextIsACharacterGridWithFormFeedsBetweenPages) {
  const QString folder = ScratchFolder(QStringLiteral("txt"));
  const QString path = folder + QStringLiteral("/costing.txt");
  const CostingReport report(test::TwoCostCentres());
  EXPECT_EQ(ExportCostingReport(report, path), QStringList{path});
  ExpectOnlyFiles(folder, {path});
  const QStringList pages = ReadAll(path).split(u'\f');
  // Two cost centres make two pages, so there is exactly one form feed.
  ASSERT_EQ(pages.size(), 2);
  for (const QString& page : pages) {
    const QStringList lines = page.split(u'\n');
    // A page has at most 66 lines; splitting after its last line break adds one empty part, hence
    // 67.
    EXPECT_LE(lines.size(), 67);  // 66 lines and the final line break
    for (const QString& line : lines) EXPECT_LE(line.size(), 85) << line.toStdString();
  }
  const QStringList lines = pages[0].split(u'\n');
  // Amounts end at the column of 6.35 + 148.167 mm at 10 characters per inch.
  const int amountEnd = qRound((6.35 + 148.167) / 2.54);
  int amountsSeen = 0;
  for (const QString& line : lines) {
    for (const char* amount : {"1,234,567.50", "-250.00"}) {
      if (line.contains(QString::fromLatin1(amount))) {
        // Amounts are right-aligned: each one's last character ends at column 61, whatever its
        // width.
        EXPECT_EQ(line.indexOf(QString::fromLatin1(amount)) + qstrlen(amount), amountEnd)
            << line.toStdString();
        ++amountsSeen;
      }
    }
  }
  // Each of the two amounts on page 1 is found once.
  EXPECT_EQ(amountsSeen, 2);
  ExpectInOrder(pages[0], {"ACME PTE LTD", "Page 1 of 2", "Payroll costing Report for Period :202503",
                           "USerid ADMIN", "Description", "---", "Finance", "1000-BASIC", "1100-TRANSPORT"});
}

TEST(CostingDevices, XlsxOpensWithAmountsAsFormattedNumbersGroupedByCostCentre) {
  const QString folder = ScratchFolder(QStringLiteral("xlsx"));
  const QString path = folder + QStringLiteral("/costing.xlsx");
  const CostingReport report(test::TwoCostCentres());
  EXPECT_EQ(ExportCostingReport(report, path), QStringList{path});
  ExpectOnlyFiles(folder, {path});

  // Read by an independent reader: every non-empty cell as "ref|type|value|format".
  const QString script = QStringLiteral(
      "import sys, openpyxl\n"
      "wb = openpyxl.load_workbook(sys.argv[1])\n"
      "print(wb.sheetnames)\n"
      "for row in wb.active.iter_rows():\n"
      "  for c in row:\n"
      "    if c.value is not None: "
      "print(f'{c.coordinate}|{type(c.value).__name__}|{c.value}|{c.number_format}')\n");
  // An independent reader, openpyxl run under python3, opens the workbook. The first printed line
  // is the list of sheet names.
  const QStringList cells =
      RunProgram(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path})
          .split(u'\n', Qt::SkipEmptyParts);
  ASSERT_FALSE(cells.isEmpty());
  EXPECT_EQ(cells[0], "['Costing']");
  // Amounts are numbers formatted #,##0.00, which openpyxl reports as int when whole (-250, 3000)
  // and as float otherwise. Rows 5 and 10 hold nothing.
  const QStringList expected = {
      "A1|str|ACME PTE LTD|General", "A2|str|Payroll costing Report for Period :202503|General",
      "A3|str|USerid ADMIN|General", "A4|str|31/03/2025 14:05:09|General",
      "A6|str|Description|General",  "B6|str|Amount|General",
      "A7|str|Finance|General",      "A8|str|1000-BASIC|General",
      "B8|float|1234567.5|#,##0.00", "A9|str|1100-TRANSPORT|General",
      "B9|int|-250|#,##0.00",        "A11|str|CC02|General",
      "A12|str|1000-BASIC|General",  "B12|int|3000|#,##0.00",
  };
  EXPECT_EQ(cells.mid(1), expected);
}

TEST(CostingDevices, UnwritableTargetsGiveAnOutputErrorNamingTheFile) {
  const QString folder = ScratchFolder(QStringLiteral("fail"));
  const CostingReport report(test::TwoCostCentres());
  // A folder that does not exist, and a target that is a folder, for every device.
  QDir(folder).mkdir(QStringLiteral("taken.pdf"));
  for (const char* name : {"missing/costing.pdf", "missing/costing.html", "missing/costing.png",
                           "missing/costing.txt", "taken.pdf"}) {
    const QString target = folder + u'/' + QString::fromLatin1(name);
    try {
      ExportCostingReport(report, target);
      ADD_FAILURE() << "no error for " << name;
    } catch (const OutputError& e) {
      // The error text must carry the full target path.
      EXPECT_TRUE(e.Text().contains(target)) << e.Text().toStdString();
    }
  }
  // The export must not create the missing folder.
  EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/missing")));
}

// The previous export's files, one per page for the multi-page devices.
QStringList WriteOldReport(const QString& path, int pages) {
  // Writes "previous report" into each file the device would use for that many pages, named by
  // CostingPageFileName.
  QStringList files;
  for (int i = 0; i < pages; ++i) {
    const QString name = CostingPageFileName(path, i);
    QFile file(name);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("previous report");
    files << name;
  }
  return files;
}

TEST(CostingDevices, AFailedExportLeavesThePreviousReportWhole) {
  const CostingReport report(test::TwoCostCentres());
  ASSERT_EQ(report.PageCount(), 2);
  const struct {
    const char* file;
    int pages;  // files of the device for this report
  } cases[] = {
      {"costing.pdf", 1}, {"costing.html", 2}, {"costing.xlsx", 1}, {"costing.png", 2}, {"costing.txt", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // Each case reuses the same folder name; ScratchFolder empties it first.
    const QString folder = ScratchFolder(QStringLiteral("keep-costing"));
    const QString path = folder + u'/' + QString::fromLatin1(c.file);
    const QStringList old = WriteOldReport(path, c.pages);
    // The save of the first file fails, as on a full disk.
    files::SetCommitFailureForTesting([&](const QString& target) {
      return target == QFileInfo(path).absoluteFilePath() ? QStringLiteral("no space left on device")
                                                          : QString();
    });
    EXPECT_THROW(ExportCostingReport(report, path), OutputError);
    // The hook is cleared at once, so the next case and later tests export normally.
    files::SetCommitFailureForTesting({});
    for (const QString& file : old)
      EXPECT_EQ(ReadAll(file), QStringLiteral("previous report")) << file.toStdString();
    // No temporary file is left beside the old ones.
    ExpectOnlyFiles(folder, old);
  }
}

TEST(CostingDevices, APageThatCannotBeWrittenLeavesEveryPreviousPage) {
  const CostingReport report(test::TwoCostCentres());
  const QString folder = ScratchFolder(QStringLiteral("keep-pages"));
  const QString path = folder + QStringLiteral("/costing.html");
  const QStringList old = WriteOldReport(path, 2);
  // Page 1 is written; page 2 fails: page 1 must not replace its old file either.
  EXPECT_THROW(
      WriteCostingPageFiles(report, path,
                            [](int page, QIODevice& file) { return page == 0 && file.write("new") > 0; }),
      OutputError);
  for (const QString& file : old)
    EXPECT_EQ(ReadAll(file), QStringLiteral("previous report")) << file.toStdString();
  ExpectOnlyFiles(folder, old);
}

// An earlier export of a longer report left more page files than this report has: those past its
// last page go, so that nobody reads them as part of the new report. Files past a gap in the page
// numbers are not this export's and stay.
TEST(CostingDevices, PagesOfAnEarlierLongerExportAreRemoved) {
  const CostingReport report(test::TwoCostCentres());
  ASSERT_EQ(report.PageCount(), 2);
  for (const char* file : {"costing.html", "costing.png"}) {
    SCOPED_TRACE(file);
    const QString folder = ScratchFolder(QStringLiteral("stale-pages"));
    const QString path = folder + u'/' + QString::fromLatin1(file);
    // Four old pages exist, but the new report has two, so pages 3 and 4 must go.
    const QStringList old = WriteOldReport(path, 4);
    // Index 5 is page 6; index 4 (page 5) is never written, which leaves a gap.
    const QString pastGap = CostingPageFileName(path, 5);  // page 6, after a missing page 5
    WriteOldReport(pastGap, 1);
    const QStringList written = ExportCostingReport(report, path);
    // Only the first two names are rewritten and reported.
    EXPECT_EQ(written, old.mid(0, 2));
    for (const QString& page : written) EXPECT_NE(ReadAll(page), QStringLiteral("previous report"));
    // Pages 3 and 4 are removed, while page 6, past the gap, stays.
    ExpectOnlyFiles(folder, written + QStringList{pastGap});
  }
}

}  // namespace
}  // namespace tarno::costing
