// Reading and emptying pivot cache definitions.
#include "xlsx/PivotCacheDefinition.h"

#include <QRegularExpression>
#include <charconv>
#include <cstring>

#include "xlsx/Package.h"
#include "xlsx/Relationships.h"
#include "xlsx/Workbook.h"
#include "xlsx/XmlText.h"

namespace tarno::xlsx {
namespace {
// Walks the attributes in order and takes the first whose name has a prefix and the local name
// "id" ("r:id", or the same under any other prefix), so the value is found whatever prefix the
// document bound. An unprefixed "id" has no colon and never matches. Returns empty text, and
// leaves attributeName unchanged, when no such attribute exists.
QString RelationshipIdAttribute(const pugi::xml_node& node, QString* attributeName = nullptr) {
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
    const char* colon = std::strchr(a.name(), ':');
    if (colon && std::strcmp(colon + 1, "id") == 0) {
      if (attributeName) *attributeName = Text(a.name());
      return Text(a.value());
    }
  }
  return {};
}
}  // namespace

// The part is parsed once here, and every getter reads m_doc. Changes made by the setters reach
// the package only through Save.
PivotCacheDefinition::PivotCacheDefinition(Package& package, const QString& partName)
    : m_package(package), m_partName(partName) {
  ParseXml(m_doc, package.Data(partName), partName);
}

// Each <pivotCache> child is resolved through its prefixed id to a workbook relationship and then
// to a part name. Children with no matching relationship, and targets not present in the package,
// are skipped, so the list can be shorter than <pivotCaches> and keeps its order.
QStringList PivotCacheDefinition::PartsOf(Workbook& workbook) {
  QStringList parts;
  const pugi::xml_node caches = Child(workbook.WorkbookDocument().document_element(), "pivotCaches");
  for (pugi::xml_node cache = caches.first_child(); cache; cache = cache.next_sibling()) {
    const Relationship* rel = workbook.WorkbookRelationships().FindById(RelationshipIdAttribute(cache));
    if (!rel) continue;
    const QString part = Relationships::ResolveTarget(workbook.WorkbookPartName(), rel->target);
    if (workbook.Parts().Contains(part)) parts.append(part);
  }
  return parts;
}

// SourceName, SourceSheet and SourceRef all read attributes of the same
// cacheSource/worksheetSource element.
QString PivotCacheDefinition::SourceName() const {
  return AttributeText(Child(Child(m_doc.document_element(), "cacheSource"), "worksheetSource"), "name");
}

QString PivotCacheDefinition::SourceSheet() const {
  return AttributeText(Child(Child(m_doc.document_element(), "cacheSource"), "worksheetSource"), "sheet");
}

QString PivotCacheDefinition::SourceRef() const {
  return AttributeText(Child(Child(m_doc.document_element(), "cacheSource"), "worksheetSource"), "ref");
}

// The source becomes the defined name alone: ref and sheet are removed first so the element does
// not state both kinds of source at once.
void PivotCacheDefinition::SetSourceName(const QString& name) {
  pugi::xml_node source = Child(Child(m_doc.document_element(), "cacheSource"), "worksheetSource");
  source.remove_attribute("ref");
  source.remove_attribute("sheet");
  SetAttribute(source, "name", name);
}

// Only element children are counted, so whitespace or comment nodes do not shift positions; name i
// belongs to cache field i, the index the records and the pivot tables use.
QStringList PivotCacheDefinition::FieldNames() const {
  QStringList names;
  const pugi::xml_node fields = Child(m_doc.document_element(), "cacheFields");
  for (pugi::xml_node f = fields.first_child(); f; f = f.next_sibling()) {
    if (f.type() == pugi::node_element) names.append(AttributeText(f, "name"));
  }
  return names;
}

bool PivotCacheDefinition::RefreshOnLoad() const {
  // pugixml's as_bool gives false for a missing attribute, so a definition without refreshOnLoad
  // reports false.
  return m_doc.document_element().attribute("refreshOnLoad").as_bool();
}

QString PivotCacheDefinition::RecordsPart() const {
  // The relationships are read from the package on every call. Only the first records relationship
  // counts, and its target is resolved relative to the definition part.
  const Relationships rels = m_package.RelationshipsOf(m_partName);
  const QVector<Relationship> records = rels.OfType(reltype::kPivotCacheRecords);
  return records.isEmpty() ? QString() : Relationships::ResolveTarget(m_partName, records.first().target);
}

