// Helpers shared by the test programs: scratch folders and paths of the build.
#pragma once

#include <QString>

namespace tarno::test {

// A fresh empty folder below the test program's scratch root, removed at exit.
QString ScratchFolder(const QString& name);
// The source tree, the build tree and the launcher program.
QString SourcePath(const QString& relative);
QString BinaryPath(const QString& relative);
QString ProgramPath();

// The folder of the ECMA-376 transitional schemas named by $TARNO_OOXML_XSD; empty when unset, and
// then the schema checks are skipped.
QString SchemaFolder();
// Validates every XML part of a workbook against those schemas (tools/ooxml-validate.sh, libxml2's
// xmllint). Empty when the workbook is valid, else the validator's report naming the bad parts.
QString SchemaProblems(const QString& workbookPath);

}  // namespace tarno::test
