// The period extraction driver.
#include "extraction/PeriodExtraction.h"

#include <algorithm>

#include "base/Errors.h"
#include "base/WorkerThreads.h"
#include "context/UserInterface.h"
#include "db/Connection.h"
#include "db/FieldValues.h"
#include "extraction/CycleSelection.h"
#include "extraction/NumericAudit.h"

namespace tarno::extraction {
namespace {

std::size_t Slot(DetailKind kind) {
  return static_cast<std::size_t>(kind);
}

QString SourceName(DetailKind kind) {
  return QStringLiteral("the period's %1 statement").arg(DetailTableName(kind));
}

// Several statements read forward at once on one connection (SQLite steps each on its own,
// PostgreSQL reads each through a server cursor); elsewhere the period's statements are held whole.
bool ReadsSeveralForward(const db::Connection& connection) {
  return connection.Engine().ReadsSeveralForward();
}

// The summary figures 1 to 14, in the order they are added; all with rate 0. The new salary is
// the employee's salary, not an amount of the run: it is added once per employee and period.
struct SummaryFigure {
  const char* field;
  const char* payCode;
  const char* description;
  const char* wageType;
  const char* trxType;
  bool oncePerEmployee = false;  // true: only at the employee's first summary row of the period
};
constexpr SummaryFigure kSummaryFigures[] = {
    {"NEW_SALARY", "BASESAL", "9101-NEW SALARY", "O", "P", true},
    {"BANKAMT", "BANKAMT", "9102-GIRO PAYMENT ", "O", "P"},
    {"CHEQAMT", "CHEQAMT", "9103-CHEQUE PAYMENT", "O", "P"},
    {"CASHAMT", "CASHAMT", "9104-CASH PAYMENT", "O", "P"},
    {"BASIC", "BASIC", "1000-BASIC", "O", "P"},
    {"GROSS_WAGE", "GROSSAL", "5000-GROSS WAGE", "N", "Z"},
    {"CPFEMPEE", "CPFEE", "6001-CPF EMPLOYEE", "N", "E"},
    {"NETT_WAGE", "NETTSAL", "6002-NETT WAGE", "N", "Z"},
    {"CPF_WAGE", "CPFWAGE", "8014-CPF WAGE", "N", "Z"},
    {"CPFEMPER", "CPFER", "8003-CPF EMPLOYER", "N", "E"},
    {"VOLCPFEE", "VOLCPFEE", "8004-VOLUNTARY CPF EMPLOYEE", "N", "Z"},
    {"VOLCPFER", "VOLCPFER", "8005-VOLUNTARY CPF EMPLOYER", "N", "Z"},
    {"SDF", "SDF", "8006-SDF", "N", "S"},
    {"FWL", "FWL", "8007-FWL", "N", "D"},
};

}  // namespace

PeriodExtraction::PeriodExtraction(ExtractionComponents components, ExtractionContext context,
                                   ExtractionChoices choices, int firstYear, int lastYear)
    : m_c(components),
      m_context(std::move(context)),
      m_choices(choices),
      m_writer([breakdown = choices.costCentreBreakdown] { return breakdown; }),
      m_sources(m_writer, components.allowances, components.shiftParameters, m_context.payYear) {
  for (DetailKind kind : kComposeOrder) {
    auto query = std::make_unique<db::Query>(m_c.summary.connection());
    query->SetSQL(PeriodDetailStatementLines(kind));
    query->SetForwardOnly(ReadsSeveralForward(m_c.summary.connection()));
    query->SetReadAlongside(true);
    m_periodQueries[Slot(kind)] = std::move(query);
  }
  // The period's cost-centre shares by employee; within one employee in stored order, which the
  // shares are sorted from by code as the table's index orders them.
  m_costCentreQuery = std::make_unique<db::Query>(m_c.summary.connection());
  m_costCentreQuery->SetForwardOnly(ReadsSeveralForward(m_c.summary.connection()));
  m_costCentreQuery->SetReadAlongside(true);
  m_costCentreQuery->SetSQL(
      {QStringLiteral("SELECT EMPCODE,COST_CENTRE,DEPARTMENT,PERCENT FROM COSTCTR WHERE PERIOD=:PERIOD"),
       QStringLiteral("ORDER BY EMPCODE, %1").arg(m_c.summary.connection().Engine().RowIdentityColumn())});
  // The report rows are read forward only, employee by employee, so that neither the table nor the
  // statement holds them: the writer keeps one employee's rows at a time.
  db::Query rows(m_c.summary.connection());
  rows.SetForwardOnly(true);
  const bool years = firstYear > 0 && lastYear > 0;
  const QString low = years ? QString::number(firstYear) : QString();
  const QString high = years ? QString::number(lastYear + 1) : QString();
  rows.SetSQL({QStringLiteral("SELECT EMPCODE,PAYCODE,PERIOD,COSTCENTRE_CODE,DEPT_CODE,DESCRIPTION,TRX_TYPE,"
                              "WAGE_TYPE,AMOUNT,YTDAMOUNT,RATE FROM RPTRX"),
               years ? QStringLiteral("WHERE PERIOD >= :LOW AND PERIOD < :HIGH") : QString(),
               // Stored order within an employee, where the row identity keeps it (an identity that
               // moves on update does not), else as the table gives it.
               m_c.summary.connection().Engine().IdentityMovesOnUpdate()
                   ? QStringLiteral("ORDER BY EMPCODE")
                   : QStringLiteral("ORDER BY EMPCODE, %1")
                         .arg(m_c.summary.connection().Engine().RowIdentityColumn())});
  if (years) {
    rows.SetParam(QStringLiteral("LOW"), low);
    rows.SetParam(QStringLiteral("HIGH"), high);
  }
  rows.Open();
  m_writer.Load(rows, low, high);
  rows.Close();
  // With two threads the contributions are applied to the working rows beside the reading of the
  // next records.
  if (WorkerThreads() >= 2) m_writer.ApplyOnOwnThread();
}

PeriodExtraction::~PeriodExtraction() = default;

db::Query& PeriodExtraction::DetailQuery(DetailKind kind) {
  switch (kind) {
    case DetailKind::NoPayDays:
      return m_c.noPayDays;
    case DetailKind::NoPayHours:
      return m_c.noPayHours;
    case DetailKind::Absence:
      return m_c.absence;
    case DetailKind::RestDay:
      return m_c.restDay;
    case DetailKind::Overtime:
      return m_c.overtime;
    case DetailKind::Shift:
      return m_c.shift;
    case DetailKind::CpfWage:
      return m_c.cpfWage;
    case DetailKind::Allowances:
      return m_c.allowanceRows;
  }
  return m_c.allowanceRows;
}

void PeriodExtraction::ComposeStatements() {
  for (DetailKind kind : kComposeOrder) {
    db::Query& query = DetailQuery(kind);
    query.Close();
    query.SetIndexFieldNames(QString());
    query.SetSQL(DetailStatementLines(kind));
  }
}

void PeriodExtraction::OpenCostCentres(const QString& period) {
  // One pass over the period's COSTCTR records alongside the summary loop, instead of a range and
  // a count per summary row.
  db::Query& query = *m_costCentreQuery;
  query.Close();
  query.SetParam(QStringLiteral("PERIOD"), period);
  query.Open();
  query.First();
  m_costCentreEmpCodeField = query.FieldIndexOf(QStringLiteral("EMPCODE"));
  m_costCentresPosition = -1;
  m_costCentresOfEmployee.clear();
}

const std::vector<CostCentreShare>& PeriodExtraction::CostCentresOf(const QString& empCode) {
  const int position = m_employees.PositionOf(empCode);
  if (position == m_costCentresPosition) return m_costCentresOfEmployee;
  m_costCentresOfEmployee.clear();
  db::Query& query = *m_costCentreQuery;
  const int costCentre = query.FieldIndexOf(QStringLiteral("COST_CENTRE"));
  const int department = query.FieldIndexOf(QStringLiteral("DEPARTMENT"));
  const int percent = query.FieldIndexOf(QStringLiteral("PERCENT"));
  std::vector<std::pair<QVariant, CostCentreShare>> records;
  ReadEmployeeRecords(query, m_costCentreEmpCodeField, m_employees, m_costCentresPosition, position,
                      QStringLiteral("the period's COSTCTR records"), [&] {
                        CostCentreShare share{query.FieldAsStringAt(costCentre),
                                              query.FieldAsStringAt(department),
                                              Currency::FromDouble(query.FieldAsFloatAt(percent))};
                        records.emplace_back(query.FieldValueAt(costCentre), std::move(share));
                      });
  m_costCentresPosition = position;
  // By cost-centre code as the table's index "EMPCODE;PERIOD;COST_CENTRE" compares texts; equal
  // codes stay in stored order.
  std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
    return db::detail::CompareValues(a.first, b.first, false) < 0;
  });
  m_costCentresOfEmployee.reserve(records.size());
  for (auto& record : records) m_costCentresOfEmployee.push_back(std::move(record.second));
  return m_costCentresOfEmployee;
}

