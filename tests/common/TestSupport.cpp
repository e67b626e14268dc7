#include "common/TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <memory>

namespace tarno::test {
namespace {
QTemporaryDir& ScratchRoot() {
  static QTemporaryDir root(QDir::tempPath() + QStringLiteral("/tarno-test-XXXXXX"));
  return root;
}
}  // namespace

QString ScratchFolder(const QString& name) {
  const QString path = ScratchRoot().path() + u'/' + name;
  QDir(path).removeRecursively();
  QDir().mkpath(path);
  return path;
}

QString SourcePath(const QString& relative) {
  return QStringLiteral(TARNO_SOURCE_DIR "/") + relative;
}
QString BinaryPath(const QString& relative) {
  return QStringLiteral(TARNO_BINARY_DIR "/") + relative;
}
QString ProgramPath() {
  return QStringLiteral(TARNO_PROGRAM);
}

QString SchemaFolder() {
  return qEnvironmentVariable("TARNO_OOXML_XSD");
}

QString SchemaProblems(const QString& workbookPath) {
  QProcess validator;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("OOXML_XSD"), SchemaFolder());
  validator.setProcessEnvironment(environment);
  validator.setProcessChannelMode(QProcess::MergedChannels);
  validator.start(QStringLiteral("bash"),
                  {SourcePath(QStringLiteral("tools/ooxml-validate.sh")), workbookPath});
  if (!validator.waitForFinished(300000)) return QStringLiteral("the validator did not finish");
  const QString output = QString::fromUtf8(validator.readAll());
  if (validator.exitStatus() != QProcess::NormalExit || validator.exitCode() != 0) return output;
  return output.startsWith(QStringLiteral("OK ")) ? QString() : output;
}

}  // namespace tarno::test
