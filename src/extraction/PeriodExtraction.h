// BuildPeriodHistory: turns the payroll history of one period into RPTRX rows. For every summary
// row of P_HTRX (one per employee of the operator and pay run) it adds the summary figures and runs
// the detail sources, all through the row writer. The amounts are those of each run; the new
// salary and the head count describe the employee, not a run, and are added once per employee
// and period (at the first summary row, and at the first one that qualifies for a head count).
//
// The summary statement runs as composed on AdsQueryRwHTRX. The detail statements are composed on
// their own queries as well, but read once per period by period-wide variants (opened the first
// time a summary row needs them, in the same order) instead of once per employee and run. The
// period-wide statements and the period's COSTCTR records are ordered by EMPCODE like the summary
// and read alongside its loop, one employee at a time. Where the database lets several statements
// be read forward at once (SQLite), all of them and the summary are read forward, so that the
// period's working set is one employee's rows rather than the company's.
//
// Order of calls per run: construct (loads the run's RPTRX working set) -> BuildPeriodHistory per
// period -> Flush (also when an error ends the run).
#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <array>
#include <memory>

#include "db/Query.h"
#include "db/Table.h"
#include "extraction/DetailRows.h"
#include "extraction/DetailSources.h"
#include "extraction/ExtractionChoices.h"
#include "extraction/HistoryStatements.h"
#include "extraction/ReportRowWriter.h"

namespace tarno::extraction {

// The dialog's data components the extraction works with.
struct ExtractionComponents {
  db::Table& reportTable;      // AdsTableP_htrx, open on RPTRX in the breakdown's order
  db::Query& summary;          // AdsQueryRwHTRX
  db::Table& costCentres;      // AdsTablectr, "EMPCODE;PERIOD;COST_CENTRE"
  db::Table& allowances;       // AdsTableAllw, open
  db::Table& shiftParameters;  // AdsTableSFPara, open
  db::Query& noPayDays;        // AdsQueryNPL
  db::Query& noPayHours;       // AdsQueryNH
  db::Query& absence;          // AdsQueryABS
  db::Query& restDay;          // AdsQueryRD
  db::Query& overtime;         // AdsQueryOTHTRX
  db::Query& shift;            // AdsQuerySFHTRX
  db::Query& cpfWage;          // AdsQueryYTDEMPL
  db::Query& allowanceRows;    // AdsQueryp_Dtrxaw
};

// Values of the host's context block the extraction reads.
struct ExtractionContext {
  QString userId;
  QString historyCondition1;
  QString historyCondition2;
  int payYear = 0;
};

class PeriodExtraction {
 public:
  // Loads the RPTRX rows of the years firstYear..lastYear from the open report table (all rows
  // when either is 0).
  PeriodExtraction(ExtractionComponents components, ExtractionContext context, ExtractionChoices choices,
                   int firstYear, int lastYear);
  ~PeriodExtraction();

  // Returns false when the operator's stop request ended the period part-way.
  bool BuildPeriodHistory(const QString& period);
  // Writes the working set's changed rows to RPTRX; returns the rows written. progress is asked
  // between employees and may end the write (see ReportRowWriter::Flush).
  int Flush(const ReportRowWriter::FlushProgress& progress = {});
  // Summary rows (employee runs of the history) found by the periods built so far.
  int HistoryRowsFound() const { return m_historyRows; }

  ReportRowWriter& Writer() { return m_writer; }
  db::Query& DetailQuery(DetailKind kind);

 private:
  void ComposeStatements();
  void OpenCostCentres(const QString& period);
  // The COSTCTR records of the summary's current employee, by cost-centre code.
  const std::vector<CostCentreShare>& CostCentresOf(const QString& empCode);
  // Lets go of the period's statements (also when an error ends the period), the summary too when
  // it was read forward.
  void EndPeriodReading();
  void LoadHomeCostCentres();
  HomeCostCentre HomeOf(const QString& empCode);
  void LoadDetails(const QString& period);
  void AddSummaryFigures(const QString& empCode, const QString& period);

  ExtractionComponents m_c;
  ExtractionContext m_context;
  const ExtractionChoices m_choices;  // fixed for the whole run
  ReportRowWriter m_writer;
  DetailSources m_sources;
  // The summary's employees of the current period, in its order.
  EmployeeOrder m_employees;
  // Period-wide detail statements, one per kind, and their rows of the current employee.
  std::array<std::unique_ptr<db::Query>, 8> m_periodQueries;
  std::array<PeriodDetailRows, 8> m_periodRows;
  // The period's COSTCTR records, and those of the current employee.
  std::unique_ptr<db::Query> m_costCentreQuery;
  int m_costCentreEmpCodeField = -1;
  int m_costCentresPosition = -1;
  std::vector<CostCentreShare> m_costCentresOfEmployee;
  bool m_summaryForward = false;  // the summary of the current period is read forward
  // EMPLOYEE's own cost centre and department of the operator's employees, by EMP_NO; read once
  // per run, the first time the breakdown meets an employee without COSTCTR records.
  QHash<QString, HomeCostCentre> m_homeCostCentres;
  bool m_homeCostCentresLoaded = false;
  // Employees of the current period whose new salary, and whose head count, have been added: only
  // the current employee's (m_setsPosition) when the summary gives each employee's runs together.
  QSet<QString> m_salaryAdded;
  QSet<QString> m_headCounted;
  int m_setsPosition = -1;
  int m_historyRows = 0;
};

}  // namespace tarno::extraction
