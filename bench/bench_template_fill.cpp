// Filling a pivot template with 100,000 records of the pivot record's 48 fields: wall time and peak
// memory, beside libxlsxwriter writing the same cells to a new workbook in its constant-memory mode
// (the speed floor for writing xlsx). Each measurement runs in a child process of its own, so that
// its peak resident size is its own.
//   bench_template_fill [RECORDS] [TEMPLATE]   (defaults: 100000, RPT/HISTORY1.XLSX beside the program)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

#include "base/Errors.h"
#include "outputs/PayItemUnits.h"
#include "workbook/RecordSource.h"
#include "workbook/TemplateFiller.h"

#ifdef TARNO_HAVE_XLSXWRITER
#include <xlsxwriter.h>
#endif

namespace {

// Field names in the order the records deliver them: an index into this array is the field number
// Value takes, and the column the libxlsxwriter path writes it to.
const char* kFields[] = {"EMP_NO",
                         "EMP_NAME",
                         "DEPARTMENT_CODE",
                         "COST_CENTRE_CODE",
                         "COMPANY_CODE",
                         "JOB_GRADE_CODE",
                         "CATEGORY_CODE",
                         "SECTION_CODE",
                         "DESCRIPTION",
                         "PERIOD",
                         "AMOUNT",
                         "PAYCODE",
                         "COMPANY",
                         "DEPARTMENT",
                         "JOB_GRADE",
                         "COST_CENTRE",
                         "CATEGORY",
                         "YTDAMOUNT",
                         "TAXNO",
                         "COST_CENTRE_DESC",
                         "DEPARTMENT_CODE_DESC",
                         "DIVISION_CODE",
                         "DIVISION_CODE_DESC",
                         "OCCUPATION",
                         "OCCUPATION_CODE_DESC",
                         "OCCUPATION_CODE",
                         "DEPT_CODE",
                         "COSTCENTRE_CODE",
                         "DEPARTMENT_DESC",
                         "FAMOUNT",
                         "FCURR_CODE",
                         "CURR_CODE",
                         "EXRATE",
                         "LOCATION_CODE",
                         "COST_CENTRE_CODE_DESC",
                         "SECTION_CODE_DESC",
                         "HIREDATE",
                         "HIRED_DATE",
                         "TERMINATION_STATUS",
                         "TERMDATE",
                         "CHAR1",
                         "TERMINATION_DATE",
                         "STATUS",
                         "RATE",
                         "DIVISION",
                         "PASSPORT_NO",
                         "DOB",
                         "CYCLE"};
// Kept by hand equal to the entries of kFields, which the libxlsxwriter loop indexes with it.
constexpr int kFieldCount = 48;

// Synthetic pivot records: a few hundred employees, thirty pay items, twelve periods; the empty
// calculated fields stay empty, as in a real run.
class SyntheticRecords : public tarno::workbook::RecordSource {
 public:
  explicit SyntheticRecords(qint64 count) : m_count(count) {}
  QStringList FieldNames() const override {
    QStringList names;
    for (const char* f : kFields) names.append(QLatin1String(f));
    return names;
  }
  // m_index starts at -1, so with a count of 3 the calls return true at 0, 1 and 2, then false; a
  // count of 0 or less yields no record.
  bool Next() override { return ++m_index < m_count; }
  // Every value follows from m_index alone, 360 records (30 items by 12 periods) to an employee;
  // index 725 gives employee 2 (725 / 360), item 5 (725 % 30) and period 1 ((725 / 30) % 12 + 1).
  QVariant Value(int field) const override {
    const qint64 employee = m_index / 360;
    const int item = static_cast<int>(m_index % 30);
    const int period = static_cast<int>((m_index / 30) % 12) + 1;
    const QString name = QLatin1String(kFields[field]);
    if (name == QLatin1String("AMOUNT") || name == QLatin1String("YTDAMOUNT") ||
        name == QLatin1String("RATE")) {
      // The three figures share one value, 0.00 to 9999.99; index 725 gives 725 * 7919 = 5741275,
      // mod 1000000 = 741275, so 7412.75.
      return static_cast<double>((m_index * 7919) % 1000000) / 100.0;
    }
    if (name == QLatin1String("HIRED_DATE") || name == QLatin1String("DOB"))
      return QDate(1990, 1, 1).addDays(employee);
    if (name == QLatin1String("FAMOUNT") || name == QLatin1String("EXRATE") ||
        name == QLatin1String("FCURR_CODE") || name == QLatin1String("CURR_CODE") ||
        name == QLatin1String("CYCLE") || name == QLatin1String("TERMINATION_DATE")) {
      // A null QVariant, which the libxlsxwriter path leaves as no cell at all.
      return {};
    }
    // Zero-padded to five digits: employee 2 gives "E00002".
    if (name == QLatin1String("EMP_NO")) return QStringLiteral("E%1").arg(employee, 5, 10, QLatin1Char('0'));
    if (name == QLatin1String("EMP_NAME")) return QStringLiteral("Employee Name %1").arg(employee);
    if (name == QLatin1String("DESCRIPTION"))
      return QStringLiteral("%1-PAY ITEM %1").arg(item, 4, 10, QLatin1Char('0'));
    // Period 1 gives "202401".
    if (name == QLatin1String("PERIOD")) return QStringLiteral("2024%1").arg(period, 2, 10, QLatin1Char('0'));
    // Any other field: its first four letters and the employee mod 17, e.g. "DEPA-2" for
    // DEPARTMENT_CODE of employee 2.
    return QStringLiteral("%1-%2").arg(name.left(4)).arg(employee % 17);
  }

