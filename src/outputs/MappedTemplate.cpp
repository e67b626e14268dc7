// Preparation of the working template Variance.xlsx and its file lock.
#include "outputs/MappedTemplate.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <cerrno>
#include <cstring>

#include "base/Errors.h"
#include "context/Settings.h"
#include "context/UserInterface.h"
#include "outputs/DateText.h"
#include "outputs/MappedLayout.h"
#include "outputs/PayItemUnits.h"
#include "xlsx/PageLayout.h"
#include "xlsx/Workbook.h"

namespace tarno::outputs {

std::unique_ptr<WorkingTemplateLock> WorkingTemplateLock::Acquire(const QString& file, int timeoutMs) {
  const QString lockPath = file + QStringLiteral(".lock");
  const QByteArray native = QFile::encodeName(lockPath);
  // O_NOFOLLOW: a symbolic link planted under the lock file's name (the reports root may be shared)
  // must not make the run create or open the file it points to.
  const int descriptor = ::open(native.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (descriptor < 0) {
    const int error = errno;
    if (error == ELOOP)
      throw OutputError(QStringLiteral("The lock file %1 is a symbolic link; it is refused, since the run "
                                       "would create or change the file it points to. Remove the link.")
                            .arg(lockPath));
    throw OutputError(QStringLiteral("The lock file %1 cannot be created: %2.")
                          .arg(lockPath, QString::fromLocal8Bit(std::strerror(error))));
  }
  QElapsedTimer waited;
  waited.start();
  while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) {
      const QString reason = QString::fromLocal8Bit(std::strerror(errno));
      ::close(descriptor);
      throw OutputError(QStringLiteral("The lock file %1 cannot be locked: %2.").arg(lockPath, reason));
    }
    if (waited.elapsed() >= timeoutMs) {
      ::close(descriptor);
      throw OutputError(QStringLiteral("The working template %1 is in use by another report run; waited %2 "
                                       "seconds for it. Try again when that run has finished.")
                            .arg(file)
                            .arg(timeoutMs / 1000.0));
    }
    QThread::msleep(100);
  }
  return std::unique_ptr<WorkingTemplateLock>(new WorkingTemplateLock(descriptor));
}

WorkingTemplateLock::~WorkingTemplateLock() {
  if (m_descriptor >= 0) {
    ::flock(m_descriptor, LOCK_UN);
    ::close(m_descriptor);
  }
}

QString WorkingTemplatePath() {
  return QDir(ReportsRoot()).filePath(QStringLiteral("Variance.xlsx"));
}

PreparedTemplate PrepareMappedTemplate(const QString& templatePath, db::Table& excelMap,
                                       MappedSheetTitle title, const QString& periodTo, int lockTimeoutMs) {
  return PrepareMappedTemplate(templatePath, excelMap, title, periodTo, MappedTemplateLayout{},
                               lockTimeoutMs);
}

PreparedTemplate PrepareMappedTemplate(const QString& templatePath, db::Table& excelMap,
                                       MappedSheetTitle title, const QString& periodTo,
                                       const MappedTemplateLayout& layout, int lockTimeoutMs) {
  // The title is checked first: a bad to-period must fail before anything is written.
  const bool yearToDate = title == MappedSheetTitle::YearToDate;
  const QString titleText =
      yearToDate ? PeriodMonthCaption(periodTo) + QStringLiteral(" YTD Payroll Report") : QString();
  xlsx::Workbook workbook = xlsx::Workbook::Open(templatePath);
  xlsx::Worksheet& sheet = workbook.Sheet(0);

  int captionLines = 1;
  excelMap.Close();
  excelMap.Open();
  for (excelMap.First(); !excelMap.Eof(); excelMap.Next()) {
    const QString column = excelMap.FieldAsString(QStringLiteral("EXCEL_COL"));
    if (column.isEmpty()) continue;  // a row the numbering never reached has no column to write
    const QString fieldName = excelMap.FieldAsString(QStringLiteral("FIELDNAME"));
    const QString caption = excelMap.FieldAsString(QStringLiteral("DESCR"));
    // Amounts, or the days, hours or counts of the pay item; a count column shows whole numbers.
    const QString format =
        NumberFormatOf(UnitOfMappedItem(excelMap.FieldAsString(QStringLiteral("PAYITEM"))), true);
    sheet.SetWrapText(column + QStringLiteral("8"), true);
    sheet.SetFont(column + QStringLiteral("8"), true);
    sheet.SetHorizontalAlignment(column + QStringLiteral("8"), QStringLiteral("right"));  // over the amounts
    sheet.SetText(column + QStringLiteral("8"), caption);
    // The number format goes onto the reference cell first; the filler copies it to every row.
    sheet.SetNumber(column + QStringLiteral("9"), 0, format);
    sheet.Clear(column + QStringLiteral("9"));
    // A row without a field keeps its caption; its reference cell stays empty.
    if (!fieldName.isEmpty())
      sheet.SetText(column + QStringLiteral("9"), QStringLiteral("=qryAll_") + fieldName);
    sheet.AddBorders(column + QStringLiteral("10"), true, true, xlsx::BorderStyle::Double);
    sheet.SetNumber(column + QStringLiteral("10"), 0, format);
    sheet.SetFont(column + QStringLiteral("10"), true);
    sheet.SetText(column + QStringLiteral("10"), QStringLiteral("SUM"));

    const double width = qMax(CaptionWidth(caption), AmountWidth(layout.totals.Largest(column)));
    sheet.SetColumnWidth(column, qMax(width, 10.0));
    captionLines = qMax(captionLines, CaptionLines(caption, qMax(width, 10.0)));
  }
  if (yearToDate) sheet.SetText(QStringLiteral("B2"), titleText);
  if (!yearToDate && !layout.sheetTitle.isEmpty()) sheet.SetText(QStringLiteral("B2"), layout.sheetTitle);
  if (!layout.sheetNote.isEmpty()) {
    sheet.SetText(QStringLiteral("B3"), layout.sheetNote);
    xlsx::SetRowHeight(sheet, 3, 15.0);  // the template keeps rows 3 to 7 as a thin gap
  }
  if (sheet.TextsCut() > 0)
    ShowWarning(
        QStringLiteral("%1 EXCELMAP description(s) were longer than the %2 characters a cell holds and "
                       "were cut to that length in the working template.")
            .arg(sheet.TextsCut())
            .arg(xlsx::kMaxCellText));
  xlsx::SetRowHeight(sheet, 8, 15.0 * captionLines);

  const QString footerTitle = yearToDate ? titleText : layout.reportTitle;
  SetTitleFooter(sheet, !yearToDate && !layout.sheetTitle.isEmpty() ? layout.sheetTitle : footerTitle);
  if (!layout.totals.IsEmpty() && workbook.SheetIndex(QStringLiteral("Pivot")) >= 0) {
    WritePayItemSummary(workbook, layout.totals, yearToDate);
    SetTitleFooter(workbook.Sheet(QStringLiteral("Pivot")), footerTitle);
  }

  MakeReportFolder(ReportsRoot());
  PreparedTemplate prepared;
  prepared.path = WorkingTemplatePath();
  prepared.lock = WorkingTemplateLock::Acquire(prepared.path, lockTimeoutMs);
  workbook.SaveAs(prepared.path);
  return prepared;
}

}  // namespace tarno::outputs
