#include "pages/blueprint/node_panel/node_panel_page.h"

#include "../index/controller/blueprint_controller_fixture.h"
#include "blueprint_core/models/blueprint_node_catalog.h"
#include "common/i18n/translation.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/fields/input_widget.h"
#include "pages/blueprint/blueprint_canvas/input/blueprint_canvas_gestures.h"
#include "pages/blueprint/node_panel/node_category_column.h"
#include "pages/blueprint/node_panel/node_panel_controller.h"
#include "pages/blueprint/node_panel/node_tile.h"
#include "support/scoped_locale.h"
#include "support/style_sheet_reach.h"

#include <QLineEdit>
#include <QMimeData>
#include <QTest>

#include <gmock/gmock.h>

namespace kw::test {
namespace {

TEST(BlueprintNodePanelTables, CategoryRowsFollowTheFixedTable) {
  const auto& entries = nodeCategoryEntries();
  EXPECT_EQ(entries[0].filter, std::nullopt);
  EXPECT_EQ(entries[0].labelKey, "all_label");
  EXPECT_EQ(entries[1].filter, BlueprintNodeCategory::market);
  EXPECT_EQ(entries[11].filter, BlueprintNodeCategory::event);
  EXPECT_EQ(entries[6].labelKey, "blueprint_node_category_risk_label");
  for (int row = 0; row < kNodeCategoryRowCount; ++row) {
    EXPECT_EQ(nodeCategoryRow(entries[static_cast<size_t>(row)].filter), row);
    EXPECT_EQ(NodePanelPage::categoryLabel(entries[static_cast<size_t>(row)].filter),
              entries[static_cast<size_t>(row)].labelKey);
  }
  // A filter the table does not hold shows as "all".
  EXPECT_EQ(nodeCategoryRow(static_cast<BlueprintNodeCategory>(99)), 0);
}

TEST(BlueprintNodePanelTables, RowsAre34HighFrom16) {
  const std::vector<std::pair<double, std::optional<int>>> cases = {
      {15.9, std::nullopt}, {16, 0}, {49.9, 0}, {50, 1}, {16 + 34 * 11.5, 11}, {16 + 34 * 12, std::nullopt},
      {-1, std::nullopt},   {std::numeric_limits<double>::quiet_NaN(), std::nullopt}};
  for (const auto& [y, row] : cases) EXPECT_EQ(nodeCategoryRowAt(y), row) << y;
}

TEST(BlueprintNodePanelTables, TheDragCarriesTheSchemaId) {
  const BlueprintNodeSchemaPtr sma = BlueprintNodeCatalog::instance().schemaById("indicator.sma");
  ASSERT_TRUE(sma);
  const std::unique_ptr<QMimeData> data = buildNodeSchemaMimeData(*sma);
  EXPECT_TRUE(data->hasFormat(kBlueprintNodeSchemaMimeType));
  EXPECT_EQ(data->data(kBlueprintNodeSchemaMimeType), QByteArray("indicator.sma"));
  // The box is 200 wide; the shadow falls to its right and below only, so
  // the picture's corner is the box's.
  const QPixmap picture = renderNodeDragImage(sma->title, 2);
  EXPECT_EQ(picture.deviceIndependentSize().width(), 206);
  const QImage image = picture.toImage();
  EXPECT_GT(qAlpha(image.pixel(2 * 100, 1)), 200);  // the top border, at the very top
}

class BlueprintNodePanelTest : public BlueprintControllerFixture {
 protected:
  NodePanelPage& showPanel() {
    BlueprintController& editor = controller ? *controller : make();
    facade = std::make_unique<NodePanelController>(editor);
    page = std::make_unique<NodePanelPage>(*facade);
    page->resize(320, 700);
    page->show();
    return *page;
  }
  void type(const QString& text) {
    QLineEdit* line = page->searchField()->lineEditor();
    line->selectAll();
    QTest::keyClick(line, Qt::Key_Backspace);
    if (!text.isEmpty()) QTest::keyClicks(line, text);
  }
  QStringList shownIds() const {
    QStringList ids;
    for (const NodeTile* tile : page->tiles()) ids.push_back(tile->schema().id);
    return ids;
  }
  NodeTile* tileOf(const QString& id) const {
    for (NodeTile* tile : page->tiles()) {
      if (tile->schema().id == id) return tile;
    }
    return nullptr;
  }
  void clickAdd(const QString& id) {
    NodeTile* tile = tileOf(id);
    ASSERT_TRUE(tile) << id.toStdString();
    QTest::mouseClick(tile->addButton(), Qt::LeftButton);
  }
  void tapRow(int row) {
    QTest::mouseClick(page->categoryColumn(), Qt::LeftButton, {},
                      QPoint(40, static_cast<int>(nodeCategoryRowTop(row) + kNodeCategoryRowHeight / 2)));
  }
  void TearDown() override {
    page.reset();
    facade.reset();
    BlueprintControllerFixture::TearDown();
  }

