// The workbook part ("xl/workbook.xml") with its sheets, defined names and views, and the parts every
// workbook shares (shared strings, styles). Sheets are parsed when first used; a sheet never touched
// is saved byte for byte as it was read.
#include "xlsx/Workbook.h"

#include <QDir>
#include <QRegularExpression>
#include <cstring>

#include "base/Errors.h"
#include "xlsx/Package.h"
#include "xlsx/SharedStrings.h"
#include "xlsx/Styles.h"
#include "xlsx/XmlText.h"

namespace tarno::xlsx {
namespace {
// The default namespace a new workbook root declares, so that its unprefixed elements belong to
// the spreadsheet schema.
constexpr const char* kMainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Bound to the "r" prefix on a new workbook root, so the "r:id" attributes AddSheet writes resolve
// to the relationships namespace.
constexpr const char* kRelNamespace = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The relationship id of an element (r:id, whatever the prefix of the relationships namespace).
QString RelationshipId(const pugi::xml_node& node) {
  // Matching is on the part after the first colon only, so any prefix is accepted; an unprefixed
  // "id" attribute is never taken.
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
    const char* name = a.name();
    const char* colon = std::strchr(name, ':');
    if (colon && std::strcmp(colon + 1, "id") == 0) return Text(a.value());
  }
  // Empty when the element has no prefixed id; ReadSheets then looks up an empty id.
  return {};
}

// Workbook children in schema order; a new child goes before the first later one present.
constexpr const char* kWorkbookOrder[] = {"fileVersion",    "fileSharing",
                                          "workbookPr",     "workbookProtection",
                                          "bookViews",      "sheets",
                                          "functionGroups", "externalReferences",
                                          "definedNames",   "calcPr",
                                          "oleSize",        "customWorkbookViews",
                                          "pivotCaches",    "smartTagPr",
                                          "smartTagTypes",  "webPublishing",
                                          "fileRecoveryPr", "webPublishObjects",
                                          "extLst"};

// Returns the present child, or inserts a new one before the first later section that exists.
// Example: with bookViews, sheets and calcPr present, asking for "definedNames" sets after at
// definedNames, then finds calcPr and inserts before it.
pugi::xml_node WorkbookSection(pugi::xml_node root, const char* name) {
  pugi::xml_node found = Child(root, name);
  if (found) return found;
  bool after = false;
  for (const char* section : kWorkbookOrder) {
    if (after) {
      pugi::xml_node next = Child(root, section);
      if (next) return root.insert_child_before(name, next);
    }
    if (std::strcmp(section, name) == 0) after = true;
  }
  // Reached when no later section exists, or when the name is not in kWorkbookOrder (after never
  // turns true); the new child then goes last.
  return root.append_child(name);
}

// Length is counted in UTF-16 code units, so a name of 31 characters outside the basic plane
// exceeds the limit.
void CheckSheetName(const QString& name) {
  static const QRegularExpression forbidden(QStringLiteral("[\\[\\]:*?/\\\\]"));
  if (name.isEmpty() || name.size() > 31 || forbidden.match(name).hasMatch()) {
    throw OutputError(QStringLiteral("\"%1\" cannot be a worksheet name: it must have 1 to 31 characters "
                                     "and none of [ ] : * ? / \\.")
                          .arg(name));
  }
}
}  // namespace

// The Workbook's state, kept behind a pointer; strings and styles live here so every Worksheet can
// hold references to them for the Workbook's lifetime.
struct Workbook::Private {
  Package package;
  QString workbookPart;
  pugi::xml_document doc;
  Relationships rels;
  SharedStrings strings;
  QString stringsPart;
  Styles styles;
  QString stylesPart;
  // One entry per sheet element, in workbook order; an entry's position is the index
  // SetActiveSheet writes as activeTab and SheetDefinedName compares with localSheetId.
  struct SheetEntry {
    QString name;
    QString partName;
    std::unique_ptr<Worksheet> sheet;  // parsed on first use
    bool streamed = false;             // content replaced by a file
  };
  std::vector<SheetEntry> sheets;

