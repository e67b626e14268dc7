// The costing preview: painting on the preview's printer, the opening size and zoom, and the
// export button.
#include "preview/CostingPreviewDialog.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPageLayout>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>
#include <QtMath>
#include <algorithm>

#include "base/Errors.h"
#include "context/UserInterface.h"
#include "costing/CostingExport.h"
#include "costing/CostingPageGeometry.h"

namespace tarno::preview {

using namespace tarno::costing;

namespace {

void SetUpLetterPrinter(QPrinter* printer) {
  printer->setResolution(600);
  printer->setDocName(QStringLiteral("Report"));
  printer->setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
  // Positions are measured from the paper's corner; the report keeps its own margins
  // (after the layout, which would otherwise reset it).
  printer->setFullPage(true);
}

// Room around a page in the preview's view: the view's border and scroll bar and the space and
// shadow that the preview keeps around each page (a Letter page at 100% needs a view of about
// 1166 pixels in height at 96 dots per inch).
constexpr int kRoomAroundPagePixels = 120;

}  // namespace

CostingPreviewDialog::CostingPreviewDialog(std::shared_ptr<const CostingReport> report, QWidget* parent)
    : QPrintPreviewDialog(parent), m_report(std::move(report)) {
  SetUpLetterPrinter(printer());
  setWindowTitle(QStringLiteral("Report"));
  connect(this, &QPrintPreviewDialog::paintRequested, this, &CostingPreviewDialog::PaintAllPages);

  m_exportAction = new QAction(QStringLiteral("Export..."), this);
  m_exportAction->setObjectName(QStringLiteral("exportAction"));
  m_exportAction->setToolTip(QStringLiteral("Export the report to PDF, HTML, XLSX, PNG or text"));
  connect(m_exportAction, &QAction::triggered, this, &CostingPreviewDialog::AskAndExport);
  if (auto* toolBar = findChild<QToolBar*>()) {
    toolBar->addSeparator();
    toolBar->addAction(m_exportAction);
  } else {
    addAction(m_exportAction);
  }
  // Maximised where the window manager does so; where it does not (or without one), the window
  // still opens large enough for a whole page rather than at its small natural size.
  resize(OpeningSize());
  setWindowState(windowState() | Qt::WindowMaximized);
}

QSize CostingPreviewDialog::OpeningSize() {
  // At 100% the preview draws the paper at the screen's logical resolution.
  const QSizeF inches = printer()->pageLayout().fullRect(QPageLayout::Inch).size();
  const QSize page(qCeil(inches.width() * logicalDpiX()), qCeil(inches.height() * logicalDpiY()));
  QSize size(page.width() + kRoomAroundPagePixels, page.height() + kRoomAroundPagePixels);
  if (const auto* toolBar = findChild<QToolBar*>()) {
    size.rheight() += toolBar->sizeHint().height();
    size.setWidth(std::max(size.width(), toolBar->sizeHint().width()));
  }
  if (const QScreen* shownOn = screen()) size = size.boundedTo(shownOn->availableGeometry().size());
  return size;
}

CostingPreviewDialog::~CostingPreviewDialog() = default;

void CostingPreviewDialog::showEvent(QShowEvent* event) {
  QPrintPreviewDialog::showEvent(event);
  // The preview sets its own zoom when it first lays out the pages; ours comes after that.
  QTimer::singleShot(0, this, &CostingPreviewDialog::ApplyOpeningZoom);
}

void CostingPreviewDialog::ApplyOpeningZoom() {
  if (auto* preview = findChild<QPrintPreviewWidget*>()) {
    // 100%, unless the window cannot show a whole page at that size: then the largest zoom that
    // does.
    preview->fitInView();
    const qreal wholePage = preview->zoomFactor();
    preview->setZoomMode(QPrintPreviewWidget::CustomZoom);
    preview->setZoomFactor(std::min<qreal>(1.0, wholePage));
    // Zooming keeps the middle of the view; the operator starts reading at the top of page 1.
    if (auto* view = preview->findChild<QAbstractScrollArea*>()) {
      view->verticalScrollBar()->setValue(view->verticalScrollBar()->minimum());
      view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->minimum());
    }
  }
}

void CostingPreviewDialog::PaintAllPages(QPrinter* printer) {
  QPainter painter;
  if (!painter.begin(printer)) return;
  for (int i = 0; i < m_report->PageCount(); ++i) {
    if (i > 0) printer->newPage();
    m_report->paintPage(i, painter);
  }
  painter.end();
}

QStringList CostingPreviewDialog::ExportTo(const QString& path) {
  try {
    const QStringList written = ExportCostingReport(*m_report, path);
    if (!written.isEmpty()) CurrentUserInterface().OfferToOpen(written.first());
    return written;
  } catch (const Error& e) {
    QMessageBox::critical(this, QStringLiteral("Export"), e.Text());
    return {};
  }
}

void CostingPreviewDialog::AskAndExport() {
  const QStringList filters = CostingExportFilters();
  QString chosenFilter = filters.first();
  QString path =
      QFileDialog::getSaveFileName(this, QStringLiteral("Export Report"), QStringLiteral("Report.pdf"),
                                   filters.join(QStringLiteral(";;")), &chosenFilter);
  if (path.isEmpty()) return;
  // A name typed without an extension takes the chosen device's.
  const qsizetype chosen = filters.indexOf(chosenFilter);
  if (QFileInfo(path).suffix().isEmpty() && chosen >= 0)
    path += u'.' + QLatin1String(CostingDevices()[chosen].extension);
  ExportTo(path);
}

void ShowCostingPreview(std::shared_ptr<const CostingReport> report, QWidget* parent) {
  CostingPreviewDialog dialog(std::move(report), parent);
  dialog.exec();
}

}  // namespace tarno::preview