void PeriodExtraction::EndPeriodReading() {
  for (DetailKind kind : kOpenOrder) {
    m_periodRows[Slot(kind)].Finish();
    m_periodQueries[Slot(kind)]->Close();
  }
  m_costCentreQuery->Close();
  m_costCentresOfEmployee.clear();
  m_costCentresPosition = -1;
  if (m_summaryForward) {
    // A forward statement stopped part-way would stay live; the dialog's query is left as it was
    // given, for its other uses.
    m_c.summary.Close();
    m_c.summary.SetForwardOnly(false);
    m_c.summary.SetReadAlongside(false);
    m_summaryForward = false;
  }
}

void PeriodExtraction::LoadHomeCostCentres() {
  db::Query query(m_c.summary.connection());
  query.SetSQL({QStringLiteral("SELECT EMPLOYEE.EMP_NO,EMPLOYEE.COST_CENTRE_CODE,EMPLOYEE.DEPARTMENT_CODE"),
                QStringLiteral("FROM EMPLOYEE,EMPSERV WHERE EMPLOYEE.EMP_NO=EMPSERV.EMP_NO AND "
                               "EMPSERV.USERID=:USERID")});
  query.SetParam(QStringLiteral("USERID"), m_context.userId);
  query.Open();
  for (query.First(); !query.Eof(); query.Next()) {
    m_homeCostCentres.insert(query.FieldAsString(QStringLiteral("EMP_NO")),
                             HomeCostCentre{query.FieldAsString(QStringLiteral("COST_CENTRE_CODE")),
                                            query.FieldAsString(QStringLiteral("DEPARTMENT_CODE"))});
  }
  query.Close();
  m_homeCostCentresLoaded = true;
}

