// Pivot table definitions: reading their field layout, emptying their items, and writing new ones.
#include "xlsx/PivotTable.h"

#include <cstring>

#include "base/Errors.h"
#include "xlsx/CellReference.h"
#include "xlsx/Package.h"
#include "xlsx/Relationships.h"
#include "xlsx/Workbook.h"
#include "xlsx/XmlText.h"

namespace tarno::xlsx {
namespace {
constexpr const char* kMainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRelNamespace = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Starts at the first child named item and walks all later siblings, keeping only those with the
// same local name. A missing attribute reads as 0. Negative indexes are kept; Shape treats them as
// the data values field.
QList<int> FieldList(const pugi::xml_node& root, const char* list, const char* item, const char* attribute) {
  QList<int> fields;
  for (pugi::xml_node f = Child(Child(root, list), item); f; f = f.next_sibling()) {
    if (std::strcmp(LocalName(f), item) == 0) fields.append(f.attribute(attribute).as_int());
  }
  return fields;
}

// "<i t="grand"><x/></i>": the one line a table without items shows.
void GrandTotalOnly(pugi::xml_node list) {
  list.remove_children();
  pugi::xml_node i = list.append_child("i");
  i.append_attribute("t") = "grand";
  i.append_child("x");
  SetAttribute(list, "count", QStringLiteral("1"));
}

// The child elements of parent with this local name, in order.
std::vector<pugi::xml_node> Elements(const pugi::xml_node& parent, const char* localName) {
  std::vector<pugi::xml_node> found;
  for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_element && std::strcmp(LocalName(n), localName) == 0) found.push_back(n);
  }
  return found;
}
}  // namespace

PivotTableDefinition::PivotTableDefinition(Package& package, const QString& partName)
    : m_package(package), m_partName(partName) {
  ParseXml(m_doc, package.Data(partName), partName);
}

// Scans every part whose content type is a pivot table and keeps those with a pivot cache
// definition relationship whose resolved target equals cachePart, ignoring case.
QStringList PivotTableDefinition::PartsUsingCache(const Package& package, const QString& cachePart) {
  QStringList tables;
  for (const QString& part : package.PartNames()) {
    if (package.Types().TypeOf(part) != QLatin1String(media::kPivotTable)) continue;
    for (const Relationship& r : package.RelationshipsOf(part).OfType(reltype::kPivotCacheDefinition)) {
      if (Relationships::ResolveTarget(part, r.target).compare(cachePart, Qt::CaseInsensitive) == 0) {
        tables.append(part);
      }
    }
  }
  return tables;
}

QString PivotTableDefinition::Name() const {
  return AttributeText(m_doc.document_element(), "name");
}
QList<int> PivotTableDefinition::RowFields() const {
  return FieldList(m_doc.document_element(), "rowFields", "field", "x");
}
QList<int> PivotTableDefinition::ColumnFields() const {
  return FieldList(m_doc.document_element(), "colFields", "field", "x");
}
QList<int> PivotTableDefinition::DataFields() const {
  return FieldList(m_doc.document_element(), "dataFields", "dataField", "fld");
}

RangeAddress PivotTableDefinition::Location() const {
  return ParseRangeAddress(AttributeText(Child(m_doc.document_element(), "location"), "ref"));
}

