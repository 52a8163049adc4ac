// The editor as a trader sees it: the grid template open at full HD, then
// with a node selected, on the project tab, and the list on its templates,
// in both languages, and on the project tab at 1280x720; its toolbar at
// 1280x720 and at full HD.
#include "blueprint_core/services/templates/blueprint_template_library.h"
#include "common/i18n/translation.h"
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_fixture.h"
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_page.h"
#include "pages/blueprint/blueprint_canvas/toolbar/blueprint_canvas_toolbar.h"
#include "pages/blueprint/index/page/blueprint_page.h"
#include "pages/blueprint/my_blueprint/my_blueprint_controller.h"
#include "pages/blueprint/node_panel/node_panel_controller.h"
#include "pages/blueprint/property_panel/property_panel_controller.h"
#include "support/golden_image.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

#include <gtest/gtest.h>

namespace kw::test {
namespace {

class BlueprintEditorGoldenTest : public BlueprintCanvasFixture {
 protected:
  void TearDown() override {
    page.reset();
    propertyPanel.reset();
    myBlueprint.reset();
    nodePanel.reset();
    Translations::instance().setLocale(kLocaleEnUs);
    BlueprintCanvasFixture::TearDown();
  }

  QImage shootEditor(QSize size = QSize(1920, 1080)) {
    page->resize(size);
    page->show();
    QApplication::processEvents();
    nextFrame();
    QApplication::processEvents();
    return shoot(*page);
  }

  // The main window's background stands behind the widget.
  static QImage shoot(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1);
    image.fill(QColor::fromRgba(0xFF262626));
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.convertToFormat(QImage::Format_ARGB32);
  }

  // The grid template in the workspace, with the panels' controllers.
  BlueprintDocumentPtr openGrid() {
    BlueprintDocumentPtr grid;
    for (const BlueprintTemplate& t : BlueprintTemplateLibrary::builtIns()) {
      if (t.id == QStringLiteral("tpl_demo_grid_trading")) grid = t.build();
    }
    if (!grid) return grid;
    Translation::ensureRegistered();
    openDocuments({grid});
    controller->state().activeBlueprintId.set(std::nullopt);
    canvas = std::make_unique<BlueprintCanvasController>(*controller);
    nodePanel = std::make_unique<NodePanelController>(*controller);
    myBlueprint = std::make_unique<MyBlueprintController>(*controller);
    propertyPanel = std::make_unique<PropertyPanelController>(*controller);
    return grid;
  }

  // A new page at `size`, the document opened once the canvas knows its
  // size, as a click in the tree does.
  void showOpened(const BlueprintDocumentPtr& document, QSize size) {
    page = std::make_unique<BlueprintPage>(*canvas, *nodePanel, *myBlueprint, *propertyPanel);
    (void)shootEditor(size);
    controller->state().openedBlueprintIds.set({});
    controller->state().activeBlueprintId.set(std::nullopt);
    controller->openBlueprintTab(document->id());
  }

