// Fuzz target: the texts that become numbers and the texts that become CSV. For any input:
// - Currency::FromString either refuses with tarno::Error or gives an amount that prints back to
//   itself; a number read by the field-value rules converts to Currency or is refused, never more;
// - CompareValues is reflexive and antisymmetric on two texts, as sorting and binary search need;
// - a CSV line joined from items reads back as those items; a guarded text is the text itself or
//   the text behind an apostrophe, and only then when it begins with a formula character;
// - Windows-1252 decoding and encoding give back every byte, and encoding writes one byte per
//   character, counting exactly the question marks that stand for other characters.
// A broken property aborts, so that libFuzzer keeps the input.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "base/Currency.h"
#include "base/Errors.h"
#include "db/FieldValues.h"
#include "outputs/CodePage.h"
#include "outputs/ExportGridToCsv.h"

namespace {

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

int Sign(int value) {
  return (value > 0) - (value < 0);
}

// Reads a line written by JoinCsvItems: commas between items, double quotes around some, doubled
// inside.
QStringList SplitCsvLine(const QString& line) {
  QStringList items;
  QString item;
  bool quoted = false;
  for (qsizetype i = 0; i < line.size(); ++i) {
    const QChar ch = line.at(i);
    if (quoted) {
      if (ch == u'"' && i + 1 < line.size() && line.at(i + 1) == u'"') {
        item += u'"';
        ++i;
      } else if (ch == u'"') {
        quoted = false;
      } else {
        item += ch;
      }
    } else if (ch == u'"') {
      quoted = true;
    } else if (ch == u',') {
      items << item;
      item.clear();
    } else {
      item += ch;
    }
  }
  items << item;
  return items;
}

void CheckCurrency(const QString& text) {
  try {
    const tarno::Currency amount = tarno::Currency::FromString(text);
    Check(tarno::Currency::FromString(amount.ToString()) == amount, "a parsed amount prints back to itself");
  } catch (const tarno::Error&) {
  }
  bool ok = false;
  const double number = tarno::db::detail::NumberOf(QVariant(text), &ok);
  if (ok) {
    try {
      const tarno::Currency amount = tarno::Currency::FromDouble(number);
      Check(std::isfinite(number), "only finite numbers become amounts");
      Check(std::fabs(amount.ToDouble() - number) <= 0.00005 + std::fabs(number) * 1e-15,
            "an amount is its number rounded to four decimals");
    } catch (const tarno::Error&) {
    }
  }
  const QVariant bound = tarno::db::detail::NumberFromText(text, &ok);
  if (ok && !bound.isNull()) Check(tarno::db::detail::IsNumberValue(bound), "a number to bind is a number");
}

void CheckComparison(const QString& text) {
  const qsizetype bar = text.indexOf(u'|');
  const QVariant a(bar < 0 ? text : text.left(bar));
  const QVariant b(bar < 0 ? QString() : text.mid(bar + 1));
  bool ok = false;
  const double number = tarno::db::detail::NumberOf(a, &ok);
  const QVariant values[] = {a, b, QVariant(), ok ? QVariant(number) : QVariant(qint64(7))};
  for (const bool numeric : {false, true}) {
    for (const QVariant& x : values) {
      Check(tarno::db::detail::CompareValues(x, x, numeric) == 0, "a value compares equal to itself");
      for (const QVariant& y : values) {
        Check(Sign(tarno::db::detail::CompareValues(x, y, numeric)) ==
                  -Sign(tarno::db::detail::CompareValues(y, x, numeric)),
              "comparison is antisymmetric");
      }
    }
  }
}

void CheckCsv(const QString& text) {
  const QStringList items = text.split(QChar(0x1e));
  Check(SplitCsvLine(tarno::outputs::JoinCsvItems(items)) == items, "a joined CSV line reads back");
  const QString guarded = tarno::outputs::GuardedCsvText(text);
  if (guarded != text) {
    Check(guarded == u'\'' + text, "a guarded text is the text behind an apostrophe");
    const QChar first = text.front();
    Check(
        first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' || first == u'\r',
        "only texts that begin with a formula character are guarded");
  } else if (!text.isEmpty()) {
    const QChar first = text.front();
    if (first == u'=' || first == u'@' || first == u'\t' || first == u'\r')
      Check(false, "a text beginning with = @ tab or carriage return is guarded");
  }
}

void CheckCodePage(const QByteArray& bytes, const QString& text) {
  Check(tarno::outputs::EncodeWindows1252(tarno::outputs::DecodeWindows1252(bytes)) == bytes,
        "decoding and encoding give back every byte");
  qint64 missing = 0;
  const QByteArray encoded = tarno::outputs::EncodeWindows1252(text, &missing);
  Check(encoded.size() == text.toUcs4().size(), "one byte per character");
  Check(missing <= encoded.count('?') - text.count(u'?'),
        "every character counted as missing is a question mark");
  Check(missing == encoded.count('?') - text.count(u'?'),
        "every question mark for a missing character is counted");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const QString text = QString::fromUtf8(bytes);
  CheckCurrency(text);
  CheckCurrency(QString::fromLatin1(bytes));
  CheckComparison(text);
  CheckCsv(text);
  CheckCodePage(bytes, text);
  return 0;
}