  pugi::xml_node Root() { return doc.document_element(); }
  // Rebuilds the list from the sheets element. A sheet whose relationship is missing gets an empty
  // partName, which Load turns into an error and SetActiveSheet skips.
  void ReadSheets() {
    sheets.clear();
    for (pugi::xml_node s = Child(Child(Root(), "sheets"), "sheet"); s; s = s.next_sibling()) {
      // Siblings are compared by local name, so elements other than sheet under sheets are passed
      // over.
      if (std::strcmp(LocalName(s), "sheet") != 0) continue;
      const Relationship* rel = rels.FindById(RelationshipId(s));
      SheetEntry entry;
      entry.name = AttributeText(s, "name");
      entry.partName = rel ? Relationships::ResolveTarget(workbookPart, rel->target) : QString();
      sheets.push_back(std::move(entry));
    }
  }
  // Parses a sheet on first use and caches it, so later calls return the same Worksheet and edits
  // accumulate until SaveAs. The caller must pass an index already checked against the list.
  Worksheet& Load(int index) {
    SheetEntry& entry = sheets[static_cast<size_t>(index)];
    // A streamed sheet's content lives only in the package file set by ReplaceSheetXmlWithFile, so
    // there is no XML left to edit.
    if (entry.streamed) {
      throw OutputError(QStringLiteral("The worksheet %1 was written as a stream and cannot be edited again.")
                            .arg(entry.name));
    }
    if (!entry.sheet) {
      if (entry.partName.isEmpty() || !package.Contains(entry.partName)) {
        throw OutputError(
            QStringLiteral("The worksheet %1 has no content in the workbook (it may be a chart sheet).")
                .arg(entry.name));
      }
      // The Worksheet receives the Workbook's shared strings and styles, so the cell formats and
      // strings it adds are saved with those parts.
      entry.sheet = std::make_unique<Worksheet>(entry.name, package.Data(entry.partName), strings, styles);
    }
    return *entry.sheet;
  }
};

// The special members are defaulted here, where Private is a complete type, because
// std::unique_ptr needs that to destroy or move-assign it.
Workbook::Workbook(std::unique_ptr<Private> p) : d(std::move(p)) {}
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;
Workbook::~Workbook() = default;

// Reads the package, follows the package-level officeDocument relationship to the workbook part,
// then loads its relationships, shared strings, styles and sheet list. Throws OutputError when
// that part is missing.
Workbook Workbook::Open(const QString& path, const ReadLimits& limits) {
  auto p = std::make_unique<Private>();
  p->package = Package::Read(path, limits);
  // Only the first officeDocument relationship is used.
  const QVector<Relationship> main = p->package.RelationshipsOf(QString()).OfType(reltype::kOfficeDocument);
  if (main.isEmpty() || !p->package.Contains(Relationships::ResolveTarget(QString(), main.first().target))) {
    throw OutputError(QStringLiteral("The file %1 is not a workbook: it has no workbook part.")
                          .arg(QDir::toNativeSeparators(path)));
  }
  p->workbookPart = Relationships::ResolveTarget(QString(), main.first().target);
  ParseXml(p->doc, p->package.Data(p->workbookPart), p->workbookPart);
  p->rels = p->package.RelationshipsOf(p->workbookPart);
  // With several such relationships the last one sets stringsPart; a target absent from the
  // package leaves the empty default table but keeps the part name for SaveAs.
  for (const Relationship& r : p->rels.OfType(reltype::kSharedStrings)) {
    p->stringsPart = Relationships::ResolveTarget(p->workbookPart, r.target);
    if (p->package.Contains(p->stringsPart)) p->strings = SharedStrings(p->package.Data(p->stringsPart));
  }
  for (const Relationship& r : p->rels.OfType(reltype::kStyles)) {
    p->stylesPart = Relationships::ResolveTarget(p->workbookPart, r.target);
    // When the styles target is absent, the default-constructed minimal table stays in use.
    if (p->package.Contains(p->stylesPart)) p->styles = Styles(p->package.Data(p->stylesPart));
  }
  p->ReadSheets();
  return Workbook(std::move(p));
}

