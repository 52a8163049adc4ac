/*
 * Runs the whole property panel page against a real controller and checks which content a
 * selection brings up and what its buttons and fields write back. showPanel() opens one fixed
 * graph and builds the page on it, select() sets the selection state directly, and click() sends a
 * mouse press and lets the page settle. The tests then compare the widgets with the controller's
 * state in both directions: edits must reach the document, and document changes must reach the
 * widgets. showPanel() has to come first in each test, because the page and its facade don't exist
 * before it.
 */
#include "pages/blueprint/property_panel/property_panel_page.h"

#include "../blueprint_canvas/blueprint_canvas_fixture.h"
#include "blueprint_core/models/blueprint_node_catalog.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/fields/input_widget.h"
#include "kit/widgets/pickers/color_picker_dropdown.h"
#include "kit/widgets/text_widget.h"
#include "pages/blueprint/property_panel/blocks/canvas_group_title_editor.h"
#include "pages/blueprint/property_panel/blocks/property_canvas_group_block.h"
#include "pages/blueprint/property_panel/blocks/property_connection_info.h"
#include "pages/blueprint/property_panel/blocks/property_connection_tile.h"
#include "pages/blueprint/property_panel/blocks/property_connections_section.h"
#include "pages/blueprint/property_panel/blocks/property_node_info.h"
#include "pages/blueprint/property_panel/blocks/property_panel_header_tab.h"
#include "pages/blueprint/property_panel/property_panel_controller.h"
#include "pages/blueprint/property_panel/runtime/project_runtime_tab.h"
#include "pages/window/backtest/back_test_chart_visual_scene_colors.h"
#include "support/scoped_locale.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

namespace kw::test {
namespace {

using Content = PropertyPanelPage::Content;

// The member list is fixed to "sma", a node that showPanel() places, so a board made here refers
// to an existing node.
BlueprintCanvasGroup board(const QString& id, const QString& title, const QString& color) {
  BlueprintCanvasGroup group;
  group.id = id;
  group.title = title;
  group.color = color;
  group.nodeIds = {QStringLiteral("sma")};
  return group;
}

// The schema is dereferenced without a check, so the id must be one the catalog knows;
// "vendor.unknown" can't be passed here.
QString schemaTitle(const char* schemaId) {
  return BlueprintNodeCatalog::instance().schemaById(QString::fromLatin1(schemaId))->title;
}

class PropertyPanelPageTest : public BlueprintCanvasFixture {
 protected:
  // The page is built on a reference to the facade, and the facade on the controller, so they are
  // taken down in the reverse order before the base fixture goes.
  void TearDown() override {
    page.reset();
    facade.reset();
    BlueprintCanvasFixture::TearDown();
  }

  // Nodes: "sma" and "cmp" wired sma -> cmp, "lonely" without wires,
  // "ghost" of a type the catalog does not know, wired ghost -> cmp; the
  // boards given.
  PropertyPanelPage& showPanel(const std::vector<BlueprintCanvasGroup>& groups = {board("g1", "Plan", "#2F80ED")}) {
    // The boards enter the document as JSON, so their titles and colours reach the page through
    // the document and not by direct assignment.
    ValueList list;
    for (const BlueprintCanvasGroup& group : groups) list.push_back(group.toJson());
    openDocuments({editorDocument(
        "bp",
        {placedNode("sma", "indicator.sma", {100, 100}), placedNode("cmp", "logic.compare", {400, 100}),
         placedNode("lonely", "indicator.sma", {100, 400}), placedNode("ghost", "vendor.unknown", {100, 700})},
        {{.id = "e1", .fromNodeId = "sma", .fromPortKey = "value", .toNodeId = "cmp", .toPortKey = "a"},
         {.id = "e2",
          .fromNodeId = "ghost",
          .fromPortKey = "out",
          .toNodeId = "cmp",
          .toPortKey = "b",
          .flowKind = BlueprintFlowKind::event}},
        Value::object({{"canvasGroups", Value(std::move(list))}}))});
    facade = std::make_unique<PropertyPanelController>(*controller);
    page = std::make_unique<PropertyPanelPage>(*facade);
    page->resize(360, 900);
    page->show();
    page->activateWindow();
    // Qt gives keyboard focus only to widgets in the active window, and the title field tests
    // depend on that focus.
    QApplication::setActiveWindow(page.get());
    QApplication::processEvents();
    return *page;
  }

