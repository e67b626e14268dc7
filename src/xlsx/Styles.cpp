// Reading and extending the styles part. Sections are kept in the schema's order (numFmts, fonts,
// fills, borders, cellStyleXfs, cellXfs, ...), which Excel insists on.
#include "xlsx/Styles.h"

#include <QRegularExpression>
#include <array>
#include <cstring>

#include "xlsx/XmlText.h"

namespace tarno::xlsx {
namespace {
// Gives the schema's order of the stylesheet's sections; Section finds a missing section's place
// by looking up its name here and checking the names after it. The trailing empty entry ends that
// scan.
constexpr std::array<const char*, 12> kSectionOrder = {"numFmts",      "fonts",   "fills",      "borders",
                                                       "cellStyleXfs", "cellXfs", "cellStyles", "dxfs",
                                                       "tableStyles",  "colors",  "extLst",     ""};

// The stylesheet used when a package has no styles part: one font, the two fills a stylesheet
// starts with, one empty border, one cell style xf, one cell xf and the "Normal" cell style. Index
// 0 of each list therefore always exists for a new Styles.
const char* kMinimalStyles =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><fonts count="1"><font><sz val="11"/><name val="Calibri"/><family val="2"/></font></fonts><fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills><borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders><cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs><cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs><cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles></styleSheet>)";

// Built-in number formats that have a fixed id in every office suite.
struct BuiltIn {
  int id;
  const char* code;
};
// NumberFormatId matches a code against these by exact text before it searches or adds numFmts
// entries, so these codes never get a custom id.
constexpr BuiltIn kBuiltIns[] = {{0, "General"},   {1, "0"},      {2, "0.00"},    {3, "#,##0"},
                                 {4, "#,##0.00"},  {9, "0%"},     {10, "0.00%"},  {14, "mm-dd-yy"},
                                 {15, "d-mmm-yy"}, {16, "d-mmm"}, {17, "mmm-yy"}, {22, "m/d/yy h:mm"},
                                 {49, "@"}};

// Returns nullptr for None and for any value outside the enum. WithBorders' setSide reads nullptr
// as "leave the side empty", which is how a border is cleared.
const char* BorderStyleName(BorderStyle style) {
  switch (style) {
    case BorderStyle::None:
      return nullptr;
    case BorderStyle::Thin:
      return "thin";
    case BorderStyle::Medium:
      return "medium";
    case BorderStyle::Thick:
      return "thick";
    case BorderStyle::Double:
      return "double";
    case BorderStyle::Dashed:
      return "dashed";
    case BorderStyle::Dotted:
      return "dotted";
  }
  return nullptr;
}

// A format code shows a date when it holds a day, month or year letter outside quotes, brackets
// (colours, conditions) and escapes. Elapsed-time and plain number codes do not.
bool CodeIsDate(const QString& code) {
  // Quoted text, bracketed parts and the character after a backslash, underscore or asterisk are
  // skipped. For example "0.00 \d" gives false because the d is escaped, and "[Red]0" gives false
  // because the only letters are inside brackets. "dd/mm/yyyy" gives true at its first d.
  bool inQuote = false;
  bool inBracket = false;
  for (int i = 0; i < code.size(); ++i) {
    const QChar c = code[i];
    if (c == u'"') inQuote = !inQuote;
    if (inQuote) continue;
    if (c == u'\\' || c == u'_' || c == u'*') {
      ++i;
      continue;
    }
    if (c == u'[') inBracket = true;
    if (c == u']') inBracket = false;
    if (inBracket) continue;
    const QChar l = c.toLower();
    if (l == u'd' || l == u'm' || l == u'y') return true;
  }
  return false;
}
}  // namespace

// Parses the minimal stylesheet, so every lookup and append has a styleSheet root to work on.
Styles::Styles() {
  ParseXml(m_doc, QByteArray(kMinimalStyles), QStringLiteral("xl/styles.xml"));
}

Styles::Styles(const QByteArray& xml) {
  ParseXml(m_doc, xml, QStringLiteral("xl/styles.xml"));
}