// Order matters: the records parts and their relationships go first, the changed relationships are
// stored back, and only then is the id attribute dropped. After this, RecordsPart() returns empty.
void PivotCacheDefinition::MakeEmptyAndRefreshOnLoad() {
  pugi::xml_node root = m_doc.document_element();
  Relationships rels = m_package.RelationshipsOf(m_partName);
  for (const Relationship& r : rels.OfType(reltype::kPivotCacheRecords)) {
    m_package.Remove(Relationships::ResolveTarget(m_partName, r.target));
    rels.Remove(r.id);
  }
  // rels is a value copy of the package's relationships, so the removals reach the package only
  // when it is stored back here.
  m_package.SetRelationshipsOf(m_partName, rels);
  QString idAttribute;
  // The id attribute is looked up by whatever prefix names it, so an id under a prefix other than
  // "r" is removed as well.
  RelationshipIdAttribute(root, &idAttribute);
  if (!idAttribute.isEmpty()) root.remove_attribute(idAttribute.toUtf8().constData());

  SetAttribute(root, "refreshOnLoad", QStringLiteral("1"));
  SetAttribute(root, "saveData", QStringLiteral("0"));
  SetAttribute(root, "recordCount", QStringLiteral("0"));
  root.remove_attribute("upgradeOnRefresh");
  pugi::xml_node fields = Child(root, "cacheFields");
  // Every cacheField element is emptied, shared or not; non-element children are passed over.
  for (pugi::xml_node field = fields.first_child(); field; field = field.next_sibling()) {
    if (field.type() != pugi::node_element) continue;
    pugi::xml_node items = Child(field, "sharedItems");
    if (items) {
      // No records: no items, and no statements about values (ranges, types) that no longer hold.
      items.remove_children();
      items.remove_attributes();
    }
    // Groups list items of their own by index; without items they would point at nothing.
    pugi::xml_node group = Child(field, "fieldGroup");
    if (group) field.remove_child(group);
  }
}

bool PivotCacheDefinition::HasOnlySourceFields() const {
  const pugi::xml_node fields = Child(m_doc.document_element(), "cacheFields");
  for (pugi::xml_node field = fields.first_child(); field; field = field.next_sibling()) {
    if (field.type() != pugi::node_element) continue;
    if (field.attribute("formula") || Child(field, "fieldGroup") ||
        !field.attribute("databaseField").as_bool(true))
      return false;
  }
  return true;
}

