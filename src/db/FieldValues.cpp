// Value rules of the dataset layer: key comparison, numbers from text, trailing blanks.
#include "db/FieldValues.h"

#include <QDate>

#include <QStringView>

namespace tarno::db::detail {

bool IsNumberValue(const QVariant& value) {
  // Bool and QString are not in this list, so a boolean or a text never counts as a number here.
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
      return true;
    default:
      return false;
  }
}

double NumberOf(const QVariant& value, bool* ok) {
  if (IsNumberValue(value)) {
    *ok = true;
    return value.toDouble();
  }
  if (value.typeId() == QMetaType::QString) {
    // Reads the stored string by reference, with no copy. " 12.5 " gives 12.5 with ok true.
    const QString& text = *static_cast<const QString*>(value.constData());
    return QStringView(text).trimmed().toDouble(ok);
  }
  // A null value of a non-text type fails with 0. A null text has already taken the text branch
  // and fails there.
  if (value.isNull()) {
    *ok = false;
    return 0;
  }
  // Any other type is parsed from its text form.
  return value.toString().trimmed().toDouble(ok);
}

QString WithoutTrailingBlanks(const QString& text) {
  qsizetype end = text.size();
  while (end > 0 && text.at(end - 1) == QLatin1Char(' ')) --end;
  return end == text.size() ? text : text.left(end);
}

void TrimTextValue(QVariant& value) {
  if (value.typeId() != QMetaType::QString) return;
  const QString& text = *static_cast<const QString*>(value.constData());
  // Tests the last character first so that a text without trailing blanks is not reassigned.
  if (!text.isEmpty() && text.back() == QLatin1Char(' ')) value = WithoutTrailingBlanks(text);
}

namespace {

QStringView TextView(const QVariant& value, QString& holder) {
  if (value.typeId() == QMetaType::QString) {
    const QString& text = *static_cast<const QString*>(value.constData());
    QStringView view(text);
    while (!view.isEmpty() && view.back() == QLatin1Char(' ')) view.chop(1);
    return view;
  }
  // Null reads as an empty view, so it compares equal to "".
  if (value.isNull()) return QStringView();
  // holder owns the converted text that the returned view points into, so it must outlive the
  // view. Doubles use 15 significant digits, as TextOfValue does.
  holder = IsNumberValue(value) && value.typeId() == QMetaType::Double
               ? QString::number(value.toDouble(), 'g', 15)
               : value.toString();
  QStringView view(holder);
  while (!view.isEmpty() && view.back() == QLatin1Char(' ')) view.chop(1);
  return view;
}

}  // namespace

namespace {

// In a numeric column: 0 == null or blank, 1 == a number (also a text that reads as one),
// 2 == any other text. Ranks first, so that the order stays total whatever the column holds.
int NumericRank(const QVariant& value, double* number) {
  if (value.isNull()) return 0;
  bool ok = false;
  *number = NumberOf(value, &ok);
  if (ok) return 1;
  // A text of only whitespace ranks with null (0). Any other non-number ranks 2.
  return value.toString().trimmed().isEmpty() ? 0 : 2;
}

}  // namespace

int CompareValues(const QVariant& a, const QVariant& b, bool numericColumn) {
  if (numericColumn) {
    double x = 0;
    double y = 0;
    const int aRank = NumericRank(a, &x);
    const int bRank = NumericRank(b, &y);
    // Example in a numeric column: null against 5 gives -1, "2024" against 2024 gives 0, "x"
    // against 3 gives 1.
    if (aRank != bRank) return aRank < bRank ? -1 : 1;
    // Both values blank or null: they are equal.
    if (aRank == 0) return 0;
    if (aRank == 1) return x < y ? -1 : (x > y ? 1 : 0);
  }
  // Texts in any column, and two rank-2 texts in a numeric column, compare as text, code unit by
  // code unit, with trailing blanks ignored. The result is reduced to -1, 0 or 1.
  QString aHolder;
  QString bHolder;
  const int result = TextView(a, aHolder).compare(TextView(b, bHolder));
  return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

QVariant NumberFromText(const QString& text, bool* ok) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) {
    *ok = true;
    return QVariant();
  }
  // The integer read is tried first: "12" gives qlonglong 12, while "12.5" fails it and becomes a
  // double. "abc" gives ok false and null.
  const qlonglong whole = trimmed.toLongLong(ok);
  if (*ok) return whole;
  const double number = trimmed.toDouble(ok);
  if (*ok) return number;
  return QVariant();
}

QVariant ExactDecimal(const QString& text) {
  // Counts significant digits. Zeros in the whole part after the first non-zero digit count at
  // once. Fraction zeros count only once a later non-zero digit follows. "1200.50" counts 5 and
  // "0.0100" counts 1.
  int digits = 0;         // significant digits
  int pendingZeros = 0;   // zeros not known yet to be significant
  bool leading = true;    // before the first non-zero digit
  bool fraction = false;  // after the point
  bool fractionNonZero = false;
  for (const QChar c : text) {
    if (c == QLatin1Char('.')) {
      fraction = true;
    } else if (c.isDigit()) {
      if (c != QLatin1Char('0')) {
        if (fraction) fractionNonZero = true;
        digits += pendingZeros + 1;
        pendingZeros = 0;
        leading = false;
      } else if (!leading) {
        if (fraction)
          ++pendingZeros;  // trailing zeros of a fraction do not count
        else
          ++digits;
      }
    }
  }
  bool ok = false;
  if (digits <= 15) {
    const double number = text.toDouble(&ok);
    if (ok) return number;
  }
  if (!fractionNonZero) {
    // With no '.', indexOf gives -1 and left returns the whole text. "1234567890123456.00" has 16
    // digits and gives the integer 1234567890123456.
    const qlonglong whole = text.left(text.indexOf(QLatin1Char('.'))).toLongLong(&ok);
    if (ok) return whole;
  }
  // Reached for example by 20 whole digits, which overflow toLongLong.
  return text;
}

QString TextOfValue(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::UnknownType:
      return QString();
    case QMetaType::QString:
      return WithoutTrailingBlanks(*static_cast<const QString*>(value.constData()));
    case QMetaType::Double:
    case QMetaType::Float:
      // Float is formatted with 15 digits as well, the same as Double.
      return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::QDate:
      return value.toDate().toString(Qt::ISODate);
    default:
      // Every other type uses its toString with trailing blanks dropped. A null value gives an
      // empty text.
      return value.isNull() ? QString() : WithoutTrailingBlanks(value.toString());
  }
}

}  // namespace tarno::db::detail