// Brings the table in line with an emptied cache: item lists, item formats, line and column items
// and page selections that name shared items are all reset. After this, a table with axis fields
// shows only its grand total until it is refreshed.
void PivotTableDefinition::ClearItems() {
  pugi::xml_node root = m_doc.document_element();
  for (pugi::xml_node field = Child(Child(root, "pivotFields"), "pivotField"); field;
       field = field.next_sibling()) {
    pugi::xml_node items = Child(field, "items");
    if (!items) continue;
    // Keep the default (subtotal) item only when the field shows one; items with an "x" refer to
    // shared items of the cache, which is now empty.
    bool hasDefault = false;
    for (pugi::xml_node item = items.first_child(); item; item = item.next_sibling()) {
      if (std::string_view(item.attribute("t").value()) == "default") hasDefault = true;
    }
    items.remove_children();
    if (hasDefault) {
      items.append_child("item").append_attribute("t") = "default";
      SetAttribute(items, "count", QStringLiteral("1"));
    } else {
      // With no default item left, an empty <items> would serve no purpose, so the whole element
      // goes.
      field.remove_child(items);
    }
  }
  // Formats of particular items name them by their places in the item lists just emptied.
  pugi::xml_node formats = Child(root, "formats");
  // A format is dropped as soon as one of its references names a field at or above 0 and below the
  // bound in the check and lists items with x. Other formats stay.
  for (pugi::xml_node format : Elements(formats, "format")) {
    for (pugi::xml_node reference : Elements(Child(Child(format, "pivotArea"), "references"), "reference")) {
      if (reference.attribute("field").as_llong(-1) >= 0 &&
          reference.attribute("field").as_llong() < 4294967294LL && Child(reference, "x")) {
        formats.remove_child(format);
        break;
      }
    }
  }
  // The count attribute is kept equal to the formats left, and an empty formats element is
  // removed.
  if (formats) {
    const size_t left = Elements(formats, "format").size();
    if (left == 0) {
      root.remove_child(formats);
    } else {
      SetAttribute(formats, "count", static_cast<long long>(left));
    }
  }
  const QList<int> rows = RowFields();
  const QList<int> columns = ColumnFields();
  // Only non-negative entries name cache fields with items, so an axis holding nothing else keeps
  // its item list as it was.
  auto hasItemField = [](const QList<int>& fields) {
    for (int f : fields) {
      if (f >= 0) return true;
    }
    return false;
  };
  if (hasItemField(rows))
    GrandTotalOnly(Child(root, "rowItems") ? Child(root, "rowItems")
                                           : root.insert_child_after("rowItems", Child(root, "rowFields")));
  if (hasItemField(columns))
    GrandTotalOnly(Child(root, "colItems") ? Child(root, "colItems")
                                           : root.insert_child_after("colItems", Child(root, "colFields")));
  for (pugi::xml_node page = Child(Child(root, "pageFields"), "pageField"); page;
       page = page.next_sibling()) {
    // A page field's selected item is an index into an item list just emptied, so the selection is
    // removed.
    page.remove_attribute("item");
  }
}

namespace {
// Returns the fallback only when the attribute is missing. With outline absent and fallback true,
// a field counts as outlined.
bool BoolAttribute(const pugi::xml_node& node, const char* name, bool fallback) {
  const pugi::xml_attribute a = node.attribute(name);
  return a ? a.as_bool() : fallback;
}

// Replaces (or creates after the first of `after` present) the item list `name` of the table.
pugi::xml_node ReplaceList(pugi::xml_node root, const char* name, std::initializer_list<const char*> after) {
  pugi::xml_node list = Child(root, name);
  if (list) {
    list.remove_children();
    list.remove_attributes();
    return list;
  }
  for (const char* a : after) {
    pugi::xml_node previous = Child(root, a);
    if (previous) return root.insert_child_after(name, previous);
  }
  return root.prepend_child(name);
}

void AppendFragment(pugi::xml_node parent, const std::string& xml) {
  pugi::xml_document fragment;
  fragment.load_buffer(xml.data(), xml.size(), pugi::parse_default);
  for (pugi::xml_node n = fragment.first_child(); n; n = n.next_sibling()) parent.append_copy(n);
}
}  // namespace