// Returns the existing section, or creates it in schema order. Adding "numFmts" to the minimal
// stylesheet puts it before "fonts". Adding "dxfs" puts it at the end, because none of
// tableStyles, colors or extLst exists. A name missing from kSectionOrder is appended.
pugi::xml_node Styles::Section(const char* name) {
  pugi::xml_node root = m_doc.document_element();
  pugi::xml_node found = Child(root, name);
  if (found) return found;
  // Insert before the first existing section that comes later in the schema's order.
  size_t position = 0;
  while (position < kSectionOrder.size() && std::strcmp(kSectionOrder[position], name) != 0) ++position;
  for (size_t later = position + 1; later < kSectionOrder.size() && *kSectionOrder[later]; ++later) {
    pugi::xml_node next = Child(root, kSectionOrder[later]);
    if (next) return root.insert_child_before(name, next);
  }
  return root.append_child(name);
}

// Counts only children with the item's local name, so the index is that item's position among its
// own kind. Returns a null node when the section is missing or the index is out of range, and
// callers treat that as "no such item".
pugi::xml_node Styles::ItemAt(const char* section, const char* item, int index) const {
  pugi::xml_node s = Child(m_doc.document_element(), section);
  int i = 0;
  for (pugi::xml_node n = s.first_child(); n; n = n.next_sibling()) {
    if (std::strcmp(LocalName(n), item) != 0) continue;
    if (i++ == index) return n;
  }
  return {};
}

// Appends a copy of item, then recounts all element children to rewrite the section's count
// attribute. It returns count - 1 as the new item's index. That index agrees with ItemAt only
// while the section holds nothing but items of that kind. It also marks the styles as changed.
int Styles::AppendItem(const char* section, const pugi::xml_node& item) {
  pugi::xml_node s = Section(section);
  s.append_copy(item);
  int count = 0;
  for (pugi::xml_node n = s.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_element) ++count;
  }
  SetAttribute(s, "count", static_cast<long long>(count));
  m_modified = true;
  return count - 1;
}

int Styles::CellFormatCount() const {
  int count = 0;
  for (pugi::xml_node n = Child(m_doc.document_element(), "cellXfs").first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_element) ++count;
  }
  return count;
}

pugi::xml_node Styles::CellFormat(int xf) const {
  return ItemAt("cellXfs", "xf", xf);
}

// Remembers the new index under cacheKey, so the With... methods that build this key return the
// same xf again instead of appending a copy.
int Styles::AppendCellFormat(const pugi::xml_node& format, const QString& cacheKey) {
  const int index = AppendItem("cellXfs", format);
  m_derived.insert(cacheKey, index);
  return index;
}

// Built-in codes come first. Next, a custom numFmt with the same code is reused. Otherwise a new
// id one above the highest one present is added. Starting at 163 means the first custom id is 164.
// For example, existing ids 164 and 170 give 171.
int Styles::NumberFormatId(const QString& code) {
  for (const BuiltIn& b : kBuiltIns) {
    if (code == QLatin1String(b.code)) return b.id;
  }
  pugi::xml_node numFmts = Child(m_doc.document_element(), "numFmts");
  int highest = 163;
  for (pugi::xml_node n = numFmts.first_child(); n; n = n.next_sibling()) {
    if (AttributeText(n, "formatCode") == code) return n.attribute("numFmtId").as_int();
    highest = qMax(highest, n.attribute("numFmtId").as_int());
  }
  pugi::xml_document item;
  pugi::xml_node format = item.append_child("numFmt");
  format.append_attribute("numFmtId") = highest + 1;
  SetAttribute(format, "formatCode", code);
  AppendItem("numFmts", format);
  return highest + 1;
}

// Returns an index into dxfs, counted over element children only. NumberFormatId may add a numFmts
// entry before the search. A dxf that carries a font or fill besides the same numFmt is not
// reused, so a new one is appended.
int Styles::DifferentialNumberFormat(const QString& code) {
  const int id = NumberFormatId(code);
  int index = 0;
  for (pugi::xml_node dxf = Child(m_doc.document_element(), "dxfs").first_child(); dxf;
       dxf = dxf.next_sibling()) {
    if (dxf.type() != pugi::node_element) continue;
    const pugi::xml_node numFmt = Child(dxf, "numFmt");
    // Only a dxf that sets nothing but this number format is shared.
    if (numFmt && numFmt.attribute("numFmtId").as_int() == id && !numFmt.next_sibling() &&
        !numFmt.previous_sibling())
      return index;
    ++index;
  }
  pugi::xml_document item;
  pugi::xml_node dxf = item.append_child("dxf");
  pugi::xml_node numFmt = dxf.append_child("numFmt");
  numFmt.append_attribute("numFmtId") = id;
  SetAttribute(numFmt, "formatCode", code);
  return AppendItem("dxfs", dxf);
}