  std::unique_ptr<NodePanelController> facade;
  std::unique_ptr<NodePanelPage> page;
};

TEST_F(BlueprintNodePanelTest, TypingFiltersAtOnceAndTellsWhenNothingMatches) {
  showPanel();
  const size_t all = controller->nodeSchemas().size();
  EXPECT_EQ(page->tiles().size(), all);

  // Blanks around the text, other case, a part of the id.
  for (const QString& text : {QStringLiteral(" SMA "), QStringLiteral("Indicator.Sm")}) {
    type(text);
    EXPECT_EQ(controller->state().nodeSearchKeyword.current(), text);
    EXPECT_TRUE(shownIds().contains("indicator.sma")) << text.toStdString();
    EXPECT_LT(page->tiles().size(), all);
    EXPECT_FALSE(page->isShowingEmptyNotice());
  }

  type(QStringLiteral("no such node anywhere"));
  EXPECT_TRUE(page->tiles().empty());
  EXPECT_TRUE(page->isShowingEmptyNotice());
  EXPECT_EQ(page->emptyNotice()->text(), kw::tr("node_not_found"));

  type({});
  EXPECT_FALSE(page->isShowingEmptyNotice());
  EXPECT_EQ(page->tiles().size(), all);
}

TEST_F(BlueprintNodePanelTest, SectionsAndTilesFollowTheGroupingAsTheFilterChanges) {
  showPanel();
  // Narrowing and widening again reuses tiles; the order must still be the grouping's.
  for (const QString& text : {QString(), QStringLiteral("order"), QStringLiteral("a"), QStringLiteral("sma"), QString()}) {
    type(text);
    const auto grouped = controller->groupedNodeSchemas();
    ASSERT_EQ(page->sections().size(), grouped.size()) << text.toStdString();
    QStringList expected;
    for (size_t i = 0; i < grouped.size(); ++i) {
      EXPECT_EQ(page->sections()[i]->category(), grouped[i].first);
      for (const auto& schema : grouped[i].second) expected.push_back(schema->id);
    }
    EXPECT_EQ(shownIds(), expected) << text.toStdString();
    for (const NodeTile* tile : page->tiles()) EXPECT_FALSE(tile->isHidden());
  }
  const NodeTile* sma = tileOf("indicator.sma");
  ASSERT_TRUE(sma);
  EXPECT_EQ(sma->titleWidget()->text(), sma->schema().title);
  EXPECT_LE(sma->descriptionWidget()->shownLines().size(), 2);
  EXPECT_EQ(sma->addButton()->label()->text(), kw::tr("add"));
}

TEST_F(BlueprintNodePanelTest, TheListShowsThePanelsGroundWithNoStyleSheetOverItsTiles) {
  showPanel();
  ASSERT_FALSE(page->tiles().empty());
  // A style sheet over the list would make Qt keep its rules for each of
  // the hundreds of widgets below it.
  for (const NodeTile* tile : page->tiles()) ASSERT_THAT(styleSheetReached(*tile), ::testing::IsEmpty());
  // The list and its content fill nothing: above a tile's title the
  // panel's own ground shows, as it does beside the header's title.
  const QImage image = page->grab().toImage();
  const NodeTile* first = page->tiles().front();
  const QPoint inTile = first->mapTo(page.get(), QPoint(first->width() / 2, 2));
  EXPECT_EQ(image.pixel(inTile), image.pixel(2, 2));
}

TEST_F(BlueprintNodePanelTest, CategoryTapsFilterAndSlideTheHighlight) {
  showPanel();
  NodeCategoryColumn* column = page->categoryColumn();
  int previous = 0;
  for (const int row : {5, 1, 11, 0}) {
    tapRow(row);
    const std::optional<BlueprintNodeCategory> filter = nodeCategoryEntries()[static_cast<size_t>(row)].filter;
    EXPECT_EQ(controller->state().nodeCategoryFilter.current(), filter) << row;
    EXPECT_EQ(column->selectedRow(), row);
    if (filter) {
      for (const NodeTile* tile : page->tiles()) EXPECT_EQ(tile->schema().category, *filter);
    }
    // From the old row to the new one over 180 ms, eased at both ends.
    EXPECT_DOUBLE_EQ(column->highlightTop(), nodeCategoryRowTop(previous));
    time->advance(90);
    EXPECT_NEAR(column->highlightTop(), (nodeCategoryRowTop(previous) + nodeCategoryRowTop(row)) / 2, 0.5);
    time->advance(90);
    EXPECT_DOUBLE_EQ(column->highlightTop(), nodeCategoryRowTop(row));
    EXPECT_DOUBLE_EQ(column->selectedShare(row), 1);
    previous = row;
  }

  // A filter set elsewhere selects its row too.
  controller->setNodeCategoryFilter(BlueprintNodeCategory::order);
  EXPECT_EQ(column->selectedRow(), 7);
}

TEST_F(BlueprintNodePanelTest, APanelOpenedOnAFilterShowsItsRowAtOnce) {
  make().setNodeCategoryFilter(BlueprintNodeCategory::risk);
  showPanel();
  EXPECT_EQ(page->categoryColumn()->selectedRow(), 6);
  EXPECT_DOUBLE_EQ(page->categoryColumn()->highlightTop(), nodeCategoryRowTop(6));
  ASSERT_FALSE(page->tiles().empty());
  for (const NodeTile* tile : page->tiles()) EXPECT_EQ(tile->schema().category, BlueprintNodeCategory::risk);
}

TEST_F(BlueprintNodePanelTest, AddPutsTheNodeAtTheVisibleCentre) {
  openDocuments({editorDocument("bp", {})});
  showPanel();
  clickAdd("indicator.sma");
  ASSERT_EQ(activeDocument()->nodes().size(), 1u);
  // The canvas is not laid out yet.
  EXPECT_EQ(activeDocument()->nodes().back()->position(), QPointF(120, 120));
  EXPECT_EQ(lastLogLevel(), "INFO");
  EXPECT_EQ(lastLog(), kw::tr("blueprint_added_node_log", {{"name", tileOf("indicator.sma")->schema().title}}));
  EXPECT_EQ(controller->state().selectedNodeId.current(), activeDocument()->nodes().back()->id());

  controller->updateCanvasViewportSize(QSizeF(800, 600));
  controller->setCanvasZoom(2);
  controller->setCanvasOffset(QPointF(100, 50));
  clickAdd("indicator.sma");
  ASSERT_EQ(activeDocument()->nodes().size(), 2u);
  EXPECT_EQ(activeDocument()->nodes().back()->position(), QPointF((400 - 100) / 2.0, (300 - 50) / 2.0));
}

TEST_F(BlueprintNodePanelTest, AddAtTheNodeLimitWarnsAndAddsNothing) {
  BlueprintNodeList nodes;
  for (int i = 0; i < BlueprintController::kMaxNodes; ++i) {
    nodes.push_back(placedNode(QStringLiteral("n%1").arg(i), "tool.add", QPointF(i, 0)));
  }
  openDocuments({editorDocument("bp", std::move(nodes))});
  showPanel();
  clickAdd("indicator.sma");
  EXPECT_EQ(activeDocument()->nodes().size(), static_cast<size_t>(BlueprintController::kMaxNodes));
  EXPECT_EQ(lastLogLevel(), "WARN");
  EXPECT_EQ(lastLog(), kw::tr("blueprint_node_limit_reached"));
}

TEST_F(BlueprintNodePanelTest, ALanguageSwitchShowsTheCatalogInTheNewLanguage) {
  ScopedLocale english(kLocaleEnUs);
  showPanel();
  const QString before = tileOf("indicator.sma")->descriptionWidget()->text();
  Translations::instance().setLocale(kLocaleZhCn);
  const BlueprintNodeSchemaPtr chinese = BlueprintNodeCatalog::instance().schemaById("indicator.sma");
  ASSERT_TRUE(chinese);
  ASSERT_NE(chinese->description, before);
  EXPECT_EQ(tileOf("indicator.sma")->descriptionWidget()->text(), chinese->description);
}

}  // namespace
}  // namespace kw::test