// Returns nullopt, with the reason in *reason when given, for any table whose shape the layout
// code does not reproduce. The checks run in order and the first failure wins.
std::optional<PivotShape> PivotTableDefinition::Shape(const QStringList& cacheFieldNames,
                                                      QString* reason) const {
  const pugi::xml_node root = m_doc.document_element();
  auto refuse = [&](const QString& why) -> std::optional<PivotShape> {
    if (reason) *reason = why;
    return std::nullopt;
  };
  PivotShape shape;
  shape.fieldNames = cacheFieldNames;
  const std::vector<pugi::xml_node> fields = Elements(Child(root, "pivotFields"), "pivotField");
  // pivotField i must stand for cache field i, so the counts must match before any index is used.
  if (static_cast<qsizetype>(fields.size()) != cacheFieldNames.size())
    return refuse(QStringLiteral("it has %1 fields for %2 cache fields")
                      .arg(fields.size())
                      .arg(cacheFieldNames.size()));
  const std::vector<pugi::xml_node> dataFields = Elements(Child(root, "dataFields"), "dataField");
  if (dataFields.size() != 1) return refuse(QStringLiteral("it has %1 data fields").arg(dataFields.size()));
  const pugi::xml_node data = dataFields.front();
  // Missing subtotal and showDataAs attributes count as "sum" and "normal".
  const std::string_view subtotal = data.attribute("subtotal").value();
  const std::string_view showAs = data.attribute("showDataAs").value();
  if (!(subtotal.empty() || subtotal == "sum") || !(showAs.empty() || showAs == "normal"))
    return refuse(QStringLiteral("its data field is not a plain sum"));
  shape.dataField = data.attribute("fld").as_int(-1);
  if (shape.dataField < 0 || shape.dataField >= cacheFieldNames.size())
    return refuse(QStringLiteral("its data field is no cache field"));
  // Without a name, the caption is built from the cache field: field "AMOUNT" gives "Sum of
  // AMOUNT".
  shape.dataCaption = data.attribute("name") ? AttributeText(data, "name")
                                             : QStringLiteral("Sum of ") + cacheFieldNames[shape.dataField];
  // A missing numFmtId reads as 0, the General format.
  shape.dataNumberFormatId = data.attribute("numFmtId").as_int();
  if (!Elements(Child(root, "pageFields"), "pageField").empty())
    return refuse(QStringLiteral("it has page fields"));
  if (Child(root, "filters")) return refuse(QStringLiteral("it has filters"));
  shape.rowFields = RowFields();
  shape.columnFields = ColumnFields();
  if (shape.rowFields.isEmpty()) return refuse(QStringLiteral("it has no row field"));
  if (shape.columnFields.size() > 1) return refuse(QStringLiteral("it has more than one column field"));
  shape.descending.assign(fields.size(), false);
  // Both axes are checked the same way. A negative index stands for the data values shown as a
  // field, and the table is refused.
  for (const QList<int>* axis : {&shape.rowFields, &shape.columnFields}) {
    for (int f : *axis) {
      if (f < 0 || f >= cacheFieldNames.size())
        return refuse(QStringLiteral("it shows the data values as a field"));
      const pugi::xml_node field = fields[static_cast<size_t>(f)];
      // Any of these subtotal flags set means the field shows a function other than the sum, which
      // the layout does not compute.
      for (const char* other :
           {"sumSubtotal", "countASubtotal", "avgSubtotal", "maxSubtotal", "minSubtotal", "productSubtotal",
            "countSubtotal", "stdDevSubtotal", "stdDevPSubtotal", "varSubtotal", "varPSubtotal"}) {
        if (field.attribute(other).as_bool())
          return refuse(QStringLiteral("a field shows subtotals other than the sum"));
      }
      for (pugi::xml_node item : Elements(Child(field, "items"), "item")) {
        if (item.attribute("h").as_bool()) return refuse(QStringLiteral("a field hides items"));
      }
      // Only row fields must be tabular: outline must be present and false, since a missing
      // outline counts as true.
      if (axis == &shape.rowFields && BoolAttribute(field, "outline", true))
        return refuse(QStringLiteral("a row field is not in tabular form"));
      // Sort direction is stored per cache field; anything other than "descending" is ascending.
      shape.descending[static_cast<size_t>(f)] =
          std::string_view(field.attribute("sortType").value()) == "descending";
    }
  }
  // One flag per row field position, outermost first. A missing defaultSubtotal means the subtotal
  // is shown.
  for (int f : shape.rowFields)
    shape.subtotals.push_back(BoolAttribute(fields[static_cast<size_t>(f)], "defaultSubtotal", true));
  shape.rowGrandTotals = BoolAttribute(root, "rowGrandTotals", true);
  shape.columnGrandTotals = BoolAttribute(root, "colGrandTotals", true);
  if (root.attribute("grandTotalCaption")) shape.grandTotalCaption = AttributeText(root, "grandTotalCaption");
  const RangeAddress location = ParseRangeAddress(AttributeText(Child(root, "location"), "ref"));
  if (!location.IsValid()) return refuse(QStringLiteral("it has no location"));
  // Only the top left cell is kept; LayOutPivot computes the rest of the location from the
  // records.
  shape.anchor = location.first;
  return shape;
}

