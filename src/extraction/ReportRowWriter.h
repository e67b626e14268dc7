// The report row writer: adds contributions to RPTRX rows keyed by employee, pay code and period
// (with the cost-centre breakdown also by cost centre and department), keeps each row's
// year-to-date figure and carries it into the later months of the same year.
//
// The run's working set: the RPTRX rows of the years a run touches are loaded once (Load), every
// contribution is applied to the working rows exactly as a keyed walk over the table in its index
// order would, and the changed rows are written back in transactions (Flush) at the end of the run
// and before an error leaves it. One keyed lookup and post per contribution and later month
// against the table was the bottleneck of the extraction; see bench/bench_extraction.cpp.
// The rows are held one employee at a time (ReportRowSpill) and written by ReportRowWriteBack.
//
// Order of calls: Load -> (SetCostCentres per summary row, AddReportAmount ...)* -> Flush.
#pragma once

#include <QHash>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "base/Currency.h"
#include "extraction/ReportAmount.h"
#include "extraction/ReportRowSpill.h"
#include "extraction/ReportRowWriteBack.h"
#include "extraction/WorkingRows.h"

namespace tarno::db {
class Connection;
class Dataset;
}  // namespace tarno::db

namespace tarno::extraction {

class ContributionPipe;
struct WriterStep;

// One COSTCTR record of the employee and period of the current summary row.
struct CostCentreShare {
  QString costCentre;  // COSTCTR.COST_CENTRE
  QString department;  // COSTCTR.DEPARTMENT
  Currency percent;    // COSTCTR.PERCENT, fixed point 4 decimals
};

// The employee's own cost centre and department (EMPLOYEE.COST_CENTRE_CODE and DEPARTMENT_CODE,
// empty where the employee has none): with the breakdown, a contribution of an employee without
// COSTCTR records for the period goes whole to this cost centre and department.
struct HomeCostCentre {
  QString costCentre;
  QString department;
};

// A report row as the writer holds it (also what tests and the benchmark read back).
struct ReportRowValues {
  QString empCode, payCode, period, costCentre, department;
  QString description, trxType, wageType;
  Currency amount;       // AMOUNT
  Currency ytdAmount;    // YTDAMOUNT
  Currency rate;         // RATE; meaningful only when hasRate
  bool hasRate = false;  // false: RATE never written (later-month rows appended with AMOUNT 0)
};

class ReportRowWriter {
 public:
  // costCentreBreakdown says whether contributions are split over cost centres; a run passes its
  // fixed choice (tests may vary it between contributions).
  explicit ReportRowWriter(std::function<bool()> costCentreBreakdown);
  ~ReportRowWriter();
  ReportRowWriter(const ReportRowWriter&) = delete;
  ReportRowWriter& operator=(const ReportRowWriter&) = delete;

  // Takes the rows of an open RPTRX dataset whose PERIOD text is >= lowPeriod and < highPeriod
  // (an empty bound is no bound) into the working set.
  void Load(db::Dataset& rptrx, const QString& lowPeriod, const QString& highPeriod);

  // The COSTCTR records of the current summary row, in COST_CENTRE order (their number is the
  // split count), and the employee's own cost centre, used when there are no records.
  void SetCostCentres(std::vector<CostCentreShare> records, HomeCostCentre home = {});

  // The entry for every figure: zero amounts are dropped, then split or written whole. A figure
  // that is no finite number is refused here, also when the figures are applied on the writer's
  // own thread.
  void AddReportAmount(const ReportAmount& contribution);
  // From here until Flush, SetCostCentres and AddReportAmount are applied on a thread of the
  // writer's own, in the order of the calls, while the caller goes on (ContributionPipe); every
  // other call waits for them first, and a failure of one is thrown by a later call.
  void ApplyOnOwnThread();
  // The parts of AddReportAmount, applied at once (for tests; not while the writer has its own
  // thread).
  void AddToReportRow(const ReportAmount& contribution);
  void SplitByCostCentre(const ReportAmount& contribution);
  void AddToCostCentreRow(const ReportAmount& contribution, const QString& costCentre,
                          const QString& department);

  // Asked by Flush before each employee's rows (see ReportRowWriteBack).
  using FlushProgress = ReportRowWriteBack::FlushProgress;
  static constexpr int kRowsPerCommit = 5000;

  // Writes every changed row to RPTRX (appended rows inserted, many to a statement, loaded rows
  // updated), employee by employee in EMPCODE order, committing every chunkRows rows; when a
  // statement fails, the rows before the failing row stay written and committed on every engine,
  // and the failing row and the rows after it stay changed (a later Flush writes them). When
  // progress answers false, the employees before stay written whole and committed, the others
  // stay changed, and StoppedError names how many were written. Returns the rows written.
  int Flush(db::Connection& connection, int chunkRows = kRowsPerCommit, const FlushProgress& progress = {});

  // Rows of the working set in the order "EMPCODE;PAYCODE;PERIOD;COSTCENTRE_CODE;DEPT_CODE".
  std::vector<ReportRowValues> Rows() const;
  qint64 RowCount() const;
  qint64 DirtyRowCount() const;
  // Employees whose rows are parked in the spill file, and the bytes it holds.
  qint64 ParkedEmployeeCount() const;
  qint64 SpillBytes() const;

 private:
  using Row = WorkingRow;
  using Group = WorkingGroup;
  // Waits for the steps handed to the writer's own thread.
  void Settle() const;
  void Apply(const WriterStep& step);
  void ApplyReportAmount(const ReportAmount& contribution);
  Group& GroupOf(const QString& empCode, const QString& payCode);
  // The year-to-date of earlier periods of the year; with a cost centre, only that cost centre's
  // and department's rows count (the others are passed over).
  static Currency EarlierPeriodsTotal(const Group& group, const QString& yearStart, const QString& period,
                                      const QString* costCentre, const QString* department);
  // FindKey on three fields (costCentre null) or five; appends a row in key order when none.
  Row& FindOrAppend(Group& group, const ReportAmount& c, const QString& period, const QString* costCentre,
                    const QString* department, bool* appended);
  void WriteRow(const ReportAmount& c, const QString* costCentre, const QString* department);
  // The periods of a year ("YYYY01" to "YYYY12" at 1 to 12; 0 unused), made once per year so that
  // the later months' rows share their period texts instead of each building its own.
  const std::array<QString, 13>& PeriodsOfYear(const QString& year);

  std::function<bool()> m_costCentreBreakdown;
  ReportRowSpill m_spill;
  std::vector<CostCentreShare> m_costCentres;
  QHash<QString, std::array<QString, 13>> m_periodsOfYear;  // key: the year's four characters
  HomeCostCentre m_home;
  qint64 m_rowCount = 0;
  std::unique_ptr<ContributionPipe> m_pipe;  // while the steps are applied on a thread of their own
};

}  // namespace tarno::extraction