// Checks the name before anything is built, then creates the package relationship, the workbook
// content type, a root with one book view (activeTab 0), sheets and calcPr, and a styles part
// written at once; AddSheet adds the first sheet.
Workbook Workbook::CreateNew(const QString& firstSheetName) {
  CheckSheetName(firstSheetName);
  auto p = std::make_unique<Private>();
  p->workbookPart = QStringLiteral("xl/workbook.xml");
  Relationships packageRels;
  packageRels.Add(reltype::kOfficeDocument, p->workbookPart);
  p->package.SetRelationshipsOf(QString(), packageRels);
  p->package.Types().SetOverride(p->workbookPart, media::kWorkbook);

  pugi::xml_node root = p->doc.append_child("workbook");
  root.append_attribute("xmlns") = kMainNamespace;
  root.append_attribute("xmlns:r") = kRelNamespace;
  root.append_child("bookViews").append_child("workbookView").append_attribute("activeTab") = "0";
  root.append_child("sheets");
  root.append_child("calcPr").append_attribute("calcId") = "191029";

  p->stylesPart = QStringLiteral("xl/styles.xml");
  // The target is relative to the workbook part's folder, so it resolves to xl/styles.xml.
  p->rels.Add(reltype::kStyles, QStringLiteral("styles.xml"));
  p->package.SetData(p->stylesPart, p->styles.ToXml(), media::kStyles);
  Workbook workbook(std::move(p));
  workbook.AddSheet(firstSheetName);
  return workbook;
}

int Workbook::SheetCount() const {
  return static_cast<int>(d->sheets.size());
}

QString Workbook::SheetName(int index) const {
  return index >= 0 && index < SheetCount() ? d->sheets[static_cast<size_t>(index)].name : QString();
}

