// Choosing an export device by extension, and the page file names of multi-page devices.
#include "costing/CostingExport.h"

#include <QFileInfo>
#include <QSaveFile>

#include "base/Errors.h"

namespace tarno::costing {

namespace {

constexpr CostingDeviceEntry kDevices[] = {
    {CostingDevice::Pdf, "pdf", "PDF document", WriteCostingPdf},
    {CostingDevice::Html, "html", "HTML pages", WriteCostingHtml},
    {CostingDevice::Xlsx, "xlsx", "Excel workbook", WriteCostingXlsx},
    {CostingDevice::Png, "png", "PNG images", WriteCostingPng},
    {CostingDevice::Text, "txt", "Plain text", WriteCostingText},
};

const CostingDeviceEntry& DeviceEntryForFile(const QString& path) {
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

}  // namespace

std::span<const CostingDeviceEntry> CostingDevices() {
  return kDevices;
}

QString CostingExtensionList() {
  QStringList extensions;
  for (const CostingDeviceEntry& entry : kDevices) extensions.append(u'.' + QLatin1String(entry.extension));
  return extensions.join(u' ');
}

CostingDevice CostingDeviceForFile(const QString& path) {
  return DeviceEntryForFile(path).device;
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
  QStringList written;
  for (int i = 0; i < report.PageCount(); ++i) {
    const QString name = CostingPageFileName(path, i);
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly) || !writePage(i, file) || !file.commit())
      throw OutputError(QStringLiteral("Page %1 of the costing report could not be written to '%2': %3.")
                            .arg(i + 1)
                            .arg(name, file.errorString()));
    written.append(name);
  }
  return written;
}

QStringList ExportCostingReport(const CostingReport& report, const QString& path) {
  return DeviceEntryForFile(path).write(report, path);
}

}  // namespace tarno::costing
