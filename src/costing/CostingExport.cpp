// Choosing an export device by extension, and the page file names of multi-page devices.
#include "costing/CostingExport.h"

#include <QFile>
#include <QFileInfo>
#include <memory>
#include <vector>

#include "base/Errors.h"
#include "base/OutputFiles.h"

namespace tarno::costing {

// The writers, each in its own Costing<Name>Device.cpp.
QStringList WriteCostingPdf(const CostingReport& report, const QString& path);
QStringList WriteCostingHtml(const CostingReport& report, const QString& path);
QStringList WriteCostingXlsx(const CostingReport& report, const QString& path);
QStringList WriteCostingPng(const CostingReport& report, const QString& path);
QStringList WriteCostingText(const CostingReport& report, const QString& path);

namespace {

constexpr CostingDeviceEntry kDevices[] = {
    {"pdf", "PDF document", WriteCostingPdf},     {"html", "HTML pages", WriteCostingHtml},
    {"xlsx", "Excel workbook", WriteCostingXlsx}, {"png", "PNG images", WriteCostingPng},
    {"txt", "Plain text", WriteCostingText},
};

}  // namespace

const CostingDeviceEntry& CostingDeviceForFile(const QString& path) {
  const QString extension = QFileInfo(path).suffix().toLower();
  for (const CostingDeviceEntry& entry : kDevices) {
    if (extension == QLatin1String(entry.extension)) return entry;
  }
  QStringList extensions = CostingExtensionList().split(u' ');
  const QString last = extensions.takeLast();
  throw UsageError(
      QStringLiteral("The costing report cannot be exported to '%1': the file name must end in %2 or %3.")
          .arg(path, extensions.join(QStringLiteral(", ")), last));
}

std::span<const CostingDeviceEntry> CostingDevices() {
  return kDevices;
}

QString CostingExtensionList() {
  QStringList extensions;
  for (const CostingDeviceEntry& entry : kDevices) extensions.append(u'.' + QLatin1String(entry.extension));
  return extensions.join(u' ');
}

QStringList CostingExportFilters() {
  QStringList filters;
  for (const CostingDeviceEntry& entry : kDevices)
    filters.append(
        QStringLiteral("%1 (*.%2)").arg(QLatin1String(entry.description), QLatin1String(entry.extension)));
  return filters;
}

QString CostingPageFileName(const QString& target, int index) {
  if (index == 0) return target;
  const QFileInfo info(target);
  const QString base = info.completeBaseName() + QString::number(index + 1);
  const QString name = info.suffix().isEmpty() ? base : base + u'.' + info.suffix();
  // Same folder as the target, spelt as the target spells it.
  const qsizetype slash = target.lastIndexOf(u'/');
  return slash < 0 ? name : target.left(slash + 1) + name;
}

QStringList WriteCostingPageFiles(const CostingReport& report, const QString& path,
                                  const std::function<bool(int page, QIODevice& file)>& writePage) {
  // Every page is written before any replaces its old file, so that a failed export leaves the
  // previous report's pages together instead of a mixture of old and new ones.
  std::vector<std::unique_ptr<files::ReplacingFile>> pages;
  QStringList written;
  for (int i = 0; i < report.PageCount(); ++i) {
    const QString name = CostingPageFileName(path, i);
    pages.push_back(std::make_unique<files::ReplacingFile>(name, QStringLiteral("costing report page")));
    QFile& file = pages.back()->Device();
    if (!writePage(i, file) || file.error() != QFileDevice::NoError)
      throw OutputError(QStringLiteral("Page %1 of the costing report could not be written to '%2': %3.")
                            .arg(i + 1)
                            .arg(name, file.errorString()));
    written.append(name);
  }
  for (const auto& page : pages) page->Commit();
  // An earlier export of a longer report left pages past this one's last: they would be read as
  // part of this report, so they go (the files this device names by page number, up to the first gap).
  for (int i = report.PageCount();; ++i) {
    const QString stale = CostingPageFileName(path, i);
    if (!QFileInfo(stale).isFile()) break;
    if (!QFile::remove(stale))
      throw OutputError(QStringLiteral("Page %1 of an earlier costing report, '%2', could not be removed; it "
                                       "does not belong to the report just written.")
                            .arg(i + 1)
                            .arg(stale));
  }
  return written;
}

QStringList ExportCostingReport(const CostingReport& report, const QString& path) {
  return CostingDeviceForFile(path).write(report, path);
}

}  // namespace tarno::costing
