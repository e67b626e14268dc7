// Rows of AdsQueryAW for the grid, and the edit / post cycle of PAYCODE2.
#include "mapping/AllowanceGridModel.h"

#include "base/Errors.h"
#include "context/UserInterface.h"
#include "db/Connection.h"
#include "db/TableLock.h"
#include "mapping/PayCode2Choices.h"

namespace tarno::mapping {

namespace {

// Read in Reload and written by setData through SetFieldString, so the grid and the query always
// agree on which column is edited.
const QString kPayCode2Field = QStringLiteral("PAYCODE2");
// Only used to take the table lock before a post; the query itself names its table in its own
// statement.
const QString kAllowanceTable = QStringLiteral("ALLOWNCE");

// Titles say what a column holds; the tooltip names the stored column, as the host knows it.
struct ColumnInfo {
  const char* field;
  const char* title;
  const char* tooltip;
  int widthInCharacters;
};
// The order must match the Column enum (kAllowCode 0, kDescription 1, kPayCode2 2): data switches
// on the enum, while headerData and WidthInCharacters index this array by column number.
constexpr ColumnInfo kColumns[] = {
    {"ALLOW_CODE", "Allowance code", "ALLOW_CODE: the allowance or deduction code", 12},
    {"DESC", "Description", "DESC: the code's description", 35},
    {"PAYCODE2", "Report group",
     "PAYCODE2: the group the code's amounts are reported under (OT, INCENTIVE, ALLOWANCE, DEDUCTION, "
     "BASIC, BONUS or NA)",
     15}};

}  // namespace

AllowanceGridModel::AllowanceGridModel(db::Query& query, QObject* parent)
    : QAbstractTableModel(parent), m_query(query) {}

// The model reset also drops the pending row index, so after a reload HasPendingEdit reports
// nothing pending.
void AllowanceGridModel::Reload() {
  beginResetModel();
  m_rows.clear();
  m_pendingRow = -1;
  if (m_query.IsOpen()) {
    for (m_query.First(); !m_query.Eof(); m_query.Next()) {
      m_rows.push_back({m_query.FieldAsString(QStringLiteral("ALLOW_CODE")),
                        m_query.FieldAsString(QStringLiteral("DESC")),
                        m_query.FieldAsString(kPayCode2Field)});
    }
    // The walk ends at Eof; rewinding leaves the query's current record on the first row.
    m_query.First();
  }
  endResetModel();
}

int AllowanceGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int AllowanceGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(std::size(kColumns));
}

// No range check: column must be 0, 1 or 2.
int AllowanceGridModel::WidthInCharacters(int column) {
  return kColumns[column].widthInCharacters;
}

QVariant AllowanceGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const Row& row = m_rows[static_cast<std::size_t>(index.row())];
  if (role == Qt::DisplayRole) {
    switch (index.column()) {
      case kAllowCode:
        return row.allowCode;
      case kDescription:
        return row.description;
      case kPayCode2:
        // The display form goes through DisplayedPayCode2, while EditRole below hands the editor
        // the stored value.
        return DisplayedPayCode2(row.payCode2);
    }
  }
  if (role == Qt::EditRole && index.column() == kPayCode2) return row.payCode2;
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
  return {};
}

QVariant AllowanceGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
  if (role == Qt::DisplayRole) return QString::fromLatin1(kColumns[section].title);
  if (role == Qt::ToolTipRole) return QString::fromLatin1(kColumns[section].tooltip);
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
  return {};
}

Qt::ItemFlags AllowanceGridModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractTableModel::flags(index);
  if (index.isValid() && index.column() == kPayCode2) flags |= Qt::ItemIsEditable;
  return flags;
}

bool AllowanceGridModel::HasPendingEdit() const {
  // Both must hold: a row index and a query still in the edit state.
  return m_pendingRow >= 0 && m_query.IsOpen() && m_query.State() == db::DatasetState::Edit;
}

// Positions by counting from the first record, so row 3 is First plus three Next calls. This
// relies on the query's order matching m_rows, which Reload read in that same order.
void AllowanceGridModel::MoveQueryTo(int row) {
  m_query.First();
  for (int i = 0; i < row && !m_query.Eof(); ++i) m_query.Next();
}

bool AllowanceGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid() || index.column() != kPayCode2 || index.row() >= rowCount())
    return false;
  const QString stored = value.toString();
  Row& row = m_rows[static_cast<std::size_t>(index.row())];
  try {
    // Editing row 5 while row 2 is pending posts row 2 first. If that post throws, the error is
    // shown, false is returned, and row 2 stays pending.
    if (HasPendingEdit() && m_pendingRow != index.row()) PostPendingEdit();
    if (!HasPendingEdit()) {
      // This check runs only when no edit is open. A value typed back on the already pending row
      // is still written.
      if (stored == row.payCode2) return true;  // nothing changes, nothing to post
      MoveQueryTo(index.row());
      m_query.Edit();
      m_pendingRow = index.row();
    }
    // Further changes to the pending row only overwrite the field; the record stays in edit.
    m_query.SetFieldString(kPayCode2Field, stored);
  } catch (const Error& e) {
    CurrentUserInterface().ShowError(e.Text());
    return false;
  }
  // The cached row changes only after the query accepted the value.
  row.payCode2 = stored;
  emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
  return true;
}

void AllowanceGridModel::PostPendingEdit() {
  if (!HasPendingEdit()) return;
  // A live statement writes behind the table's back: it respects the table locks as an open table
  // does, so a table that another connection holds for exclusive use refuses the write.
  db::TableLock lock;
  lock.Acquire(m_query.connection(), kAllowanceTable, false);
  m_query.Post();
  // Cleared only after Post returns; if Post throws, the row stays pending for a later retry.
  m_pendingRow = -1;
}

}  // namespace tarno::mapping