// For every axis field in itemOrder, the items are rewritten as x entries in display order, plus
// the default item when the field shows subtotals. Example: order {2,0,1} with subtotals gives
// count="4": x=2, x=0, x=1, t="default".
void PivotTableDefinition::ApplyLayout(const PivotShape& shape, const PivotRendering& layout) {
  pugi::xml_node root = m_doc.document_element();
  const std::vector<pugi::xml_node> fields = Elements(Child(root, "pivotFields"), "pivotField");
  for (const auto& [field, order] : layout.itemOrder) {
    pugi::xml_node pivotField = fields[static_cast<size_t>(field)];
    const bool withDefault = BoolAttribute(pivotField, "defaultSubtotal", true);
    pugi::xml_node items = Child(pivotField, "items");
    if (!items) items = pivotField.prepend_child("items");
    items.remove_children();
    items.remove_attributes();
    SetAttribute(items, "count", static_cast<long long>(order.size() + (withDefault ? 1 : 0)));
    for (int shared : order) SetAttribute(items.append_child("item"), "x", static_cast<long long>(shared));
    if (withDefault) items.append_child("item").append_attribute("t") = "default";
    // The items are listed sorted; a refresh sorts the same way.
    SetAttribute(
        pivotField, "sortType",
        shape.descending.size() > static_cast<size_t>(field) && shape.descending[static_cast<size_t>(field)]
            ? QStringLiteral("descending")
            : QStringLiteral("ascending"));
  }
  // Fields off the axes list no items: any the template had named shared items that are gone.
  for (size_t f = 0; f < fields.size(); ++f) {
    pugi::xml_node field = fields[f];
    if (layout.itemOrder.count(static_cast<int>(f)) == 0) field.remove_child(Child(field, "items"));
  }
  // rowItems is placed after rowFields, else pivotFields, else location, when it does not exist
  // yet; colItems after colFields, else rowItems.
  pugi::xml_node rowItems = ReplaceList(root, "rowItems", {"rowFields", "pivotFields", "location"});
  SetAttribute(rowItems, "count", static_cast<long long>(layout.rowItemCount));
  AppendFragment(rowItems, layout.rowItemsXml);
  pugi::xml_node colItems = ReplaceList(root, "colItems", {"colFields", "rowItems"});
  SetAttribute(colItems, "count", static_cast<long long>(layout.columnItemCount));
  AppendFragment(colItems, layout.columnItemsXml);
  pugi::xml_node location = Child(root, "location");
  // The location is rewritten from the layout, e.g. "A3:D10", with the header and data offsets
  // within it.
  SetAttribute(location, "ref", layout.location.first.ToString() + u':' + layout.location.last.ToString());
  SetAttribute(location, "firstHeaderRow", static_cast<long long>(layout.firstHeaderRow));
  SetAttribute(location, "firstDataRow", static_cast<long long>(layout.firstDataRow));
  SetAttribute(location, "firstDataCol", static_cast<long long>(layout.firstDataColumn));
}

