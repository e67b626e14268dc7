// A small SQL tokenizer: words, quoted identifiers, parameters and punctuation; strings and
// comments are skipped so that names inside them do not count.
#include "db/SqlNames.h"

#include <QSet>
#include <vector>

#include "db/Connection.h"

namespace tarno::db::detail {

namespace {

enum class TokenKind { Word, QuotedName, Parameter, Punctuation };

// start and end are offsets into the scanned text, which WithParameterTexts uses to copy the text
// between parameters verbatim.
struct Token {
  TokenKind kind;
  QString text;         // without quotes or colon
  qsizetype start = 0;  // where the token begins in the text (a parameter: its colon)
  qsizetype end = 0;    // where it ends (exclusive)
};

// The '.' makes a qualified name such as "db.T" one word, so it is kept whole as a table name.
bool IsWordChar(QChar c) {
  return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c == QLatin1Char('#') ||
         c == QLatin1Char('.');
}

std::vector<Token> Tokenize(const QString& sql) {
  std::vector<Token> tokens;
  const qsizetype n = sql.size();
  qsizetype i = 0;
  while (i < n) {
    const QChar c = sql.at(i);
    if (c.isSpace()) {
      ++i;
    } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
      while (i < n && sql.at(i) != QLatin1Char('\n')) ++i;
    } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
      // An unclosed block comment runs to the end of the text.
      const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
      i = end < 0 ? n : end + 2;
    } else if (c == QLatin1Char('\'')) {
      // Strings produce no token, so words inside them never count as names or parameters.
      i = EndOfQuoted(sql, i);  // a string
    } else if (c == QLatin1Char('"') || c == QLatin1Char('[') || c == QLatin1Char('`')) {
      const qsizetype start = i;
      // Only a double-quoted name treats a doubled quote as one, so "a""b" gives a"b; an unclosed
      // name runs to the end of the text and is still emitted.
      const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
      QString name;
      ++i;
      while (i < n) {
        if (sql.at(i) == close) {
          if (close == QLatin1Char('"') && i + 1 < n && sql.at(i + 1) == close) {
            name += close;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        name += sql.at(i++);
      }
      tokens.push_back({TokenKind::QuotedName, name, start, i});
    } else if (c == QLatin1Char(':') && i + 1 < n && IsWordChar(sql.at(i + 1)) &&
               sql.at(i + 1) != QLatin1Char('.') && (i == 0 || sql.at(i - 1) != QLatin1Char(':'))) {
      // A parameter needs a word character other than '.' after its colon and no colon before it,
      // so in "x::text" neither colon starts one. Its name then takes only letters, digits and
      // underscores.
      qsizetype end = i + 1;
      while (end < n && (sql.at(end).isLetterOrNumber() || sql.at(end) == QLatin1Char('_'))) ++end;
      tokens.push_back({TokenKind::Parameter, sql.mid(i + 1, end - i - 1), i, end});
      i = end;
    } else if (IsWordChar(c)) {
      qsizetype end = i;
      while (end < n && IsWordChar(sql.at(end))) ++end;
      tokens.push_back({TokenKind::Word, sql.mid(i, end - i), i, end});
      i = end;
    } else {
      // Everything else, such as commas and parentheses, is a one-character token.
      tokens.push_back({TokenKind::Punctuation, QString(c), i, i + 1});
      ++i;
    }
  }
  return tokens;
}

// Words that end a table list and are never taken as table names or aliases, so in "FROM T WHERE"
// the WHERE is not read as T's alias.
const QSet<QString>& Keywords() {
  static const QSet<QString> words = {
      QStringLiteral("WHERE"),  QStringLiteral("JOIN"),      QStringLiteral("INNER"),
      QStringLiteral("LEFT"),   QStringLiteral("RIGHT"),     QStringLiteral("OUTER"),
      QStringLiteral("FULL"),   QStringLiteral("CROSS"),     QStringLiteral("NATURAL"),
      QStringLiteral("ON"),     QStringLiteral("USING"),     QStringLiteral("GROUP"),
      QStringLiteral("ORDER"),  QStringLiteral("HAVING"),    QStringLiteral("UNION"),
      QStringLiteral("EXCEPT"), QStringLiteral("INTERSECT"), QStringLiteral("SET"),
      QStringLiteral("VALUES"), QStringLiteral("SELECT"),    QStringLiteral("LIMIT"),
      QStringLiteral("AS"),     QStringLiteral("WITH"),      QStringLiteral("DEFAULT"),
      QStringLiteral("FROM"),   QStringLiteral("INTO"),      QStringLiteral("UPDATE"),
      QStringLiteral("DELETE")};
  return words;
}

bool IsKeyword(const Token& token) {
  return token.kind == TokenKind::Word && Keywords().contains(token.text.toUpper());
}

bool IsName(const Token& token) {
  return token.kind == TokenKind::QuotedName || (token.kind == TokenKind::Word && !IsKeyword(token));
}

bool IsWord(const Token& token, const char* word) {
  return token.kind == TokenKind::Word && token.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

}  // namespace

QStringList TablesNamedInStatement(const QString& sql) {
  const std::vector<Token> tokens = Tokenize(sql);
  QStringList tables;
  const size_t n = tokens.size();
  for (size_t i = 0; i < n; ++i) {
    // DELETE FROM and INSERT INTO are caught by their FROM or INTO.
    if (!(IsWord(tokens[i], "FROM") || IsWord(tokens[i], "JOIN") || IsWord(tokens[i], "UPDATE") ||
          IsWord(tokens[i], "INTO")))
      continue;
    size_t j = i + 1;
    // For example, "FROM a x, b AS y JOIN c" gives A (alias x skipped), then B (AS y skipped);
    // JOIN ends the list and is scanned next, giving C. After "FROM (" nothing is taken, and a
    // subquery's own FROM is found later.
    while (j < n && IsName(tokens[j])) {
      const QString name = TableNameWithoutExtension(tokens[j].text).toUpper();
      if (!tables.contains(name)) tables << name;
      ++j;
      if (j < n && IsWord(tokens[j], "AS"))
        j += 2;  // alias
      else if (j < n && IsName(tokens[j]))
        ++j;  // alias without AS
      if (j < n && tokens[j].kind == TokenKind::Punctuation && tokens[j].text == QLatin1String(","))
        ++j;
      else
        break;
    }
    // Resumes at the token that ended the list, since it may itself be FROM or JOIN; j is at least
    // i + 1, so i never moves back.
    i = j > i ? j - 1 : i;
  }
  return tables;
}

QStringList PlaceholdersInStatement(const QString& sql) {
  QStringList names;
  for (const Token& token : Tokenize(sql))
    if (token.kind == TokenKind::Parameter && !names.contains(token.text)) names << token.text;
  return names;
}

QString WithParameterTexts(const QString& sql, const std::function<QString(const QString& name)>& text) {
  QString out;
  out.reserve(sql.size());
  qsizetype copied = 0;
  for (const Token& token : Tokenize(sql)) {
    if (token.kind != TokenKind::Parameter) continue;
    // Every occurrence is replaced, so a name used twice has both places replaced by text(name).
    out += QStringView(sql).mid(copied, token.start - copied);
    out += text(token.text);
    copied = token.end;
  }
  out += QStringView(sql).mid(copied);
  return out;
}

bool IsSingleTableSelect(const QString& sql) {
  const std::vector<Token> tokens = Tokenize(sql);
  if (tokens.empty() || !IsWord(tokens.front(), "SELECT")) return false;
  int selects = 0;
  for (const Token& token : tokens) {
    // A second SELECT, as in a subquery, makes the count above one and the answer false.
    if (IsWord(token, "SELECT")) ++selects;
    if (IsWord(token, "JOIN") || IsWord(token, "GROUP") || IsWord(token, "DISTINCT") ||
        IsWord(token, "UNION") || IsWord(token, "EXCEPT") || IsWord(token, "INTERSECT"))
      return false;
  }
  // "SELECT * FROM a, b" names two tables and so is false.
  return selects == 1 && TablesNamedInStatement(sql).size() == 1;
}

bool YieldsRows(const QString& sql) {
  const std::vector<Token> tokens = Tokenize(sql);
  if (tokens.empty()) return false;
  const Token& first = tokens.front();
  // Only the first token decides; a leading comment is skipped by the tokenizer.
  return IsWord(first, "SELECT") || IsWord(first, "WITH") || IsWord(first, "VALUES") ||
         IsWord(first, "PRAGMA") || IsWord(first, "EXPLAIN");
}

// For example, a"b becomes "a""b".
QString QuoteIdentifier(const QString& name) {
  QString escaped = name;
  escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + escaped + QLatin1Char('"');
}

qsizetype EndOfQuoted(const QString& sql, qsizetype open) {
  // The closing quote is the opening character itself, so 'it''s' ends just after its last quote.
  const QChar quote = sql.at(open);
  const qsizetype n = sql.size();
  for (qsizetype i = open + 1; i < n; ++i) {
    if (sql.at(i) != quote) continue;
    if (i + 1 < n && sql.at(i + 1) == quote) {
      ++i;  // a doubled quote stands for one
      continue;
    }
    return i + 1;
  }
  return n;
}

}  // namespace tarno::db::detail