HomeCostCentre PeriodExtraction::HomeOf(const QString& empCode) {
  if (!m_homeCostCentresLoaded) LoadHomeCostCentres();
  return m_homeCostCentres.value(empCode);
}

void PeriodExtraction::LoadDetails(const QString& period) {
  for (DetailKind kind : kOpenOrder) {
    db::Query& query = *m_periodQueries[Slot(kind)];
    query.Close();
    query.SetParam(QStringLiteral("PERIOD"), period);
    query.Open();
    m_periodRows[Slot(kind)].Start(query, SourceName(kind), m_employees);
  }
}

void PeriodExtraction::AddSummaryFigures(const QString& empCode, const QString& period) {
  db::Query& s = m_c.summary;
  ReportAmount c;
  c.empCode = empCode;
  c.period = period;
  // With each employee's runs one after another in the summary (its ORDER BY), the sets below need
  // only the current employee: they are let go at the next one, so they do not grow with the company.
  if (m_employees.Contiguous()) {
    const int position = m_employees.PositionOf(empCode);
    if (position != m_setsPosition) {
      m_salaryAdded.clear();
      m_headCounted.clear();
      m_setsPosition = position;
    }
  }
  // A mid-month and an end-month run would otherwise count the same salary twice.
  const bool firstRowOfEmployee = !m_salaryAdded.contains(empCode);
  m_salaryAdded.insert(empCode);
  for (const SummaryFigure& f : kSummaryFigures) {
    if (f.oncePerEmployee && !firstRowOfEmployee) continue;
    c.payCode = QLatin1String(f.payCode);
    c.description = QLatin1String(f.description);
    c.wageType = QLatin1String(f.wageType);
    c.trxType = QLatin1String(f.trxType);
    c.amount = s.FieldAsFloat(QLatin1String(f.field));
    m_writer.AddReportAmount(c);
  }
  const double gross = s.FieldAsFloat(QStringLiteral("GROSS_WAGE"));
  const double nett = s.FieldAsFloat(QStringLiteral("NETT_WAGE"));
  const double fwl = s.FieldAsFloat(QStringLiteral("FWL"));
  const double sdf = s.FieldAsFloat(QStringLiteral("SDF"));
  // The head count counts people: one per employee and period, at the first run that qualifies.
  if (m_choices.showHeadCount && (gross != 0 || nett != 0 || fwl != 0 || sdf != 0) &&
      !m_headCounted.contains(empCode)) {
    m_headCounted.insert(empCode);
    c.payCode = QStringLiteral("HCOUNT");
    c.description = QStringLiteral("9990-HeadCount");
    c.wageType = QStringLiteral("O");
    c.trxType = QStringLiteral("P");
    c.amount = 1;
    m_writer.AddReportAmount(c);
  }
  if (gross != 0 || nett != 0) {
    c.payCode = QStringLiteral("PAYDAY");
    c.description = QStringLiteral("9991-WORKING DAY");
    c.wageType = QStringLiteral("N");
    c.trxType = QStringLiteral("D");
    c.amount = s.FieldAsFloat(QStringLiteral("PAYDAY"));
    m_writer.AddReportAmount(c);
  }
}