  std::unique_ptr<NodePanelController> nodePanel;
  std::unique_ptr<MyBlueprintController> myBlueprint;
  std::unique_ptr<PropertyPanelController> propertyPanel;
  std::unique_ptr<BlueprintPage> page;
};

TEST_F(BlueprintEditorGoldenTest, TheGridTemplateOpenAtFullHd) {
  const BlueprintDocumentPtr grid = openGrid();
  ASSERT_TRUE(grid);
  QString expressionNode;
  for (const BlueprintNodePtr& node : grid->nodes()) {
    if (node->schemaId() == QStringLiteral("math.expression") && expressionNode.isEmpty()) expressionNode = node->id();
  }
  ASSERT_FALSE(expressionNode.isEmpty());
  for (const Locale& locale : {kLocaleEnUs, kLocaleZhCn}) {
    Translations::instance().setLocale(locale);
    showOpened(grid, QSize(1920, 1080));
    const QString language = locale == kLocaleEnUs ? QStringLiteral("en") : QStringLiteral("zh");
    EXPECT_TRUE(testing::matchesGoldenIn(shootEditor(), QStringLiteral("pages/blueprint/golden"),
                                         QStringLiteral("editor_grid_template_%1").arg(language)));

    controller->selectNode(expressionNode);
    EXPECT_TRUE(testing::matchesGoldenIn(shootEditor(), QStringLiteral("pages/blueprint/golden"),
                                         QStringLiteral("editor_node_selected_%1").arg(language)));
    propertyPanel->switchBottomTab(BlueprintPropertyPanelTab::runtime);
    EXPECT_TRUE(testing::matchesGoldenIn(shootEditor(), QStringLiteral("pages/blueprint/golden"),
                                         QStringLiteral("editor_runtime_tab_%1").arg(language)));
    propertyPanel->switchBottomTab(BlueprintPropertyPanelTab::property);
    controller->selectNode(std::nullopt);
    controller->blueprintTemplates().assign(BlueprintTemplateLibrary::builtIns());
    myBlueprint->switchBottomTab(MyBlueprintBottomTab::template_);
    EXPECT_TRUE(testing::matchesGoldenIn(shootEditor(), QStringLiteral("pages/blueprint/golden"),
                                         QStringLiteral("editor_templates_tab_%1").arg(language)));
    myBlueprint->switchBottomTab(MyBlueprintBottomTab::blueprint);
    // At 1280x720 the node panel's and the parameters' add buttons say their words whole.
    propertyPanel->switchBottomTab(BlueprintPropertyPanelTab::runtime);
    EXPECT_TRUE(testing::matchesGoldenIn(shootEditor(QSize(1280, 720)), QStringLiteral("pages/blueprint/golden"),
                                         QStringLiteral("editor_runtime_tab_1280x720_%1").arg(language)));
    propertyPanel->switchBottomTab(BlueprintPropertyPanelTab::property);
    page.reset();
  }
}

// A template made into a new blueprint opens fitted to the canvas as far as
// the zoom goes, and with no card covering another.
TEST_F(BlueprintEditorGoldenTest, ATemplateOpensFittedAndUncoveredAt1280x720) {
  std::optional<BlueprintTemplate> grid;
  for (const BlueprintTemplate& t : BlueprintTemplateLibrary::builtIns()) {
    if (t.id == QStringLiteral("tpl_demo_grid_trading")) grid = t;
  }
  ASSERT_TRUE(grid);
  Translation::ensureRegistered();
  make();
  canvas = std::make_unique<BlueprintCanvasController>(*controller);
  nodePanel = std::make_unique<NodePanelController>(*controller);
  myBlueprint = std::make_unique<MyBlueprintController>(*controller);
  propertyPanel = std::make_unique<PropertyPanelController>(*controller);
  page = std::make_unique<BlueprintPage>(*canvas, *nodePanel, *myBlueprint, *propertyPanel);
  (void)shootEditor({1280, 720});
  awaitSync(controller->createBlueprint(QStringLiteral("Grid"), grid));
  const QImage shot = shootEditor({1280, 720});

  const BlueprintDocumentPtr opened = activeDocument();
  ASSERT_TRUE(opened);
  std::vector<QRectF> boxes;
  for (const BlueprintNodePtr& node : opened->nodes()) boxes.push_back(controller->resolveCanvasNodeRect(*node));
  for (size_t i = 0; i < boxes.size(); ++i) {
    for (size_t j = i + 1; j < boxes.size(); ++j) EXPECT_FALSE(boxes[i].intersects(boxes[j])) << i << " " << j;
  }
  const BlueprintState& state = controller->state();
  const std::optional<QRectF> bounds = controller->resolveBlueprintContentBounds(*opened);
  ASSERT_TRUE(bounds);
  const double zoom = state.zoom.current();
  const QPointF offset = state.canvasOffset.current();
  const QRectF shown(bounds->topLeft() * zoom + offset, bounds->size() * zoom);
  // Zoomed out as far as the fit needs, within the zoom limits: the grid
  // template is wider than a 1280-pixel editor's canvas even at the least
  // zoom, so its left edge (where the flow starts) stands at the margin,
  // and its full height is in view, centred.
  const QSizeF viewport = state.canvasViewportSize.current();
  const double fit = std::min((viewport.width() - 80) / bounds->width(), (viewport.height() - 80) / bounds->height());
  ASSERT_LT(fit, kBlueprintMinZoom);
  EXPECT_DOUBLE_EQ(zoom, kBlueprintMinZoom);
  EXPECT_NEAR(shown.left(), 40, 1);
  EXPECT_GT(shown.right(), viewport.width());
  EXPECT_NEAR(shown.center().y(), viewport.height() / 2, 1);
  EXPECT_GE(shown.top(), 0);
  EXPECT_LE(shown.bottom(), viewport.height());
  EXPECT_TRUE(testing::matchesGoldenIn(shot, QStringLiteral("pages/blueprint/golden"),
                                       QStringLiteral("editor_template_opened_1280x720")));
}

// The toolbar over the opened template, each item it shows whole, also
// after a language switch: where the items do not all fit, those from the
// first one the edge of its scrolling part cuts wait out of sight for the
// wheel.
TEST_F(BlueprintEditorGoldenTest, TheToolbarShowsOnlyWholeItems) {
  const BlueprintDocumentPtr grid = openGrid();
  ASSERT_TRUE(grid);
  struct Screen {
    const char* name;
    QSize size;
  };
  for (const Screen& screen : {Screen{"1280x720", QSize(1280, 720)}, Screen{"1920x1080", QSize(1920, 1080)}}) {
    for (const Locale& locale : {kLocaleEnUs, kLocaleZhCn}) {
      const QString name = QStringLiteral("editor_toolbar_%1_%2")
                               .arg(QString::fromLatin1(screen.name),
                                    locale == kLocaleEnUs ? QStringLiteral("en") : QStringLiteral("zh"));
      // Opened in English, then in the language of the row: Chinese comes
      // by a switch on the open editor, as from the settings.
      Translations::instance().setLocale(kLocaleEnUs);
      showOpened(grid, screen.size);
      (void)shootEditor(screen.size);
      Translations::instance().setLocale(locale);
      (void)shootEditor(screen.size);
      BlueprintCanvasToolbar& bar = *page->canvasPage()->toolbar();
      const QScrollArea& left = *bar.leftPart();
      const int from = left.horizontalScrollBar()->value();
      const int to = from + left.viewport()->width();
      for (const QWidget* item : left.widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!item->isVisible()) continue;
        EXPECT_GE(item->x(), from) << name.toStdString() << " " << item->objectName().toStdString();
        EXPECT_LE(item->x() + item->width(), to) << name.toStdString() << " " << item->objectName().toStdString();
      }
      EXPECT_TRUE(testing::matchesGoldenIn(shoot(bar), QStringLiteral("pages/blueprint/golden"), name));
      page.reset();
    }
  }
}

}  // namespace
}  // namespace kw::test