// Treats built-in ids 14–22 and 45–47 as dates and any other id below 164 as not a date. A custom
// id is decided by scanning its format code. A missing xf reads as id 0, so the result is false.
bool Styles::IsDateFormat(int xf) const {
  const int id = CellFormat(xf).attribute("numFmtId").as_int();
  if ((id >= 14 && id <= 22) || (id >= 45 && id <= 47)) return true;
  if (id < 164) return false;
  for (pugi::xml_node n = Child(m_doc.document_element(), "numFmts").first_child(); n; n = n.next_sibling()) {
    if (n.attribute("numFmtId").as_int() == id) return CodeIsDate(AttributeText(n, "formatCode"));
  }
  return false;
}

// Leaves xf unchanged, so other cells using it keep their format. The copy gets the new id and
// becomes a new cellXfs entry. If xf is out of range, a bare xf is used as the copy. The key holds
// both xf and code, so repeated calls return one index.
int Styles::WithNumberFormat(int xf, const QString& code) {
  const QString key = QStringLiteral("%1|numFmt|%2").arg(xf).arg(code);
  if (m_derived.contains(key)) return m_derived.value(key);
  const int id = NumberFormatId(code);
  pugi::xml_document copy;
  pugi::xml_node format = copy.append_copy(CellFormat(xf));
  if (!format) format = copy.append_child("xf");
  SetAttribute(format, "numFmtId", static_cast<long long>(id));
  SetAttribute(format, "applyNumberFormat", QStringLiteral("1"));
  return AppendCellFormat(format, key);
}

int Styles::NumberFormatIdOf(int xf) const {
  return CellFormat(xf).attribute("numFmtId").as_int();
}

// Works like WithNumberFormat, but takes the id as given without checking that a numFmt with that
// id exists. The two methods use different key kinds, so their caches never collide.
int Styles::WithNumberFormatId(int xf, int numberFormatId) {
  const QString key = QStringLiteral("%1|numFmtId|%2").arg(xf).arg(numberFormatId);
  if (m_derived.contains(key)) return m_derived.value(key);
  pugi::xml_document copy;
  pugi::xml_node format = copy.append_copy(CellFormat(xf));
  if (!format) format = copy.append_child("xf");
  SetAttribute(format, "numFmtId", static_cast<long long>(numberFormatId));
  SetAttribute(format, "applyNumberFormat", QStringLiteral("1"));
  return AppendCellFormat(format, key);
}

// An empty horizontal or vertical leaves that attribute as the copied xf had it. It is not
// removed, which is how this method differs from WithHorizontalAlignment. The alignment element is
// put first among the xf's children, where the schema places it.
int Styles::WithAlignment(int xf, const QString& horizontal, const QString& vertical) {
  const QString key = QStringLiteral("%1|align|%2|%3").arg(xf).arg(horizontal, vertical);
  if (m_derived.contains(key)) return m_derived.value(key);
  pugi::xml_document copy;
  pugi::xml_node format = copy.append_copy(CellFormat(xf));
  if (!format) format = copy.append_child("xf");
  pugi::xml_node alignment = format.child("alignment");
  if (!alignment) alignment = format.prepend_child("alignment");
  if (!horizontal.isEmpty()) SetAttribute(alignment, "horizontal", horizontal);
  if (!vertical.isEmpty()) SetAttribute(alignment, "vertical", vertical);
  SetAttribute(format, "applyAlignment", QStringLiteral("1"));
  return AppendCellFormat(format, key);
}