  // Sets every selection value on each call, so an omitted one is cleared and nothing is left over
  // from an earlier call. Writing the state directly also allows combinations such as a node, a
  // wire and a board at once, and ids that don't exist. The set of node ids is written before the
  // single id, so whoever reacts to the single id already finds the matching set.
  void select(std::optional<QString> node, std::optional<QString> connection, std::optional<QString> group) {
    BlueprintState& state = controller->state();
    state.selectedNodeIds.set(node ? QSet<QString>{*node} : QSet<QString>{});
    state.selectedNodeId.set(std::move(node));
    state.selectedConnectionId.set(std::move(connection));
    state.selectedCanvasGroupId.set(std::move(group));
    QApplication::processEvents();
  }

  std::optional<BlueprintCanvasGroup> group(const QString& id) const { return controller->canvasGroupById(id); }

  // A button taps a frame later when a field had the focus.
  void click(QWidget* widget, QPoint at = {}) {
    // A failed ASSERT leaves only this helper; the calling test goes on. A default QPoint means
    // the centre, and since QPoint(0, 0) is null too, the exact top left corner can't be asked
    // for.
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at.isNull() ? widget->rect().center() : at);
    QApplication::processEvents();
    nextFrame();
  }

  // Valid only while a board is shown, as canvasGroupBlock() is null for the other contents. The
  // returned line belongs to that block.
  QLineEdit* titleLine() const { return page->canvasGroupBlock()->titleEditor()->field()->lineEditor(); }