// Any existing format that references this field is removed first, so a second call replaces the
// item formats instead of adding to them.
void PivotTableDefinition::SetItemFormats(int field, const PivotRendering& layout,
                                          const std::map<int, int>& dxfOfItem) {
  pugi::xml_node root = m_doc.document_element();
  pugi::xml_node formats = Child(root, "formats");
  for (pugi::xml_node format : Elements(formats, "format")) {
    const pugi::xml_node references = Child(Child(format, "pivotArea"), "references");
    for (pugi::xml_node reference : Elements(references, "reference")) {
      if (reference.attribute("field").as_llong(-1) == field) {
        formats.remove_child(format);
        break;
      }
    }
  }
  const auto order = layout.itemOrder.find(field);
  // With nothing to format, or the field not on an axis, only an emptied formats element is
  // removed.
  if (dxfOfItem.empty() || order == layout.itemOrder.end()) {
    if (formats && Elements(formats, "format").empty()) root.remove_child(formats);
    return;
  }
  if (!formats) {
    // The list runs backward through the elements that precede formats, so formats lands after the
    // last of them that is present.
    for (const char* before : {"dataFields", "pageFields", "colItems", "colFields", "rowItems", "rowFields",
                               "pivotFields", "location"}) {
      if (pugi::xml_node previous = Child(root, before)) {
        formats = root.insert_child_after("formats", previous);
        break;
      }
    }
  }
  // The pivot area of one item's values: data cells only, the item named by its place in the field.
  for (size_t position = 0; position < order->second.size(); ++position) {
    const auto dxf = dxfOfItem.find(order->second[position]);
    if (dxf == dxfOfItem.end()) continue;
    pugi::xml_node format = formats.append_child("format");
    SetAttribute(format, "dxfId", static_cast<long long>(dxf->second));
    pugi::xml_node area = format.append_child("pivotArea");
    area.append_attribute("outline") = "0";
    area.append_attribute("fieldPosition") = "0";
    pugi::xml_node references = area.append_child("references");
    references.append_attribute("count") = "1";
    pugi::xml_node reference = references.append_child("reference");
    SetAttribute(reference, "field", static_cast<long long>(field));
    reference.append_attribute("count") = "1";
    reference.append_attribute("selected") = "0";
    SetAttribute(reference.append_child("x"), "v", static_cast<long long>(position));
  }
  SetAttribute(formats, "count", static_cast<long long>(Elements(formats, "format").size()));
}

// Writes the serialized m_doc over the part's data.
void PivotTableDefinition::Save() {
  m_package.SetData(m_partName, SerializeXml(m_doc));
}

