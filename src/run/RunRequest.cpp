#include "run/RunRequest.h"

#include <QDir>
#include <QFileInfo>

#include "base/Errors.h"
#include "extraction/CycleSelection.h"

namespace tarno {
namespace {

// A period as the run takes it. A text that is not a period is refused with the dialog's range
// message followed by what is wrong with it.
Period RangeEnd(const QString& text, const char* which) {
  const QString problem = Period::Problem(text);
  if (!problem.isEmpty())
    throw ValidationError(QStringLiteral("Invalid Period Range! The %1 period '%2' is not valid: %3.")
                              .arg(QLatin1String(which), text, problem));
  return Period::Parse(text);
}

QString TemplateOfRun(RunMode mode, const RunChoices& choices, const QString& templatesFolder) {
  if (mode != RunMode::Workbook) return QString();
  const ReportKindItem* kind = choices.Kind();
  if (kind == nullptr) return QString();  // an unlisted kind is refused on its own
  if (kind->csv == CsvForm::Grid && choices.exportCsv) return QString();  // the grid needs no template
  return QDir::cleanPath(
      QFileInfo(QDir(templatesFolder).filePath(QString::fromLatin1(kind->templateName))).absoluteFilePath());
}

}  // namespace

QString RunRequest::CycleLetters() const {
  return extraction::BuildCycleSelection(extraction.cycleIndex, extraction.includedSpecial,
                                         extraction.includedBonus);
}

RunRequest MakeRunRequest(RunMode mode, const RunChoices& choices, const QString& userId,
                          const QString& templatesFolder) {
  RunRequest request;
  request.mode = mode;
  // Both ends are real months and the range runs forwards.
  request.from = RangeEnd(choices.periodFrom, "from");
  request.to = RangeEnd(choices.periodTo, "to");
  if (request.from > request.to) throw ValidationError(QStringLiteral("Invalid Period Range!"));
  const QString rangeProblem = Period::RangeProblem(request.from, request.to);
  if (!rangeProblem.isEmpty())
    throw ValidationError(QStringLiteral("Invalid Period Range! %1.")
                              .arg(rangeProblem.left(1).toUpper() + rangeProblem.mid(1)));
  request.kind = choices.Kind();
  request.kindNumber = choices.reportKind;
  request.kindText = choices.ReportKindText();
  request.templatePath = TemplateOfRun(mode, choices, templatesFolder);
  request.extraction = choices.Extraction();
  request.exportCsv = choices.exportCsv;
  request.varianceThreshold = choices.varianceThreshold;
  request.userId = userId;
  return request;
}

}  // namespace tarno
