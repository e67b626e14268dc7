// The preview offscreen: maximised, a whole page in view once shown (at 100% where the screen has
// room), an "Export..." button in its tool bar, and the printer it paints on set to Letter from the
// paper's corner.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QGraphicsItem>
#include <QGraphicsView>
#include <QPrintPreviewWidget>
#include <QScreen>
#include <QToolBar>

#include "common/TestSupport.h"
#include "context/UserInterface.h"
#include "costing/CostingFixtures.h"
#include "preview/CostingPreviewDialog.h"

namespace tarno::preview {
namespace {

using costing::CostingReport;

class SilentInterface final : public UserInterface {
 public:
  SilentInterface() { SetUserInterface(this); }
  ~SilentInterface() override { SetUserInterface(nullptr); }
  void ShowMessage(const QString&) override {}
  void ShowWarning(const QString&) override {}
  void ShowError(const QString& text) override { errors << text; }
  bool Confirm(const QString&) override { return false; }
  void OfferToOpen(const QString& path) override { offered << path; }
  QStringList errors, offered;
};

// The first page lies wholly inside the preview's view.
void ExpectWholeFirstPageVisible(QWidget& preview) {
  auto* view = preview.findChild<QGraphicsView*>();
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->scene(), nullptr);
  QGraphicsItem* first = nullptr;
  for (QGraphicsItem* item : view->scene()->items())
    if (first == nullptr || item->sceneBoundingRect().top() < first->sceneBoundingRect().top()) first = item;
  ASSERT_NE(first, nullptr);
  const QRect page = view->mapFromScene(first->sceneBoundingRect()).boundingRect();
  // The page's rectangle, border and shadow included, may round up by a pixel at its edges.
  EXPECT_TRUE(view->viewport()->rect().adjusted(-2, -2, 2, 2).contains(page))
      << "page " << page.width() << "x" << page.height() << " at " << page.x() << "," << page.y()
      << " in a view of " << view->viewport()->width() << "x" << view->viewport()->height();
  EXPECT_GT(page.height(), 300);
}

TEST(CostingPreview, OpensMaximisedShowingAWholePageWithAnExportButton) {
  SilentInterface ui;
  CostingPreviewDialog preview(std::make_shared<const CostingReport>(costing::test::TwoCostCentres()),
                               nullptr);
  EXPECT_TRUE(preview.windowState().testFlag(Qt::WindowMaximized));
  EXPECT_TRUE(preview.printer()->fullPage());
  EXPECT_EQ(preview.printer()->pageLayout().pageSize().id(), QPageSize::Letter);
  EXPECT_EQ(preview.printer()->pageLayout().orientation(), QPageLayout::Portrait);

  auto* toolBar = preview.findChild<QToolBar*>();
  ASSERT_NE(toolBar, nullptr);
  EXPECT_TRUE(toolBar->actions().contains(preview.ExportAction()));
  EXPECT_EQ(preview.ExportAction()->text(), "Export...");

  preview.show();
  QApplication::processEvents();
  QApplication::processEvents();
  auto* pages = preview.findChild<QPrintPreviewWidget*>();
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(pages->pageCount(), 3);  // two cost centres and the company total
  EXPECT_EQ(pages->zoomMode(), QPrintPreviewWidget::CustomZoom);
  // 100%, or less where the screen cannot show a whole page at 100%.
  EXPECT_LE(pages->zoomFactor(), 1.0);
  EXPECT_GT(pages->zoomFactor(), 0.3);
  ExpectWholeFirstPageVisible(preview);

  // A picture for review: $TARNO_SCREENSHOTS/CostingPreview.png when set.
  if (!qEnvironmentVariableIsEmpty("TARNO_SCREENSHOTS")) {
    EXPECT_TRUE(preview.grab().save(qEnvironmentVariable("TARNO_SCREENSHOTS") +
                                    QStringLiteral("/CostingPreview.png")));
  }

  const QString folder = tarno::test::ScratchFolder(QStringLiteral("preview-export"));
  const QStringList written = preview.ExportTo(folder + QStringLiteral("/from-preview.pdf"));
  ASSERT_EQ(written.size(), 1);
  EXPECT_TRUE(QFileInfo::exists(written[0]));
  EXPECT_EQ(ui.offered, written);
  preview.close();
}

// Where the window manager does not maximise the window (or there is none), it opens at the size
// of a whole page at 100% and the tool bar, within the screen, rather than at its natural size.
TEST(CostingPreview, WithoutMaximisingOpensLargeEnoughForAWholePage) {
  SilentInterface ui;
  CostingPreviewDialog preview(std::make_shared<const CostingReport>(costing::test::TwoCostCentres()),
                               nullptr);
  preview.setWindowState(Qt::WindowNoState);
  preview.show();
  QApplication::processEvents();
  QApplication::processEvents();
  const QSize screen = preview.screen()->availableGeometry().size();
  // Letter at the screen's resolution: 8.5 x 11 inches.
  const QSize page(qRound(8.5 * preview.logicalDpiX()), qRound(11.0 * preview.logicalDpiY()));
  EXPECT_GE(preview.width(), std::min(page.width(), screen.width()));
  EXPECT_GE(preview.height(), std::min(page.height(), screen.height()));
  EXPECT_LE(preview.width(), screen.width());
  EXPECT_LE(preview.height(), screen.height());
  ExpectWholeFirstPageVisible(preview);
  if (!qEnvironmentVariableIsEmpty("TARNO_SCREENSHOTS")) {
    EXPECT_TRUE(preview.grab().save(qEnvironmentVariable("TARNO_SCREENSHOTS") +
                                    QStringLiteral("/CostingPreviewNotMaximised.png")));
  }
  preview.close();
}

}  // namespace
}  // namespace tarno::preview