// The comparison ignores case, so AddSheet refuses "data" when "Data" exists; the first match
// wins.
int Workbook::SheetIndex(const QString& name) const {
  for (int i = 0; i < SheetCount(); ++i) {
    if (d->sheets[static_cast<size_t>(i)].name.compare(name, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

// Indexes are zero-based but the message counts from one: index 3 in a workbook of 2 sheets reads
// "no worksheet number 4; it has 2."
Worksheet& Workbook::Sheet(int index) {
  if (index < 0 || index >= SheetCount()) {
    throw OutputError(QStringLiteral("The workbook has no worksheet number %1; it has %2.")
                          .arg(index + 1)
                          .arg(SheetCount()));
  }
  return d->Load(index);
}

Worksheet& Workbook::Sheet(const QString& name) {
  const int index = SheetIndex(name);
  if (index < 0) throw OutputError(QStringLiteral("The workbook has no worksheet named \"%1\".").arg(name));
  return d->Load(index);
}

// Picks the first free part name counting up from the sheet count plus one: with 2 sheets and
// sheet3.xml present it takes sheet4.xml.
Worksheet& Workbook::AddSheet(const QString& name) {
  CheckSheetName(name);
  if (SheetIndex(name) >= 0)
    throw OutputError(QStringLiteral("The workbook already has a worksheet named \"%1\".").arg(name));
  int number = SheetCount() + 1;
  QString partName;
  do {
    partName = QStringLiteral("xl/worksheets/sheet%1.xml").arg(number++);
  } while (d->package.Contains(partName));
  // The empty placeholder reserves the part name and its worksheet content type before the
  // relationship points at it.
  d->package.SetData(partName, QByteArray(), media::kWorksheet);
  const QString id =
      d->rels.Add(reltype::kWorksheet, Relationships::RelativeTarget(d->workbookPart, partName));
  pugi::xml_node sheets = WorkbookSection(d->Root(), "sheets");
  long long sheetId = 0;
  // The new sheetId is one above the largest present: ids 1 and 5 give 6.
  for (pugi::xml_node s = sheets.first_child(); s; s = s.next_sibling()) {
    sheetId = qMax(sheetId, s.attribute("sheetId").as_llong());
  }
  pugi::xml_node sheet = sheets.append_child("sheet");
  SetAttribute(sheet, "name", name);
  SetAttribute(sheet, "sheetId", sheetId + 1);
  SetAttribute(sheet, "r:id", id);
  Private::SheetEntry entry;
  entry.name = name;
  entry.partName = partName;
  // The new sheet starts empty and is marked modified, so SaveAs writes it even when no cell is
  // set.
  entry.sheet = std::make_unique<Worksheet>(name, QByteArray(), d->strings, d->styles);
  entry.sheet->MarkModified();
  d->sheets.push_back(std::move(entry));
  return *d->sheets.back().sheet;
}

// A missing activeTab reads as 0, the first sheet; an index past the last sheet gives an empty
// name through SheetName.
QString Workbook::ActiveSheet() const {
  const int tab =
      Child(Child(d->doc.document_element(), "bookViews"), "workbookView").attribute("activeTab").as_int();
  return SheetName(tab);
}

void Workbook::SetActiveSheet(const QString& name) {
  const int index = SheetIndex(name);
  if (index < 0) throw OutputError(QStringLiteral("The workbook has no worksheet named \"%1\".").arg(name));
  pugi::xml_node views = WorkbookSection(d->Root(), "bookViews");
  pugi::xml_node view = Child(views, "workbookView");
  if (!view) view = views.append_child("workbookView");
  // The index is the sheet's position in the sheets list.
  SetAttribute(view, "activeTab", static_cast<long long>(index));
  // The first visible tab must not lie after the active one.
  if (view.attribute("firstSheet").as_int() > index)
    SetAttribute(view, "firstSheet", static_cast<long long>(index));
  // Only the active sheet's tab is selected; several selected tabs would group the sheets.
  for (int i = 0; i < SheetCount(); ++i) {
    // Sheets that Load would refuse (streamed, or without content such as chart sheets) are
    // skipped, so setting the active sheet does not throw for them.
    auto& entry = d->sheets[static_cast<size_t>(i)];
    if (entry.streamed || entry.partName.isEmpty() || !d->package.Contains(entry.partName)) continue;
    // Every other sheet is parsed here, so all of them are held in memory afterwards.
    d->Load(i).SetTabSelected(i == index);
  }
}

// Names come in document order; a name defined for several sheet scopes appears once per
// definition.
QStringList Workbook::DefinedNames() const {
  QStringList names;
  for (pugi::xml_node n = Child(Child(d->doc.document_element(), "definedNames"), "definedName"); n;
       n = n.next_sibling()) {
    names.append(AttributeText(n, "name"));
  }
  return names;
}

// A workbook-scoped definition wins over sheet-scoped ones: with SourceRange defined for sheet 2
// and for the workbook, the workbook's text is returned. Without one, the first sheet-scoped text
// is; empty when the name is absent.
QString Workbook::DefinedName(const QString& name) const {
  QString local;
  for (pugi::xml_node n = Child(Child(d->doc.document_element(), "definedNames"), "definedName"); n;
       n = n.next_sibling()) {
    if (AttributeText(n, "name").compare(name, Qt::CaseInsensitive) != 0) continue;
    if (!n.attribute("localSheetId")) return Text(n.text().get());
    if (local.isEmpty()) local = Text(n.text().get());
  }
  return local;
}

// Updates the workbook-scoped definition when there is one; otherwise the first sheet-scoped one
// of that name is overwritten and keeps its localSheetId; a new workbook-scoped one is added only
// when none exists.
void Workbook::SetDefinedName(const QString& name, const QString& formula) {
  pugi::xml_node names = WorkbookSection(d->Root(), "definedNames");
  pugi::xml_node target;
  for (pugi::xml_node n = names.first_child(); n; n = n.next_sibling()) {
    if (AttributeText(n, "name").compare(name, Qt::CaseInsensitive) != 0) continue;
    if (!target || !n.attribute("localSheetId")) target = n;
  }
  if (!target) {
    target = names.append_child("definedName");
    SetAttribute(target, "name", name);
  }
  // The formula replaces the element's text.
  target.text().set(formula.toUtf8().constData());
}

// Matches only the definition whose localSheetId equals the zero-based sheet position.
QString Workbook::SheetDefinedName(const QString& name, int sheetIndex) const {
  for (pugi::xml_node n = Child(Child(d->doc.document_element(), "definedNames"), "definedName"); n;
       n = n.next_sibling()) {
    if (AttributeText(n, "name").compare(name, Qt::CaseInsensitive) == 0 && n.attribute("localSheetId") &&
        n.attribute("localSheetId").as_int() == sheetIndex)
      return Text(n.text().get());
  }
  return {};
}

void Workbook::SetSheetDefinedName(const QString& name, int sheetIndex, const QString& formula, bool hidden) {
  pugi::xml_node names = WorkbookSection(d->Root(), "definedNames");
  pugi::xml_node target;
  for (pugi::xml_node n = names.first_child(); n; n = n.next_sibling()) {
    if (AttributeText(n, "name").compare(name, Qt::CaseInsensitive) == 0 && n.attribute("localSheetId") &&
        n.attribute("localSheetId").as_int() == sheetIndex)
      target = n;
  }
  if (!target) {
    target = names.append_child("definedName");
    SetAttribute(target, "name", name);
    SetAttribute(target, "localSheetId", static_cast<long long>(sheetIndex));
  }
  // Passing false leaves an existing hidden attribute as it was.
  if (hidden) SetAttribute(target, "hidden", QStringLiteral("1"));
  target.text().set(formula.toUtf8().constData());
}

Package& Workbook::Parts() {
  return d->package;
}

QString Workbook::SheetPartName(int index) const {
  return index >= 0 && index < SheetCount() ? d->sheets[static_cast<size_t>(index)].partName : QString();
}

// Drops the parsed sheet and marks the entry streamed, so Load refuses it and SaveAs skips it,
// leaving the package's file in place. An index out of range throws std::out_of_range from at().
void Workbook::ReplaceSheetXmlWithFile(int index, const DeflatedPartFile& file) {
  auto& entry = d->sheets.at(static_cast<size_t>(index));
  entry.sheet.reset();
  entry.streamed = true;
  d->package.SetDeflatedFile(entry.partName, file);
}

SharedStrings& Workbook::Strings() {
  return d->strings;
}
Styles& Workbook::CellStyles() {
  return d->styles;
}
QString Workbook::WorkbookPartName() const {
  return d->workbookPart;
}
pugi::xml_document& Workbook::WorkbookDocument() {
  return d->doc;
}
Relationships& Workbook::WorkbookRelationships() {
  return d->rels;
}
// The section is created in schema order when absent, as WorkbookSection does.
pugi::xml_node Workbook::WorkbookElement(const char* localName) {
  return WorkbookSection(d->Root(), localName);
}

// Writes modified sheets, shared strings and styles into the package, then the workbook part and
// its relationships, then the file. Each stop check comes before anything is written at path, and
// Write receives the stop request too.
void Workbook::SaveAs(const QString& path, const std::function<bool()>& stopRequested) {
  // A large sheet takes a while to write out: the stop request is asked before each.
  const auto stopPoint = [&] {
    if (stopRequested && stopRequested())
      throw StoppedError(QStringLiteral("The workbook %1 was stopped on the operator's request before it was "
                                        "saved; it was not written.")
                             .arg(QDir::toNativeSeparators(path)));
  };
  for (auto& entry : d->sheets) {
    // Sheets never parsed are skipped, so their bytes stay as read.
    if (!entry.sheet || !entry.sheet->IsModified()) continue;
    stopPoint();
    d->package.SetData(entry.partName, entry.sheet->ToXml());
  }
  stopPoint();
  if (d->strings.IsModified()) {
    // A workbook without a shared strings part gets xl/sharedStrings.xml beside the workbook part,
    // with a relationship added before the relationships are saved below.
    if (d->stringsPart.isEmpty()) {
      d->stringsPart = Relationships::ResolveTarget(d->workbookPart, QStringLiteral("sharedStrings.xml"));
      d->rels.Add(reltype::kSharedStrings, Relationships::RelativeTarget(d->workbookPart, d->stringsPart));
    }
    d->package.SetData(d->stringsPart, d->strings.ToXml(), media::kSharedStrings);
  }
  // Styles are also written when the workbook had no styles relationship, so every saved workbook
  // has a styles part.
  if (d->styles.IsModified() || d->stylesPart.isEmpty()) {
    if (d->stylesPart.isEmpty()) {
      d->stylesPart = Relationships::ResolveTarget(d->workbookPart, QStringLiteral("styles.xml"));
      d->rels.Add(reltype::kStyles, Relationships::RelativeTarget(d->workbookPart, d->stylesPart));
    }
    d->package.SetData(d->stylesPart, d->styles.ToXml(), media::kStyles);
  }
  // The workbook part and its relationships are always rewritten, and after the steps above so
  // they include the relationships added there.
  d->package.SetData(d->workbookPart, SerializeXml(d->doc));
  d->package.SetRelationshipsOf(d->workbookPart, d->rels);
  d->package.Write(path, stopRequested);
}

}  // namespace tarno::xlsx
