// Writing the reconciliation's CSV file.
#include "outputs/ReconciliationCsv.h"

#include <QDir>

#include "base/Errors.h"
#include "base/OutputFiles.h"
#include "context/UserInterface.h"
#include "outputs/CodePage.h"
#include "outputs/DateText.h"
#include "outputs/ExportGridToCsv.h"

namespace tarno::outputs {
namespace {

// The pay lines that carry a stayer's change, in bridge order; the header, each cost-centre block
// and each employee row all walk this one array, so their columns stay in step.
constexpr BridgeLine kPayLines[] = {
    BridgeLine::BasicPay,      BridgeLine::Overtime,         BridgeLine::ShiftAndRestDay,
    BridgeLine::AllowancesCpf, BridgeLine::AllowancesNonCpf, BridgeLine::NoPayLeave,
    BridgeLine::Other};

}  // namespace

// Both periods go through PeriodMonthCaption, so the name is the two month captions joined by " Vs
// " with the fixed suffix.
QString ReconciliationCsvName(const QString& periodFrom, const QString& periodTo) {
  return PeriodMonthCaption(periodFrom) + QStringLiteral(" Vs ") + PeriodMonthCaption(periodTo) +
         QStringLiteral(" Reconciliation.csv");
}

// Trims the four-decimal text from the right: "1234.5000" becomes "1234.5" and "-12.0000" becomes
// "-12."; then the bare dot goes, giving "-12". The zeros loop stops at the dot, so "100.0000"
// keeps its "100".
QString CsvAmountText(Currency value) {
  QString text = value.ToString();  // four decimals
  while (text.endsWith(u'0')) text.chop(1);
  if (text.endsWith(u'.')) text.chop(1);
  // A negative zero would trim to "-0"; it is written as "0".
  return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

// The whole file is built in memory first and written in one call, so a failed write leaves
// nothing half-committed.
void WriteReconciliationCsv(const Reconciliation& r, const QString& path) {
  QByteArray content;
  // Counts, across every record, the characters the Windows-1252 encoding could not map; read only
  // after the file is committed.
  qint64 unmappable = 0;
  const auto add = [&](QStringList items) {
    // Each item is guarded before joining, and every record, the header included, ends in CR LF.
    for (QString& item : items) item = GuardedCsvText(item);
    content.append(EncodeWindows1252(JoinCsvItems(items), &unmappable)).append("\r\n");
  };
  // Six identity columns, then the three changes, the six prior and current amounts, the pay lines
  // and three text columns; every record type fills only a prefix of these.
  QStringList header = {"Record", "Line", "Employee", "Name", "Department", "Cost centre"};
  header << "Gross pay"
         << "Employer CPF"
         << "Total employer cost";
  header << "Prior gross"
         << "Current gross"
         << "Prior employer CPF"
         << "Current employer CPF"
         << "Prior employer cost"
         << "Current employer cost";
  for (BridgeLine line : kPayLines) header << BridgeLineCaption(line);
  header << "Reasons"
         << "Review"
         << "Dates and payments";
  add(header);
  // Empty items that pad the identity columns, so that a record's first figure lands in the Gross
  // pay column.
  const auto blank = [](int n) { return QStringList(n, QString()); };

  // Leavers are negated so that "from paid" + "joiners" + "leavers" = "to paid" in the column; the
  // two "between" counts sit outside that sum.
  const std::pair<const char*, int> people[] = {
      {"from paid", r.people.opening},          {"joiners", r.people.joiners},
      {"leavers", -r.people.leavers},           {"to paid", r.people.closing},
      {"hired between", r.people.hiredBetween}, {"terminated between", r.people.terminatedBetween}};
  for (const auto& [line, count] : people)
    add(QStringList{"people", QLatin1String(line)} + blank(4) + QStringList{QString::number(count)});

  // The three bridges fill Gross pay, Employer CPF and Total employer cost, in that order.
  const Bridge* bridges[] = {&r.gross, &r.employerCpf, &r.cost};
  // value picks one figure from a Bridge, so one call writes the same line of all three bridges.
  const auto bridgeLine = [&](const QString& line, auto value) {
    QStringList items = QStringList{"bridge", line} + blank(4);
    for (const Bridge* bridge : bridges) items << CsvAmountText(value(*bridge));
    add(items);
  };
  bridgeLine(QStringLiteral("from total"), [](const Bridge& b) { return b.opening; });
  for (int i = 0; i < kBridgeLines; ++i) {
    const BridgeLine line = static_cast<BridgeLine>(i);
    // Reconcile adds to transfer lines only in cost-centre bridges, so on the company's bridges
    // they are always zero and are not written.
    if (line == BridgeLine::TransfersIn || line == BridgeLine::TransfersOut) continue;
    bridgeLine(BridgeLineCaption(line), [line](const Bridge& b) { return b[line]; });
  }
  bridgeLine(QStringLiteral("to total"), [](const Bridge& b) { return b.closing; });

  // A centre's gross bridge only receives pay lines, Other, joiners, leavers and transfers, so the
  // employer lines are left out of its block.
  for (const CostCentreBridge& centre : r.costCentres) {
    const auto centreLine = [&](const QString& line, Currency value) {
      add(QStringList{"cost centre", line, QString(), QString(), QString(), centre.costCentre} +
          QStringList{CsvAmountText(value)});
    };
    centreLine(QStringLiteral("from total"), centre.gross.opening);
    for (BridgeLine line :
         {BridgeLine::Joiners, BridgeLine::Leavers, BridgeLine::TransfersIn, BridgeLine::TransfersOut})
      centreLine(BridgeLineCaption(line), centre.gross[line]);
    for (BridgeLine line : kPayLines) centreLine(BridgeLineCaption(line), centre.gross[line]);
    centreLine(QStringLiteral("to total"), centre.gross.closing);
  }

  for (const EmployeeMovement& e : r.employees) {
    QStringList items = {"employee", QString(), e.code, e.name, e.department, e.costCentre};
    items << CsvAmountText(e.GrossChange()) << CsvAmountText(e.currentEmployerCpf - e.priorEmployerCpf)
          << CsvAmountText(e.currentCost - e.priorCost);
    for (Currency value :
         {e.priorGross, e.currentGross, e.priorEmployerCpf, e.currentEmployerCpf, e.priorCost, e.currentCost})
      items << CsvAmountText(value);
    // Joiners' and leavers' changes sit on lines outside kPayLines, so their rows show "0" under
    // every pay line.
    for (BridgeLine line : kPayLines) items << CsvAmountText(e.grossLines[static_cast<int>(line)]);
    items << ReasonText(e.reasons) << (e.review ? QStringLiteral("review") : QString()) << e.note;
    add(items);
  }

  // Nothing reaches path before Commit; the throw below comes before it.
  files::ReplacingFile file(path, QStringLiteral("CSV file"));
  if (file.Device().write(content) != content.size())
    throw OutputError(QStringLiteral("The CSV file '%1' cannot be written: %2.")
                          .arg(QDir::toNativeSeparators(path), file.Device().errorString()));
  file.Commit();
  // The warning comes after the commit: the file is kept with "?" in place of the unmapped
  // characters.
  if (unmappable > 0)
    ShowWarning(
        QStringLiteral("%1 character(s) of the CSV file %2 are not in the Windows-1252 code page and were "
                       "written as \"?\".")
            .arg(unmappable)
            .arg(QDir::toNativeSeparators(path)));
}

}  // namespace tarno::outputs