  ScopedLocale locale{kLocaleEnUs};
  std::unique_ptr<PropertyPanelController> facade;
  std::unique_ptr<PropertyPanelPage> page;
};

TEST_F(PropertyPanelPageTest, TheSelectionPicksTheContentByPrecedence) {
  showPanel();
  struct Case {
    std::optional<QString> node, connection, group;
    Content content;
  };
  // The precedence is no simple ranking: a board beats a lone node and a wire beats a board, yet a
  // node beats a wire. With all three set the node is shown, so adding "e1" to "sma" and "g1"
  // turns the content from the board to the node. An id that doesn't resolve counts as not set,
  // which is why "ghost" with "e2" shows the wire.
  const std::vector<Case> cases = {
      {{}, {}, {}, Content::placeholder},
      {"sma", {}, "g1", Content::canvasGroup},  // the board wins over the node
      {{}, "e1", "g1", Content::connection},    // a wire wins over the board
      {"sma", "e1", {}, Content::node},         // the wire only marks its row
      {"sma", "e1", "g1", Content::node},
      {"ghost", {}, {}, Content::placeholder},  // no schema: not shown as a node
      {"ghost", "e2", {}, Content::connection},
      {"gone", "gone", "gone", Content::placeholder},  // ids that no longer resolve fall through
      {{}, "gone", "g1", Content::canvasGroup},
  };
  for (const Case& c : cases) {
    select(c.node, c.connection, c.group);
    // Names the row in a failure message, for example "sma/-/g1" for the second one, as all rows
    // share the same expectations.
    const QString label = c.node.value_or("-") + "/" + c.connection.value_or("-") + "/" + c.group.value_or("-");
    EXPECT_EQ(page->content(), c.content) << label.toStdString();
    EXPECT_EQ(page->placeholder()->isVisible(), c.content == Content::placeholder) << label.toStdString();
    EXPECT_EQ(page->propertyScroll()->isVisible(), c.content != Content::placeholder) << label.toStdString();
    // The board block is tested for existence and the other parts for visibility, because the page
    // has no such block unless a board is shown.
    EXPECT_EQ(page->canvasGroupBlock() != nullptr, c.content == Content::canvasGroup) << label.toStdString();
    EXPECT_EQ(page->connectionInfo()->isVisible(), c.content == Content::connection) << label.toStdString();
    EXPECT_EQ(page->nodeInfo()->isVisible(), c.content == Content::node) << label.toStdString();
    EXPECT_EQ(page->connectionsSection()->isVisible(), c.content == Content::node) << label.toStdString();
  }
  EXPECT_EQ(page->placeholder()->text(), "Please select a node or connection");
}

TEST_F(PropertyPanelPageTest, NodeInfoShowsTheTypeAndPlainSelectableIds) {
  showPanel();
  select("sma", {}, {});
  const PropertyNodeInfo& info = *page->nodeInfo();
  EXPECT_EQ(info.title()->text(), schemaTitle("indicator.sma"));
  EXPECT_EQ(info.title()->textFont().weight(), QFont::Bold);
  EXPECT_EQ(info.nodeIdLine()->text(), "Node ID: sma");
  EXPECT_EQ(info.schemaIdLine()->text(), "Schema ID: indicator.sma");
  for (const QLabel* line : {info.nodeIdLine(), info.schemaIdLine()}) {
    // Plain text shows an id literally, while QLabel's automatic format could render an id that
    // looks like markup.
    EXPECT_EQ(line->textFormat(), Qt::PlainText);
    EXPECT_TRUE(line->textInteractionFlags() & Qt::TextSelectableByMouse);
  }
  // The same widgets follow another node.
  select("cmp", {}, {});
  EXPECT_EQ(page->nodeInfo(), &info);
  EXPECT_EQ(info.nodeIdLine()->text(), "Node ID: cmp");
  EXPECT_EQ(info.title()->text(), schemaTitle("logic.compare"));
}

TEST_F(PropertyPanelPageTest, DeleteNodeRemovesTheSelectedNode) {
  showPanel();
  select("lonely", {}, {});
  click(page->nodeInfo()->deleteButton());
  EXPECT_EQ(controller->nodeById("lonely"), nullptr);
  // The deleted node was the selection, so nothing is left to show.
  EXPECT_EQ(page->content(), Content::placeholder);
}

TEST_F(PropertyPanelPageTest, ANodeWithoutConnectionsSaysSo) {
  showPanel();
  select("lonely", {}, {});
  // This reference is used again after the selection moves to "cmp" and after the language switch,
  // so the section has to be updated in place and not replaced.
  const PropertyConnectionsSection& section = *page->connectionsSection();
  EXPECT_EQ(section.heading()->text(), "Connections (0)");
  EXPECT_TRUE(section.emptyLine()->isVisible());
  EXPECT_EQ(section.emptyLine()->text(), "Current node has no connections");
  EXPECT_TRUE(section.tiles().empty());

  select("cmp", {}, {});
  EXPECT_EQ(section.heading()->text(), "Connections (2)");
  EXPECT_FALSE(section.emptyLine()->isVisible());
  ASSERT_EQ(section.tiles().size(), 2u);

  // A language switch rebuilds the texts made with values.
  Translations::instance().setLocale(kLocaleZhCn);
  QApplication::processEvents();
  EXPECT_EQ(section.heading()->text(), QStringLiteral("连线关系 (2)"));
  EXPECT_EQ(section.tiles()[0]->directionLine()->text(), QStringLiteral("输入 · 数据流"));
  EXPECT_EQ(page->nodeInfo()->nodeIdLine()->text(), QStringLiteral("节点ID: cmp"));
}

TEST_F(PropertyPanelPageTest, TilesNameTheSourceByIdWithoutSchemaWhileTheBlockShowsADash) {
  showPanel();
  select("cmp", {}, {});
  // Both wires end at "cmp", so it has two input tiles, "e1" before "e2". Seen from "sma", the
  // same "e1" is the single output tile.
  const auto tiles = page->connectionsSection()->tiles();
  ASSERT_EQ(tiles.size(), 2u);
  const QString cmp = schemaTitle("logic.compare");
  EXPECT_EQ(tiles[0]->connectionId(), "e1");
  EXPECT_EQ(tiles[0]->endpointsLine()->text(), schemaTitle("indicator.sma") + ".value -> " + cmp + ".a");
  EXPECT_EQ(tiles[0]->directionLine()->text(), "Input · Data Flow");
  // "ghost" has no schema and so no title; the tile falls back to the node's id, while the
  // connection block further down puts "-" in the same place.
  EXPECT_EQ(tiles[1]->endpointsLine()->text(), "ghost.out -> " + cmp + ".b");
  EXPECT_EQ(tiles[1]->directionLine()->text(), "Input · Event Flow");
  // fromRgba() reads 0xAARRGGBB and keeps the alpha, which the QColor constructor for a QRgb
  // ignores. This input line is grey, the output line of "sma" blue.
  EXPECT_EQ(tiles[1]->directionLine()->textColor(), QColor::fromRgba(0xFF808080));

  select("sma", {}, {});
  const auto out = page->connectionsSection()->tiles();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE(out[0]->isOutput());
  EXPECT_EQ(out[0]->directionLine()->text(), "Output · Data Flow");
  EXPECT_EQ(out[0]->directionLine()->textColor(), QColor::fromRgba(0xFF32A5E4));

  // No node is selected along with the wire, otherwise the node's content would be shown instead
  // of the connection block.
  select({}, "e2", {});
  const PropertyConnectionInfo& info = *page->connectionInfo();
  EXPECT_EQ(info.typeLine()->text(), "Type: Event Flow");
  EXPECT_EQ(info.endpointsLine()->text(), "-.out -> " + cmp + ".b");
  click(info.deleteButton());
  EXPECT_FALSE(controller->connectionById("e2"));
  EXPECT_EQ(page->content(), Content::placeholder);
}

TEST_F(PropertyPanelPageTest, TappingARowSelectsItAndKeepsTheNodeWhileItsIconDeletesIt) {
  showPanel();
  select("cmp", {}, {});
  // The point lies near the tile's corner and hits the row itself, not its delete icon.
  click(page->connectionsSection()->tiles()[1], QPoint(12, 12));
  EXPECT_EQ(controller->state().selectedConnectionId.current(), "e2");
  EXPECT_EQ(controller->state().selectedNodeId.current(), "cmp");
  EXPECT_EQ(page->content(), Content::node);
  const auto tiles = page->connectionsSection()->tiles();
  EXPECT_FALSE(tiles[0]->isSelected());
  EXPECT_TRUE(tiles[1]->isSelected());

  // The icon deletes the row without selecting it first.
  select("cmp", {}, {});
  // The tile was fetched before select() cleared the wire, so the rows must outlive a change that
  // only affects which wire is selected.
  click(tiles[0]->deleteButton());
  EXPECT_FALSE(controller->connectionById("e1"));
  // select() had just cleared this value, so a click that also selected the row would show up
  // here.
  EXPECT_EQ(controller->state().selectedConnectionId.current(), std::nullopt);
  EXPECT_EQ(controller->state().selectedNodeId.current(), "cmp");
  ASSERT_EQ(page->connectionsSection()->tiles().size(), 1u);
  EXPECT_EQ(page->connectionsSection()->tiles()[0]->connectionId(), "e2");
  EXPECT_EQ(page->connectionsSection()->heading()->text(), "Connections (1)");
}

TEST_F(PropertyPanelPageTest, ErasingTheTitleKeepsTheBoardsTitle) {
  showPanel();
  select({}, {}, "g1");
  ASSERT_NE(page->canvasGroupBlock(), nullptr);
  EXPECT_EQ(page->canvasGroupBlock()->idLine()->text(), "Background board ID: g1");
  QLineEdit* line = titleLine();
  EXPECT_EQ(line->text(), "Plan");
  click(line);
  // The click leaves the cursor where it landed in the text, so End is needed for the next keys to
  // append.
  QTest::keyClick(line, Qt::Key_End);
  QTest::keyClicks(line, " B ");
  // The title is stored while typing, without Enter or a loss of focus. The space inside "Plan B"
  // stays and the trailing one is dropped.
  EXPECT_EQ(group("g1")->title, "Plan B");  // trimmed
  QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(line, Qt::Key_Backspace);
  EXPECT_EQ(line->text(), "");
  // An empty field is a state of the field only: the board keeps its last title, and Enter on the
  // empty field doesn't change that either.
  EXPECT_EQ(group("g1")->title, "Plan B");
  QTest::keyClick(line, Qt::Key_Return);
  EXPECT_EQ(group("g1")->title, "Plan B");
}

TEST_F(PropertyPanelPageTest, AFocusedTitleFieldIsNotOverwrittenByAChangedTitle) {
  showPanel();
  select({}, {}, "g1");
  QLineEdit* line = titleLine();
  click(line);
  // The rest of the test rests on this focus, since it is what keeps the field's text from being
  // replaced.
  ASSERT_TRUE(page->canvasGroupBlock()->titleEditor()->hasFocus());
  QTest::keyClick(line, Qt::Key_End);
  QTest::keyClicks(line, "X");
  ASSERT_EQ(group("g1")->title, "PlanX");
  // The title changes elsewhere (the board's own rename on the canvas)
  // while the user types here.
  controller->updateCanvasGroup("g1", {.title = QStringLiteral("Renamed")});
  QApplication::processEvents();
  EXPECT_EQ(group("g1")->title, "Renamed");
  // Field and document now differ on purpose: the board is called "Renamed" while the user still
  // sees the text being typed.
  EXPECT_EQ(line->text(), "PlanX");
  // Without the focus, the next change shows.
  page->canvasGroupBlock()->titleEditor()->field()->focusNode()->unfocus();
  QApplication::processEvents();
  EXPECT_FALSE(page->canvasGroupBlock()->titleEditor()->hasFocus());
  controller->updateCanvasGroup("g1", {.title = QStringLiteral("Final")});
  QApplication::processEvents();
  EXPECT_EQ(line->text(), "Final");
  // An undo goes back and, as it clears the board selection, the block goes.
  controller->undoGraphEdit();
  QApplication::processEvents();
  EXPECT_EQ(group("g1")->title, "Renamed");
  // The line edit fetched above belongs to the block that has gone, so it must not be used from
  // here on.
  EXPECT_EQ(page->canvasGroupBlock(), nullptr);
  EXPECT_EQ(page->content(), Content::placeholder);
}

TEST_F(PropertyPanelPageTest, AnEmptyOrUnreadableColourShowsTheAccentAndAPickIsStoredAsArgb) {
  // Covers an empty colour, one that can't be parsed and a valid one. The first two show the
  // accent, FF5714 with alpha FF in front; "#2F80ED" has no alpha of its own and is shown opaque
  // as "#FF2F80ED".
  showPanel({board("g1", "Plan", ""), board("g2", "Other", "not a colour"), board("g3", "Blue", "#2F80ED")});
  for (const auto& [id, text] :
       std::vector<std::pair<QString, QString>>{{"g1", "#FFFF5714"}, {"g2", "#FFFF5714"}, {"g3", "#FF2F80ED"}}) {
    select({}, {}, id);
    const PropertyCanvasGroupBlock* block = page->canvasGroupBlock();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->groupId(), id);
    EXPECT_EQ(block->colorText()->text(), text) << id.toStdString();
    // The picker has to start from the same colour the text shows, including the accent when the
    // stored value is unusable.
    EXPECT_EQ(formatMountColorValue(block->colorPicker()->options().color), text) << id.toStdString();
  }
  select({}, {}, "g1");
  // Calls the picker's callback directly, without opening its dropdown. The half transparent
  // colour shows that alpha is kept and written first: 0x80112233 becomes "#80112233".
  page->canvasGroupBlock()->colorPicker()->options().onChanged(QColor::fromRgba(0x80112233));
  QApplication::processEvents();
  EXPECT_EQ(group("g1")->color, "#80112233");
  EXPECT_EQ(page->canvasGroupBlock()->colorText()->text(), "#80112233");
}

