// Validation of every XML part of a written workbook against the ECMA-376 transitional schemas,
// with xmllint (libxml2-utils). The schema folder is $TARNO_OOXML_XSD, else the copy in
// tests/fixtures/ooxml-xsd; tests skip the check, saying why, when neither holds the schemas.
// Header only: it needs the OOXML layer, which only the programs that test workbooks link.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStringList>

#include "common/TestSupport.h"
#include "xlsx/Package.h"

namespace tarno::test {

// The schema folder: $TARNO_OOXML_XSD, else the copy beside the tests; empty when the folder
// found holds no sml.xsd.
inline QString OoxmlSchemaFolder() {
  QString folder = qEnvironmentVariable("TARNO_OOXML_XSD");
  if (folder.isEmpty()) folder = SourcePath(QStringLiteral("tests/fixtures/ooxml-xsd"));
  return QFile::exists(folder + QStringLiteral("/sml.xsd")) ? folder : QString();
}

inline const char* kNoSchemaFolder =
    "no ECMA-376 schemas: neither $TARNO_OOXML_XSD nor tests/fixtures/ooxml-xsd holds sml.xsd; set "
    "TARNO_OOXML_XSD to the folder of the transitional schemas (sml.xsd, dml-chart.xsd, opc-xsd/ ...) "
    "to validate the written workbooks";

// The schema of a part, by its name and its root element's namespace; empty: well-formedness only.
inline QString SchemaOfPart(const QString& folder, const QString& partName, const QByteArray& data) {
  if (partName == QLatin1String("[Content_Types].xml")) return folder + "/opc-xsd/opc-contentTypes.xsd";
  if (partName.endsWith(QLatin1String(".rels"))) return folder + "/opc-xsd/opc-relationships.xsd";
  const QByteArray head = data.left(4096);
  if (head.contains("xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\""))
    return folder + "/sml.xsd";
  if (head.contains("/drawingml/2006/chart\"") && head.contains("chartSpace"))
    return folder + "/dml-chart.xsd";
  if (head.contains("/drawingml/2006/spreadsheetDrawing\"")) return folder + "/dml-spreadsheetDrawing.xsd";
  if (head.contains("/officeDocument/2006/extended-properties\""))
    return folder + "/shared-documentPropertiesExtended.xsd";
  if (head.contains("<a:theme")) return folder + "/dml-main.xsd";
  return {};
}

// The errors xmllint finds in the workbook's parts ("part: message"); empty when every part is
// well-formed and valid. A workbook that cannot be read is one error.
inline QStringList OoxmlSchemaErrors(const QString& workbookPath, const QString& schemaFolder) {
  xlsx::Package package;
  try {
    package = xlsx::Package::Read(workbookPath);
  } catch (const std::exception& error) {
    return {QString::fromUtf8(error.what())};
  }
  const QString folder = ScratchFolder(QStringLiteral("schema-check"));
  QMap<QString, QStringList> filesBySchema;  // schema ("" = none) -> part files
  QMap<QString, QString> partOfFile;
  QStringList names = package.PartNames();
  names.prepend(QStringLiteral("[Content_Types].xml"));
  int number = 0;
  for (const QString& name : names) {
    if (!name.endsWith(QLatin1String(".xml")) && !name.endsWith(QLatin1String(".rels"))) continue;
    const QByteArray data =
        name == QLatin1String("[Content_Types].xml") ? package.Types().ToXml() : package.Data(name);
    const QString file = QStringLiteral("%1/part%2.xml").arg(folder).arg(++number, 4, 10, QLatin1Char('0'));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly)) return {QStringLiteral("cannot write %1").arg(file)};
    out.write(data);
    out.close();
    filesBySchema[SchemaOfPart(schemaFolder, name, data)] << file;
    partOfFile.insert(file, name);
  }
  QStringList errors;
  for (auto it = filesBySchema.cbegin(); it != filesBySchema.cend(); ++it) {
    QStringList arguments = {QStringLiteral("--noout"), QStringLiteral("--stream")};
    if (!it.key().isEmpty()) arguments << QStringLiteral("--schema") << it.key();
    arguments << it.value();
    QProcess xmllint;
    xmllint.start(QStringLiteral("xmllint"), arguments);
    if (!xmllint.waitForFinished(120000)) {
      errors << QStringLiteral("xmllint did not run (is libxml2-utils installed?)");
      continue;
    }
    if (xmllint.exitStatus() == QProcess::NormalExit && xmllint.exitCode() == 0) continue;
    const QString output = QString::fromUtf8(xmllint.readAllStandardError());
    for (QString line : output.split(u'\n', Qt::SkipEmptyParts)) {
      if (line.endsWith(QLatin1String(" validates"))) continue;
      for (auto f = partOfFile.cbegin(); f != partOfFile.cend(); ++f) line.replace(f.key(), f.value());
      errors << line;
    }
    if (errors.isEmpty()) errors << QStringLiteral("xmllint failed: exit code %1").arg(xmllint.exitCode());
  }
  QDir(folder).removeRecursively();
  return errors;
}

}  // namespace tarno::test