// The font is copied, not edited in place, because other xfs may share the original fontId.
// Attributes are removed before rgb is set, so a theme or indexed colour cannot remain beside the
// rgb. Each new key appends a new font, even when an identical font already exists.
int Styles::WithFontColour(int xf, const QString& argb) {
  const QString key = QStringLiteral("%1|fontColour|%2").arg(xf).arg(argb);
  if (m_derived.contains(key)) return m_derived.value(key);
  pugi::xml_document copy;
  pugi::xml_node format = copy.append_copy(CellFormat(xf));
  if (!format) format = copy.append_child("xf");
  pugi::xml_document fontCopy;
  pugi::xml_node font = fontCopy.append_copy(ItemAt("fonts", "font", format.attribute("fontId").as_int()));
  if (!font) font = fontCopy.append_child("font");
  pugi::xml_node colour = font.child("color");
  if (!colour) {
    // color comes after the emphasis elements and sz, before name and the rest.
    pugi::xml_node before = font.child("name") ? font.child("name") : font.child("family");
    colour = before ? font.insert_child_before("color", before) : font.append_child("color");
  }
  colour.remove_attributes();
  SetAttribute(colour, "rgb", argb);
  const int fontId = AppendItem("fonts", font);
  SetAttribute(format, "fontId", static_cast<long long>(fontId));
  SetAttribute(format, "applyFont", QStringLiteral("1"));
  return AppendCellFormat(format, key);
}

// Always appends a new solid fill and ignores the xf's current fill. Two different xfs with the
// same colour therefore get two fill entries. Only repeated calls with the same xf and colour hit
// the cache.
int Styles::WithFill(int xf, const QString& argb) {
  const QString key = QStringLiteral("%1|fill|%2").arg(xf).arg(argb);
  if (m_derived.contains(key)) return m_derived.value(key);
  pugi::xml_document copy;
  pugi::xml_node format = copy.append_copy(CellFormat(xf));
  if (!format) format = copy.append_child("xf");
  pugi::xml_document fillDoc;
  pugi::xml_node pattern = fillDoc.append_child("fill").append_child("patternFill");
  pattern.append_attribute("patternType") = "solid";
  SetAttribute(pattern.append_child("fgColor"), "rgb", argb);
  pattern.append_child("bgColor").append_attribute("indexed") = "64";
  const int fillId = AppendItem("fills", fillDoc.first_child());
  SetAttribute(format, "fillId", static_cast<long long>(fillId));
  SetAttribute(format, "applyFill", QStringLiteral("1"));
  return AppendCellFormat(format, key);
}

int Styles::WithWrapText(int xf, bool wrap) {
  const QString key = QStringLiteral("%1|wrap|%2").arg(xf).arg(wrap);
  if (m_derived.contains(key)) return m_derived.value(key);
  pugi::xml_document copy;
  pugi::xml_node format = copy.append_copy(CellFormat(xf));
  if (!format) format = copy.append_child("xf");
  pugi::xml_node alignment = format.child("alignment");
  if (!alignment) alignment = format.prepend_child("alignment");
  SetAttribute(alignment, "wrapText", wrap ? QStringLiteral("1") : QStringLiteral("0"));
  SetAttribute(format, "applyAlignment", QStringLiteral("1"));
  return AppendCellFormat(format, key);
}

// Only the requested sides are rewritten; left, right, diagonal and any side not asked for keep
// what the copied border had. For example, with top = true, bottom = false and Thin, the bottom
// stays as before. With style None, the requested sides are emptied.
int Styles::WithBorders(int xf, bool top, bool bottom, BorderStyle style) {
  const QString key =
      QStringLiteral("%1|border|%2%3|%4").arg(xf).arg(top).arg(bottom).arg(static_cast<int>(style));
  if (m_derived.contains(key)) return m_derived.value(key);
  pugi::xml_document copy;
  pugi::xml_node format = copy.append_copy(CellFormat(xf));
  if (!format) format = copy.append_child("xf");

  pugi::xml_document borderCopy;
  pugi::xml_node border =
      borderCopy.append_copy(ItemAt("borders", "border", format.attribute("borderId").as_int()));
  if (!border) {
    border = borderCopy.append_child("border");
    for (const char* side : {"left", "right", "top", "bottom", "diagonal"}) border.append_child(side);
  }
  // Sets one side of the border copy: it empties the side, then adds the style with an automatic
  // colour, unless the style has no name.
  auto setSide = [&](const char* sideName) {
    pugi::xml_node side = border.child(sideName);
    if (!side) side = border.append_child(sideName);
    side.remove_children();
    side.remove_attributes();
    const char* name = BorderStyleName(style);
    if (!name) return;
    side.append_attribute("style") = name;
    side.append_child("color").append_attribute("auto") = "1";
  };
  if (top) setSide("top");
  if (bottom) setSide("bottom");
  const int borderId = AppendItem("borders", border);
  SetAttribute(format, "borderId", static_cast<long long>(borderId));
  SetAttribute(format, "applyBorder", QStringLiteral("1"));
  return AppendCellFormat(format, key);
}