TEST_F(PropertyPanelPageTest, DeletingTheBoardFromItsBlockShowsThePlaceholder) {
  showPanel();
  select({}, {}, "g1");
  click(page->canvasGroupBlock()->deleteButton());
  // The board itself is gone from the document, not just deselected, and the page drops its block
  // with it.
  EXPECT_FALSE(group("g1"));
  EXPECT_EQ(page->content(), Content::placeholder);
  EXPECT_EQ(page->canvasGroupBlock(), nullptr);
}

TEST_F(PropertyPanelPageTest, TappingATabSwitchesAndTheActiveOneNotifiesNothing) {
  showPanel();
  int notified = 0;
  Lifetime watch;
  // The callback counts into a local variable while the facade outlives the test body, so the
  // subscription has to end before the test returns, which the release() at the end does.
  facade->activeTabValue().changes([&](BlueprintPropertyPanelTab) { ++notified; }, watch);
  PropertyPanelHeaderTab* property = page->headerTab(BlueprintPropertyPanelTab::property);
  PropertyPanelHeaderTab* runtime = page->headerTab(BlueprintPropertyPanelTab::runtime);
  EXPECT_TRUE(property->isActive());
  EXPECT_EQ(property->label()->text(), "Properties panel");
  EXPECT_EQ(property->label()->textColor(), QColor(Qt::white));
  EXPECT_EQ(runtime->label()->textColor(), QColor::fromRgba(0xFF808080));
  // The runtime tab exists only while it is active: it is null here, present after the switch and
  // null again after switching back.
  EXPECT_EQ(page->runtimeTab(), nullptr);

  click(property);
  // A click on the tab that is already active changes no value, so the count stays 0; the two real
  // switches below bring it to 1 and then 2.
  EXPECT_EQ(notified, 0);

  click(runtime, QPoint(4, 4));  // anywhere on the half
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(facade->activeTab(), BlueprintPropertyPanelTab::runtime);
  EXPECT_TRUE(runtime->isActive());
  EXPECT_FALSE(property->isActive());
  ASSERT_NE(page->runtimeTab(), nullptr);
  EXPECT_TRUE(page->runtimeTab()->isVisible());
  EXPECT_FALSE(page->propertyScroll()->isVisible());
  EXPECT_FALSE(page->placeholder()->isVisible());

  click(property);
  EXPECT_EQ(notified, 2);
  EXPECT_EQ(page->runtimeTab(), nullptr);
  // This test never selects anything, so going back to the property tab shows the placeholder
  // again.
  EXPECT_TRUE(page->placeholder()->isVisible());
  watch.release();
}

}  // namespace
}  // namespace kw::test