void AddPivotTable(Workbook& workbook, const PivotTableLayout& layout) {
  const int sheetIndex = workbook.SheetIndex(layout.sheetName);
  if (sheetIndex < 0)
    throw OutputError(QStringLiteral("The workbook has no worksheet named \"%1\".").arg(layout.sheetName));
  Package& package = workbook.Parts();

  // One number serves both new parts: the first n for which neither pivotCacheDefinition{n} nor
  // pivotTable{n} exists. If only pivotCacheDefinition1 exists, both parts get 2.
  int number = 1;
  while (package.Contains(QStringLiteral("xl/pivotCache/pivotCacheDefinition%1.xml").arg(number)) ||
         package.Contains(QStringLiteral("xl/pivotTables/pivotTable%1.xml").arg(number))) {
    ++number;
  }
  const QString cachePart = QStringLiteral("xl/pivotCache/pivotCacheDefinition%1.xml").arg(number);
  const QString tablePart = QStringLiteral("xl/pivotTables/pivotTable%1.xml").arg(number);

  // The cache: source by name, one field per header, no records; rebuilt when the workbook opens.
  pugi::xml_document cache;
  pugi::xml_node c = cache.append_child("pivotCacheDefinition");
  c.append_attribute("xmlns") = kMainNamespace;
  c.append_attribute("xmlns:r") = kRelNamespace;
  c.append_attribute("saveData") = "0";
  c.append_attribute("refreshOnLoad") = "1";
  c.append_attribute("createdVersion") = "3";
  c.append_attribute("refreshedVersion") = "3";
  c.append_attribute("minRefreshableVersion") = "3";
  c.append_attribute("recordCount") = "0";
  pugi::xml_node source = c.append_child("cacheSource");
  source.append_attribute("type") = "worksheet";
  SetAttribute(source.append_child("worksheetSource"), "name", layout.sourceName);
  pugi::xml_node fields = c.append_child("cacheFields");
  SetAttribute(fields, "count", static_cast<long long>(layout.fieldNames.size()));
  for (const QString& name : layout.fieldNames) {
    pugi::xml_node field = fields.append_child("cacheField");
    SetAttribute(field, "name", name);
    field.append_attribute("numFmtId") = "0";
    field.append_child("sharedItems");
  }
  package.SetData(cachePart, SerializeXml(cache), media::kPivotCacheDefinition);

  // The workbook lists the cache with an id unique among its caches.
  pugi::xml_node caches = workbook.WorkbookElement("pivotCaches");
  // The new id is one above the highest cacheId listed, so ids 0 and 3 give 4; with no caches it
  // is 0.
  long long cacheId = 0;
  for (pugi::xml_node pc = caches.first_child(); pc; pc = pc.next_sibling()) {
    cacheId = qMax(cacheId, pc.attribute("cacheId").as_llong() + 1);
  }
  const QString cacheRel = workbook.WorkbookRelationships().Add(
      reltype::kPivotCacheDefinition, Relationships::RelativeTarget(workbook.WorkbookPartName(), cachePart));
  pugi::xml_node pc = caches.append_child("pivotCache");
  SetAttribute(pc, "cacheId", cacheId);
  SetAttribute(pc, "r:id", cacheRel);

  // The table: rows, columns and one summed data field; items empty until the cache is built.
  pugi::xml_document table;
  pugi::xml_node t = table.append_child("pivotTableDefinition");
  t.append_attribute("xmlns") = kMainNamespace;
  SetAttribute(t, "name", layout.tableName);
  // The table names its cache by the workbook's cacheId, the same value given to the <pivotCache>
  // entry above.
  SetAttribute(t, "cacheId", cacheId);
  t.append_attribute("applyNumberFormats") = "0";
  t.append_attribute("applyBorderFormats") = "0";
  t.append_attribute("applyFontFormats") = "0";
  t.append_attribute("applyPatternFormats") = "0";
  t.append_attribute("applyAlignmentFormats") = "0";
  t.append_attribute("applyWidthHeightFormats") = "1";
  t.append_attribute("dataCaption") = "Values";
  t.append_attribute("updatedVersion") = "3";
  t.append_attribute("minRefreshableVersion") = "3";
  t.append_attribute("createdVersion") = "3";
  // Column widths are fitted when the table is filled; a refresh keeps them.
  t.append_attribute("useAutoFormatting") = "0";
  t.append_attribute("itemPrintTitles") = "1";
  t.append_attribute("indent") = "0";
  t.append_attribute("compact") = "0";
  t.append_attribute("compactData") = "0";
  if (!layout.rowGrandTotals) t.append_attribute("rowGrandTotals") = "0";
  if (!layout.columnGrandTotals) t.append_attribute("colGrandTotals") = "0";
  const CellAddress anchor = RequireCellAddress(layout.anchorCell);
  const bool hasColumns = !layout.columnFields.isEmpty();
  // The starting location spans two columns and the header line plus one line, with one more row
  // when there is a column field. Anchor A3 gives A3:B4, or A3:B5 with columns. firstDataCol
  // counts the row fields, at least 1.
  const CellAddress last{anchor.row + (hasColumns ? 2 : 1), anchor.column + 1};
  pugi::xml_node location = t.append_child("location");
  SetAttribute(location, "ref", anchor.ToString() + u':' + last.ToString());
  location.append_attribute("firstHeaderRow") = "1";
  location.append_attribute("firstDataRow") = hasColumns ? "2" : "1";
  SetAttribute(location, "firstDataCol", static_cast<long long>(qMax(1, int(layout.rowFields.size()))));
  pugi::xml_node pivotFields = t.append_child("pivotFields");
  SetAttribute(pivotFields, "count", static_cast<long long>(layout.fieldNames.size()));
  for (int i = 0; i < layout.fieldNames.size(); ++i) {
    pugi::xml_node field = pivotFields.append_child("pivotField");
    const bool onRows = layout.rowFields.contains(i);
    const bool onColumns = layout.columnFields.contains(i);
    // A field listed on both axes is marked as a row field.
    if (onRows || onColumns) field.append_attribute("axis") = onRows ? "axisRow" : "axisCol";
    if (i == layout.dataField) field.append_attribute("dataField") = "1";
    // Tabular form: each row field in a column of its own.
    field.append_attribute("compact") = "0";
    field.append_attribute("outline") = "0";
    field.append_attribute("showAll") = "0";
    if (onRows || onColumns) field.append_attribute("sortType") = "ascending";
    // defaultSubtotal="0" is written only for row fields without subtotals; column fields keep the
    // default.
    if (onRows && !layout.subtotalFields.contains(i)) field.append_attribute("defaultSubtotal") = "0";
    // Items come with the records; until then only the default (subtotal) item, where there is one.
    if ((onRows && layout.subtotalFields.contains(i)) || onColumns) {
      pugi::xml_node items = field.append_child("items");
      items.append_attribute("count") = "1";
      items.append_child("item").append_attribute("t") = "default";
    }
  }
  auto addFieldList = [&](const char* listName, const char* itemsName, const QList<int>& list) {
    if (list.isEmpty()) return;
    pugi::xml_node l = t.append_child(listName);
    SetAttribute(l, "count", static_cast<long long>(list.size()));
    for (int f : list) SetAttribute(l.append_child("field"), "x", static_cast<long long>(f));
    // Each field list is followed at once by its item list, holding only the grand total line.
    GrandTotalOnly(t.append_child(itemsName));
  };
  addFieldList("rowFields", "rowItems", layout.rowFields);
  // A table without row fields still gets a rowItems list with one empty line.
  if (layout.rowFields.isEmpty()) {
    pugi::xml_node rowItems = t.append_child("rowItems");
    rowItems.append_attribute("count") = "1";
    rowItems.append_child("i");
  }
  addFieldList("colFields", "colItems", layout.columnFields);
  // With dataField below 0, no dataFields element is written.
  if (layout.dataField >= 0) {
    pugi::xml_node dataFields = t.append_child("dataFields");
    dataFields.append_attribute("count") = "1";
    pugi::xml_node df = dataFields.append_child("dataField");
    SetAttribute(df, "name", layout.dataCaption);
    SetAttribute(df, "fld", static_cast<long long>(layout.dataField));
    df.append_attribute("baseField") = "0";
    df.append_attribute("baseItem") = "0";
    SetAttribute(df, "numFmtId", static_cast<long long>(layout.dataNumberFormatId));
  }
  pugi::xml_node style = t.append_child("pivotTableStyleInfo");
  style.append_attribute("name") = "PivotStyleLight16";
  style.append_attribute("showRowHeaders") = "1";
  style.append_attribute("showColHeaders") = "1";
  style.append_attribute("showRowStripes") = "0";
  style.append_attribute("showColStripes") = "0";
  style.append_attribute("showLastColumn") = "1";
  package.SetData(tablePart, SerializeXml(table), media::kPivotTable);

  // The table's own relationships link it to the cache part, and the sheet's relationships gain a
  // link to the table.
  Relationships tableRels;
  tableRels.Add(reltype::kPivotCacheDefinition, Relationships::RelativeTarget(tablePart, cachePart));
  package.SetRelationshipsOf(tablePart, tableRels);
  const QString sheetPart = workbook.SheetPartName(sheetIndex);
  Relationships sheetRels = package.RelationshipsOf(sheetPart);
  sheetRels.Add(reltype::kPivotTable, Relationships::RelativeTarget(sheetPart, tablePart));
  package.SetRelationshipsOf(sheetPart, sheetRels);
}

}  // namespace tarno::xlsx