namespace {
constexpr const char* kRelationshipsNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// std::to_chars without a format gives the shortest text that reads back to the same double, e.g.
// 2.5 -> "2.5" and 1e21 -> "1e+21". 32 characters hold any double written this way.
std::string NumberText(double value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// The prefix the element uses for the relationships namespace, declared when missing.
QString RelationshipPrefix(pugi::xml_node root) {
  // Searches the root's xmlns:* declarations for the relationships namespace and returns the part
  // after "xmlns:". When there is none, it declares xmlns:r on the root and returns "r".
  for (pugi::xml_attribute a = root.first_attribute(); a; a = a.next_attribute()) {
    if (std::strncmp(a.name(), "xmlns:", 6) == 0 && std::string_view(a.value()) == kRelationshipsNamespace)
      return Text(a.name() + 6);
  }
  root.append_attribute("xmlns:r") = kRelationshipsNamespace;
  return QStringLiteral("r");
}

// What a field's values are, in the attributes of its sharedItems; attributes at their default
// are left out.
void DescribeValues(pugi::xml_node items, const CacheField& field) {
  // kinds counts only text, number, date and boolean; blanks never make a field mixed. Example,
  // numbers only: containsSemiMixedTypes="0", containsString="0", containsNumber="1", min/max, and
  // containsInteger="1" when all are whole. Adding blanks to the numbers drops
  // containsSemiMixedTypes and adds containsBlank="1". Dates only: containsSemiMixedTypes,
  // containsNonDate and containsString are "0", with containsDate and minDate/maxDate.
  const int kinds =
      int(field.HasText()) + int(field.HasNumber()) + int(field.HasDate()) + int(field.HasBoolean());
  if (!field.HasText() && !field.HasBlank()) items.append_attribute("containsSemiMixedTypes") = "0";
  if (!field.HasText() && !field.HasNumber() && !field.HasBoolean())
    items.append_attribute("containsNonDate") = "0";
  if (field.HasDate()) items.append_attribute("containsDate") = "1";
  if (!field.HasText()) items.append_attribute("containsString") = "0";
  if (field.HasBlank()) items.append_attribute("containsBlank") = "1";
  if (kinds > 1) items.append_attribute("containsMixedTypes") = "1";
  if (field.HasNumber()) {
    items.append_attribute("containsNumber") = "1";
    if (field.AllNumbersWhole()) items.append_attribute("containsInteger") = "1";
    items.append_attribute("minValue") = NumberText(field.MinNumber()).c_str();
    items.append_attribute("maxValue") = NumberText(field.MaxNumber()).c_str();
  }
  if (field.HasDate()) {
    items.append_attribute("minDate") = field.MinDate().c_str();
    items.append_attribute("maxDate") = field.MaxDate().c_str();
  }
}
}  // namespace

// Callers clear the element's attributes beforehand, so append_attribute here never produces
// duplicates.
void PivotCacheDefinition::SetRecords(const DeflatedPartFile& recordsFile,
                                      const std::vector<CacheField>& fields, qint64 recordCount) {
  pugi::xml_node root = m_doc.document_element();
  // The records part: the one the cache links already, else a new one numbered like the definition.
  Relationships rels = m_package.RelationshipsOf(m_partName);
  QString recordsPart;
  QString id;
  const QVector<Relationship> existing = rels.OfType(reltype::kPivotCacheRecords);
  if (!existing.isEmpty()) {
    recordsPart = Relationships::ResolveTarget(m_partName, existing.first().target);
    id = existing.first().id;
  } else {
    // The new part takes the number of the definition and moves up past taken names. For
    // "pivotCacheDefinition3.xml", it tries pivotCacheRecords3.xml, then 4, and so on. A name
    // without a trailing number starts at 1.
    static const QRegularExpression number(QStringLiteral("(\\d+)\\.xml$"));
    const QString suffix = number.match(m_partName).captured(1);
    int n = suffix.isEmpty() ? 1 : suffix.toInt();
    while (m_package.Contains(QStringLiteral("xl/pivotCache/pivotCacheRecords%1.xml").arg(n))) ++n;
    recordsPart = QStringLiteral("xl/pivotCache/pivotCacheRecords%1.xml").arg(n);
    // Only a new relationship has to be stored back; when an existing link is reused, the
    // relationships stay as they were.
    id = rels.Add(reltype::kPivotCacheRecords, Relationships::RelativeTarget(m_partName, recordsPart));
    m_package.SetRelationshipsOf(m_partName, rels);
  }
  m_package.SetDeflatedFile(recordsPart, recordsFile);
  m_package.Types().SetOverride(recordsPart, media::kPivotCacheRecords);

  QString idAttribute;
  RelationshipIdAttribute(root, &idAttribute);
  // A root without an id attribute gets one under the prefix bound to the relationships namespace;
  // that namespace is declared as "r" when missing.
  if (idAttribute.isEmpty()) idAttribute = RelationshipPrefix(root) + QStringLiteral(":id");
  SetAttribute(root, idAttribute.toUtf8().constData(), id);
  // The cache now carries records, so a leftover invalid flag is removed.
  root.remove_attribute("invalid");
  SetAttribute(root, "saveData", QStringLiteral("1"));
  SetAttribute(root, "refreshOnLoad", QStringLiteral("1"));
  SetAttribute(root, "recordCount", recordCount);

  // Cache fields are matched to the fields vector by position among the element children.
  // cacheField elements beyond fields.size() are left untouched, and extra entries in fields are
  // ignored.
  size_t index = 0;
  for (pugi::xml_node field = Child(root, "cacheFields").first_child(); field; field = field.next_sibling()) {
    if (field.type() != pugi::node_element) continue;
    if (index >= fields.size()) break;
    const CacheField& values = fields[index++];
    pugi::xml_node items = Child(field, "sharedItems");
    // A field without sharedItems gets one as its first child.
    if (!items) items = field.prepend_child("sharedItems");
    items.remove_children();
    items.remove_attributes();
    DescribeValues(items, values);
    // A non-shared field gets only the descriptive attributes: no count and no items, because its
    // records hold the values inline.
    if (values.IsShared()) {
      SetAttribute(items, "count", static_cast<long long>(values.Items().size()));
      std::string xml;
      // The items are written with the same element writer as the records, in order of first
      // occurrence, so item i is the one the records' <x v="i"/> names. The text is parsed in a
      // scratch document and copied under sharedItems.
      for (const CacheValue& item : values.Items()) PivotCacheRecordsWriter::AppendValueElement(xml, item);
      pugi::xml_document fragment;
      fragment.load_buffer(xml.data(), xml.size());
      for (pugi::xml_node n = fragment.first_child(); n; n = n.next_sibling()) items.append_copy(n);
    }
  }
}

// Writes the serialized m_doc over the part's data. Nothing changed through this object reaches
// the package before this call.
void PivotCacheDefinition::Save() {
  m_package.SetData(m_partName, SerializeXml(m_doc));
}

}  // namespace tarno::xlsx