 private:
  qint64 m_count;
  qint64 m_index = -1;
};

// Sent as raw bytes through the pipe from child to parent, so it must stay a plain struct; ok
// stays false unless the child's work succeeded.
struct Figures {
  double seconds = 0;
  long peakKb = 0;
  bool ok = false;
};

// Runs work in a child process and returns its wall time and peak resident size.
Figures Measure(const std::function<bool()>& work) {
  // Without a pipe nothing is measured and the default figures (ok false) are returned.
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {};
  const pid_t child = fork();
  // The child times the work and reads its own peak resident size, which getrusage gives in
  // kilobytes on Linux.
  if (child == 0) {
    close(pipeEnds[0]);
    QElapsedTimer timer;
    timer.start();
    Figures figures;
    figures.ok = work();
    figures.seconds = timer.nsecsElapsed() / 1e9;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    figures.peakKb = usage.ru_maxrss;
    const ssize_t written = write(pipeEnds[1], &figures, sizeof figures);
    // _exit ends the child without running the exit handlers it shares with the parent's copied
    // state; exit code 1 when the figures were not fully written.
    _exit(written == sizeof figures ? 0 : 1);
  }
  close(pipeEnds[1]);
  Figures figures;
  // A child that died before writing leaves a short read, which marks the figures as failed;
  // waitpid then reaps it, its status unused.
  if (read(pipeEnds[0], &figures, sizeof figures) != sizeof figures) figures.ok = false;
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return figures;
}

#ifdef TARNO_HAVE_XLSXWRITER
// Header names go to row index 2 and records from index 3 down, one row each.
bool WriteWithXlsxWriter(const QString& path, qint64 count) {
  lxw_workbook_options options{};
  // In constant-memory mode rows must be written in increasing order, as the loop below does.
  options.constant_memory = LXW_TRUE;
  lxw_workbook* workbook = workbook_new_opt(QFile::encodeName(path).constData(), &options);
  if (!workbook) return false;
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Data");
  lxw_format* money = workbook_add_format(workbook);
  format_set_num_format(money, "#,##0.00");
  lxw_format* date = workbook_add_format(workbook);
  format_set_num_format(date, "dd/mm/yyyy");
  for (int f = 0; f < kFieldCount; ++f)
    worksheet_write_string(sheet, 2, static_cast<lxw_col_t>(f), kFields[f], nullptr);
  SyntheticRecords records(count);
  // Excel's serial-date epoch: 1 January 1990 becomes 32874.
  static const QDate epoch(1899, 12, 30);
  lxw_row_t row = 3;
  while (records.Next()) {
    for (int f = 0; f < kFieldCount; ++f) {
      const QVariant value = records.Value(f);
      const auto col = static_cast<lxw_col_t>(f);
      // Empty fields write no cell, as the template fill leaves them empty.
      if (value.isNull()) continue;
      if (value.typeId() == QMetaType::Double) {
        worksheet_write_number(sheet, row, col, value.toDouble(), money);
      } else if (value.typeId() == QMetaType::QDate) {
        worksheet_write_number(sheet, row, col, static_cast<double>(epoch.daysTo(value.toDate())), date);
      } else {
        // The UTF-8 bytes live until the end of the full expression, which covers the call.
        worksheet_write_string(sheet, row, col, value.toString().toUtf8().constData(), nullptr);
      }
    }
    ++row;
  }
  return workbook_close(workbook) == LXW_NO_ERROR;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  // A count that does not parse becomes 0.
  const qint64 count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toLongLong() : 100000;
  const QString templatePath =
      argc > 2 ? QString::fromLocal8Bit(argv[2])
               : QCoreApplication::applicationDirPath() + QStringLiteral("/RPT/HISTORY1.XLSX");
  // The folder and both files are removed when main returns, after their sizes are printed.
  QTemporaryDir folder;
  const QString filled = folder.filePath(QStringLiteral("filled.xlsx"));
  const QString floor = folder.filePath(QStringLiteral("xlsxwriter.xlsx"));

  // The lambda runs only in the forked child, so the records and the filler's memory count toward
  // the child's peak alone.
  const Figures fill = Measure([&] {
    try {
      SyntheticRecords records(count);
      tarno::workbook::FillOptions options;
      options.parameters.insert(QStringLiteral("StartDate"), QStringLiteral("Payroll Register Report"));
      // As the pivot form fills it: each record's pay item decides its figures' format.
      options.figureFormats = tarno::outputs::PivotRecordFigureFormats();
      // Success only when the filler reports exactly as many rows as records were asked for.
      return tarno::workbook::FillTemplate(templatePath, filled, records, options).rowsWritten == count;
    } catch (const tarno::Error& error) {
      std::fprintf(stderr, "%s\n", error.what());
      return false;
    }
  });
  // The file size is read by the parent after the child ended; a fill that wrote no file shows 0
  // MB.
  std::printf("template fill   %lld records x 48 fields: %s  %.2f s  peak %.1f MB  file %.1f MB\n",
              static_cast<long long>(count), fill.ok ? "ok" : "FAILED", fill.seconds, fill.peakKb / 1024.0,
              QFileInfo(filled).size() / 1048576.0);
#ifdef TARNO_HAVE_XLSXWRITER
  const Figures writer = Measure([&] { return WriteWithXlsxWriter(floor, count); });
  std::printf("libxlsxwriter   %lld records x 48 fields: %s  %.2f s  peak %.1f MB  file %.1f MB\n",
              static_cast<long long>(count), writer.ok ? "ok" : "FAILED", writer.seconds,
              writer.peakKb / 1024.0, QFileInfo(floor).size() / 1048576.0);
  // The ratio is printed only when the libxlsxwriter run succeeded with a nonzero time, so the
  // division is never by zero.
  if (writer.ok && writer.seconds > 0)
    std::printf("ratio (fill / libxlsxwriter): %.2f\n", fill.seconds / writer.seconds);
#else
  std::printf("libxlsxwriter not found at configure time: no comparison\n");
#endif
  // Only the template fill decides the exit code; a libxlsxwriter failure shows only in its
  // printed line.
  return fill.ok ? 0 : 1;
}