bool PeriodExtraction::BuildPeriodHistory(const QString& period) {
  const QString cycles =
      BuildCycleSelection(m_choices.cycleIndex, m_choices.includedSpecial, m_choices.includedBonus);

  // A text or an infinity in a summed column would be taken as a figure by the SQL sums.
  CheckNumericColumns(m_c.summary.connection(), period);

  // The table stays opened per period as before (its lock and checks); its records are read by
  // the period's COSTCTR statement.
  m_c.costCentres.Close();
  m_c.costCentres.Open();
  struct EndReading {
    PeriodExtraction& extraction;
    ~EndReading() { extraction.EndPeriodReading(); }
  } endReading{*this};
  OpenCostCentres(period);
  m_salaryAdded.clear();
  m_headCounted.clear();
  m_setsPosition = -1;

  ComposeStatements();

  db::Query& summary = m_c.summary;
  summary.Close();
  summary.SetSQL(SummaryStatementLines(m_context.historyCondition1, m_context.historyCondition2));
  summary.SetParam(QStringLiteral("PERIOD"), period);
  summary.SetParam(QStringLiteral("USERID"), m_context.userId);
  for (int i = 0; i < 4; ++i) summary.SetParam(QStringLiteral("CYCLE%1").arg(i + 1), cycles.mid(i, 1));
  // Where several statements can be read forward at once, the summary is read forward too, so that
  // no statement of the period holds the company's rows: a first pass gives the progress window's
  // maximum and the order of employees by which the period's other statements are read, and the
  // loop runs the statement again. Elsewhere its rows are held and the loop goes back to the first.
  const bool forward =
      ReadsSeveralForward(summary.connection()) && summary.IndexFieldNames().trimmed().isEmpty();
  summary.SetForwardOnly(forward);
  summary.SetReadAlongside(forward);
  m_summaryForward = forward;
  summary.Open();
  int total = 0;
  m_employees.Clear();
  const int empCodeField = summary.FieldIndexOf(QStringLiteral("EMPCODE"));
  for (; !summary.Eof(); summary.Next()) {
    m_employees.Add(summary.FieldAsStringAt(empCodeField));
    ++total;
  }
  if (forward) {
    summary.Close();
    summary.Open();
  } else {
    summary.First();
  }
  m_sources.SetProgress(total, period);

  bool detailsLoaded = false;
  // A stop request ends the period also when a detail loop of the previous employee took it.
  while (!summary.Eof() && !m_sources.StopSeen() && StepProgress()) {
    ++m_historyRows;
    const QString empCode = summary.FieldAsString(QStringLiteral("EMPCODE"));
    ShowProgress(total,
                 QStringLiteral("Processing Period: ") + period + QStringLiteral(" Employee# ") + empCode);
    std::vector<CostCentreShare> records = CostCentresOf(empCode);
    // The employee's own cost centre is needed only by the breakdown, and only without records.
    HomeCostCentre home;
    if (records.empty() && m_choices.costCentreBreakdown) home = HomeOf(empCode);
    m_writer.SetCostCentres(std::move(records), std::move(home));
    const QString cycle = summary.FieldAsString(QStringLiteral("CYCLE"));
    AddSummaryFigures(empCode, summary.FieldAsString(QStringLiteral("PERIOD")));

    // The detail rows are read when the first summary row needs them, in the order in which the
    // per-employee statements are opened, so a failing statement fails at the same point.
    if (!detailsLoaded) {
      LoadDetails(period);
      detailsLoaded = true;
    }
    const auto rows = [&](DetailKind kind) -> const DetailRows& {
      return m_periodRows[Slot(kind)].Of(empCode, cycle);
    };
    m_sources.AddGroupedAmounts(rows(DetailKind::NoPayDays), QStringLiteral("5003"),
                                QStringLiteral("NPL_DAY_TYPE"));
    m_sources.AddGroupedAmounts(rows(DetailKind::NoPayHours), QStringLiteral("5004"),
                                QStringLiteral("NPL_HOUR_TYPE"));
    m_sources.AddGroupedAmounts(rows(DetailKind::Absence), QStringLiteral("5005"),
                                QStringLiteral("ABSENT_TYPE"));
    m_sources.AddRestDayAmounts(rows(DetailKind::RestDay));
    m_sources.AddAllowanceRows(rows(DetailKind::Allowances));
    m_sources.AddOvertimeRows(rows(DetailKind::Overtime));
    m_sources.AddShiftRows(rows(DetailKind::Shift));
    m_sources.AddCpfWageRows(rows(DetailKind::CpfWage));
    m_sources.AddGroupedCounts(rows(DetailKind::NoPayDays), QStringLiteral("9001"),
                               QStringLiteral("NPL_DAY_TYPE"));
    m_sources.AddGroupedCounts(rows(DetailKind::NoPayHours), QStringLiteral("9002"),
                               QStringLiteral("NPL_HOUR_TYPE"));
    m_sources.AddGroupedCounts(rows(DetailKind::Absence), QStringLiteral("9003"),
                               QStringLiteral("ABSENT_TYPE"));
    m_sources.AddRestDayCounts(rows(DetailKind::RestDay));
    summary.Next();
  }
  // Rows left over, or a detail loop that took the request, mean the operator's stop request
  // ended the loop.
  return summary.Eof() && !m_sources.StopSeen();
}

int PeriodExtraction::Flush(const ReportRowWriter::FlushProgress& progress) {
  return m_writer.Flush(m_c.summary.connection(), ReportRowWriter::kRowsPerCommit, progress);
}

}  // namespace tarno::extraction