// Any b is removed and then, when bold, put back first among the font's children, where emphasis
// belongs. A size of 0 or less leaves sz as in the copied font. The key uses the size text, so 11
// and 11.0 give the same key.
int Styles::WithFont(int xf, bool bold, double size) {
  const QString key = QStringLiteral("%1|font|%2|%3").arg(xf).arg(bold).arg(size);
  if (m_derived.contains(key)) return m_derived.value(key);
  pugi::xml_document copy;
  pugi::xml_node format = copy.append_copy(CellFormat(xf));
  if (!format) format = copy.append_child("xf");

  pugi::xml_document fontCopy;
  pugi::xml_node font = fontCopy.append_copy(ItemAt("fonts", "font", format.attribute("fontId").as_int()));
  if (!font) font = fontCopy.append_child("font");
  font.remove_child("b");
  if (bold) font.prepend_child("b");
  if (size > 0) {
    pugi::xml_node sz = font.child("sz");
    if (!sz) {
      // sz comes before color, name and the rest; after the emphasis elements.
      pugi::xml_node before = font.child("color") ? font.child("color") : font.child("name");
      sz = before ? font.insert_child_before("sz", before) : font.append_child("sz");
    }
    SetAttribute(sz, "val", QString::number(size));
  }
  const int fontId = AppendItem("fonts", font);
  SetAttribute(format, "fontId", static_cast<long long>(fontId));
  SetAttribute(format, "applyFont", QStringLiteral("1"));
  return AppendCellFormat(format, key);
}

// Copies the xf into cellStyleXfs without its xfId and adds a cellStyle that names the copy. The
// given xf itself is not changed to point at the new style. This method uses no cache, so calling
// it twice with one name adds two styles.
void Styles::DefineNamedStyle(const QString& name, int xf) {
  pugi::xml_document copy;
  pugi::xml_node format = copy.append_copy(CellFormat(xf));
  if (!format) format = copy.append_child("xf");
  format.remove_attribute("xfId");
  const int styleXf = AppendItem("cellStyleXfs", format);
  pugi::xml_document styleDoc;
  pugi::xml_node style = styleDoc.append_child("cellStyle");
  SetAttribute(style, "name", name);
  SetAttribute(style, "xfId", static_cast<long long>(styleXf));
  AppendItem("cellStyles", style);
}

// Unlike WithAlignment, an empty horizontal removes the attribute, which returns the cell to the
// default horizontal alignment. Vertical alignment and wrapping from the copied xf are kept.
int Styles::WithHorizontalAlignment(int xf, const QString& horizontal) {
  const QString key = QStringLiteral("%1|horizontal|%2").arg(xf).arg(horizontal);
  if (m_derived.contains(key)) return m_derived.value(key);
  pugi::xml_document copy;
  pugi::xml_node format = copy.append_copy(CellFormat(xf));
  if (!format) format = copy.append_child("xf");
  pugi::xml_node alignment = format.child("alignment");
  if (!alignment) alignment = format.prepend_child("alignment");
  if (horizontal.isEmpty()) {
    alignment.remove_attribute("horizontal");
  } else {
    SetAttribute(alignment, "horizontal", horizontal);
  }
  SetAttribute(format, "applyAlignment", QStringLiteral("1"));
  return AppendCellFormat(format, key);
}

// Serializes the whole document, including sections created on demand and the count attributes
// that AppendItem keeps up to date.
QByteArray Styles::ToXml() const {
  return SerializeXml(m_doc);
}

}  // namespace tarno::xlsx
