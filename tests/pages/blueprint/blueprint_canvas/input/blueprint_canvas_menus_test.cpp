/*
 * Checks the node, canvas, wire and group context menus, and the dialog that edits a group's title
 * and colour. Menu items are built as plain data, so the tests compare ids and labels, or run an
 * item's callback and look at the document, without opening a menu. The dialog tests install an
 * alert presenter that hosts the real content in a window, lets a script work the widgets and
 * answers in place of a user. Table rows that change the document rebuild the fixture by hand, so
 * no row sees another's edits.
 */
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_fixture.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/fields/input_widget.h"
#include "kit/widgets/pickers/color_picker_dropdown.h"
#include "kit/widgets/pickers/color_picker_dropdown_swatch.h"
#include "kit/widgets/pickers/color_picker_dropdown_swatch_picker.h"
#include "pages/blueprint/blueprint_canvas/input/blueprint_canvas_context_menus.h"
#include "pages/blueprint/blueprint_canvas/input/blueprint_canvas_group_dialog.h"
#include "support/await_sync.h"
#include "support/scoped_locale.h"

#include <QLineEdit>
#include <QTest>

#include <functional>

namespace kw::test {
namespace {

// Makes one entry of the document's canvasGroups metadata. The colour is in short lower-case form,
// which later tells an untouched group from a saved one.
Value groupJson(const QString& id, const QStringList& members, bool collapsed, bool composite) {
  ValueList ids;
  for (const QString& member : members) ids.push_back(member);
  return Value::object({{"id", id},
                        {"title", "Board"},
                        {"color", "#ff5714"},
                        {"collapsed", collapsed},
                        {"composite", composite},
                        {"nodeIds", Value(std::move(ids))}});
}

// Writes a divider as "|", so that one comparison covers the items, their order and the place of
// the dividers.
QStringList idsOf(const std::vector<ContextMenuItem>& items) {
  QStringList ids;
  for (const ContextMenuItem& item : items) ids << (item.isDivider ? QStringLiteral("|") : item.id);
  return ids;
}

// Leaves dividers out, so positions here do not match positions in the item list: delete_group is
// the fourth label but item 4, counted from zero.
QStringList labelsOf(const std::vector<ContextMenuItem>& items) {
  QStringList labels;
  for (const ContextMenuItem& item : items) {
    if (!item.isDivider) labels << item.label;
  }
  return labels;
}

// Runs the callback of the first item with this id and returns. A missing id is recorded as a
// failure but does not stop the caller. Dividers are skipped before their id is looked at.
void choose(const std::vector<ContextMenuItem>& items, const QString& id) {
  for (const ContextMenuItem& item : items) {
    if (!item.isDivider && item.id == id) return item.onTap();
  }
  ADD_FAILURE() << "no item " << id.toStdString();
}

class BlueprintCanvasMenusTest : public BlueprintCanvasFixture {
 protected:
  // Nodes a, b (wired a → b) in a plain group g, and c on its own; a is selected.
  void open(bool collapsed = false, bool composite = false) {
    showCanvas({editorDocument(
        QStringLiteral("bp"),
        {placedNode("a", "indicator.sma", {0, 0}), placedNode("b", "logic.compare", {300, 0}),
         placedNode("c", "logic.compare", {0, 400})},
        {BlueprintConnection{.id = "w", .fromNodeId = "a", .fromPortKey = "value", .toNodeId = "b", .toPortKey = "a"}},
        Value::object({{"canvasGroups", ValueList{groupJson("g", {"a", "b"}, collapsed, composite)}}}))});
    controller->setSelectedNodes({"a"});
  }
  // Returns a copy of the first group as it is now. Callers fetch it again after a change instead
  // of holding on to it; at() throws if no group is left.
  BlueprintCanvasGroup group() const { return controller->canvasGroupsForDocument(activeDocument())->at(0); }
  std::vector<BlueprintCanvasGroup> groups() const { return *controller->canvasGroupsForDocument(activeDocument()); }
  size_t nodeCount() const { return activeDocument()->nodes().size(); }

  // A member and not a local of open(), so the locale also holds across the TearDown() and SetUp()
  // calls that some tests make themselves.
  ScopedLocale english{kLocaleEnUs};
};

TEST_F(BlueprintCanvasMenusTest, EachMenuListsItsItemsInOrder) {
  open();
  EXPECT_EQ(idsOf(buildNodeContextMenuItems(*canvas, "a")),
            (QStringList{"copy_node", "paste_node", "cut_node", "|", "disconnect_links", "delete_node"}));
  EXPECT_EQ(idsOf(buildCanvasContextMenuItems(*canvas)),
            (QStringList{"copy_node", "paste_node", "cut_node", "|", "create_group", "create_composite_group"}));
  EXPECT_EQ(idsOf(buildConnectionContextMenuItems(*canvas, *controller->connectionById("w"))),
            (QStringList{"disconnect_connection"}));

  const std::vector<ContextMenuItem> plain = buildGroupContextMenuItems(*canvas, group(), body.get());
  EXPECT_EQ(idsOf(plain),
            (QStringList{"edit_group", "toggle_group_collapsed", "toggle_group_composite", "|", "delete_group"}));
  EXPECT_EQ(labelsOf(plain), (QStringList{"rename_or_recolor", "collapse_to_summary_block", "package_as_group_node",
                                          "delete_background_board"}));
  // The toggle's icon depends on the collapsed flag: an open board shows expand.svg, and the
  // collapsed copy below shows collapse.svg.
  EXPECT_EQ(plain[1].icon->assetPath, QStringLiteral("assets/svg/expand.svg"));
  EXPECT_EQ(plain[4].icon->size, 10);
  // rgba() packs the colour as 0xAARRGGBB, so this is ff5714 at full opacity.
  EXPECT_EQ(plain[4].icon->color->resolve().rgba(), 0xFFFF5714u);

  // The flags are changed on a copy and never stored, so the builder must go by the group it is
  // given. In this state the menu gains enter_group, and the toggles offer the opposite step.
  BlueprintCanvasGroup compositeCollapsed = group();
  compositeCollapsed.collapsed = true;
  compositeCollapsed.composite = true;
  const std::vector<ContextMenuItem> composite = buildGroupContextMenuItems(*canvas, compositeCollapsed, body.get());
  EXPECT_EQ(idsOf(composite), (QStringList{"edit_group", "toggle_group_collapsed", "toggle_group_composite",
                                           "enter_group", "|", "delete_group"}));
  EXPECT_EQ(labelsOf(composite), (QStringList{"rename_or_recolor", "expand_background_board", "cancel_composite_node",
                                              "enter_subgraph", "delete_background_board"}));
  EXPECT_EQ(composite[1].icon->assetPath, QStringLiteral("assets/svg/collapse.svg"));
}

TEST_F(BlueprintCanvasMenusTest, EachItemActsThroughTheEditor) {
  enum class Menu { node, canvas, group, connection };
  // One row: open() runs with the two flags, then before, then the menu item, then check. The
  // lambdas capture the test object and not the controller, so they reach the controller that
  // SetUp() made for their row.
  struct Case {
    Menu menu;
    const char* id;
    bool collapsed = false;
    bool composite = false;
    std::function<void()> before{};
    std::function<void()> check{};
  };
  const std::vector<Case> cases{
      {Menu::node, "copy_node", false, false, {}, [this] { EXPECT_TRUE(controller->pasteClipboardNodes()); }},
      {Menu::node, "paste_node", false, false, [this] { controller->copySelectedNodes(); },
       [this] { EXPECT_EQ(nodeCount(), 4u); }},
      {Menu::node,
       "cut_node",
       false,
       false,
       {},
       [this] {
         // Cutting removes the node but must leave it on the clipboard, so a paste still succeeds.
         EXPECT_FALSE(controller->nodeById("a"));
         EXPECT_TRUE(controller->pasteClipboardNodes());
       }},
      {Menu::node,
       "disconnect_links",
       false,
       false,
       {},
       [this] {
         // The document's single wire touches node a, so none is left, while the three nodes stay.
         EXPECT_TRUE(activeDocument()->connections().empty());
         EXPECT_EQ(nodeCount(), 3u);
       }},
      {Menu::node, "delete_node", false, false, {}, [this] { EXPECT_FALSE(controller->nodeById("a")); }},
      {Menu::canvas,
       "create_group",
       false,
       false,
       {},
       [this] { EXPECT_TRUE(controller->state().isCanvasGroupCreateMode.current()); }},
      {Menu::canvas, "create_composite_group", false, false, [this] { controller->setSelectedNodes({"c"}); },
       [this] {
         // The new group is added after g, so it sits at index 1. Only c was selected, so c is its
         // one member.
         ASSERT_EQ(groups().size(), 2u);
         EXPECT_TRUE(groups()[1].composite);
         EXPECT_EQ(groups()[1].nodeIds, QStringList{"c"});
       }},
      {Menu::group,
       "edit_group",
       false,
       false,
       {},
       [this] {
         ASSERT_EQ(alerts->shown.size(), 1u);
         EXPECT_EQ(alerts->shown[0].alert.options.title, QStringLiteral("edit_background_board"));
         delete alerts->shown[0].alert.options.content;  // the recorder keeps it
       }},
      {Menu::group, "toggle_group_collapsed", false, false, {}, [this] { EXPECT_TRUE(group().collapsed); }},
      {Menu::group, "toggle_group_collapsed", true, false, {}, [this] { EXPECT_FALSE(group().collapsed); }},
      {Menu::group,
       "toggle_group_composite",
       false,
       false,
       {},
       [this] {
         // Packaging a board as a node also collapses it, although the row starts it open. The
         // next row checks the reverse: undoing it expands the board again.
         EXPECT_TRUE(group().composite);
         EXPECT_TRUE(group().collapsed);
       }},
      {Menu::group,
       "toggle_group_composite",
       true,
       true,
       {},
       [this] {
         EXPECT_FALSE(group().composite);
         EXPECT_FALSE(group().collapsed);
       }},
      {Menu::group,
       "enter_group",
       true,
       true,
       {},
       [this] { EXPECT_EQ(controller->state().canvasGroupScopeStack.current(), QStringList{"g"}); }},
      {Menu::group,
       "delete_group",
       false,
       false,
       {},
       [this] {
         // Deleting a board removes the frame and keeps its members, hence still three nodes.
         EXPECT_TRUE(groups().empty());
         EXPECT_EQ(nodeCount(), 3u);
       }},
      {Menu::connection,
       "disconnect_connection",
       false,
       false,
       {},
       [this] { EXPECT_TRUE(activeDocument()->connections().empty()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // The test framework has already run SetUp() for this test, so each row first tears down and
    // then sets up. The last SetUp() is matched by the framework's own TearDown().
    TearDown();
    SetUp();
    alerts->shown.clear();
    open(c.collapsed, c.composite);
    if (c.before) c.before();
    switch (c.menu) {
      case Menu::node:
        choose(buildNodeContextMenuItems(*canvas, "a"), c.id);
        break;
      case Menu::canvas:
        choose(buildCanvasContextMenuItems(*canvas), c.id);
        break;
      case Menu::group:
        choose(buildGroupContextMenuItems(*canvas, group(), body.get()), c.id);
        // Lets work that the group item left in the event loop finish before check looks at the
        // result.
        QApplication::processEvents();
        break;
      case Menu::connection:
        choose(buildConnectionContextMenuItems(*canvas, *controller->connectionById("w")), c.id);
        break;
    }
    c.check();
  }
}

// Shows the dialog's content in a window of its own and works it as a user
// would, then answers as the kit's alert does: confirm runs first.
class DrivenDialog : public AppAlertPresenter {
 public:
  // Works the dialog's widgets and returns the answer: true confirms, while false and an empty
  // value both leave onConfirm uncalled.
  std::function<std::optional<bool>(QWidget* content)> script;
  std::vector<AppAlert> shown;

  // Runs to the end without suspending. The content is taken out of the alert and given to a
  // window on the stack, which deletes it on return, so the recorded alert holds a null content
  // pointer and not a dangling one.
  QCoro::Task<std::optional<bool>> present(QPointer<QObject>, AppAlert alert) override {
    QWidget window;
    window.resize(480, 640);
    auto* content = qobject_cast<QWidget*>(std::exchange(alert.options.content, nullptr));
    content->setParent(&window);
    content->setGeometry(10, 10, 420, 280);
    window.show();
    QApplication::processEvents();
    const std::optional<bool> answer = script(content);
    // Confirm runs while the window still exists, because the callback may need the values in the
    // dialog's widgets.
    if (answer == true && alert.options.onConfirm) alert.options.onConfirm();
    shown.push_back(std::move(alert));
    co_return answer;
  }
};

TEST_F(BlueprintCanvasMenusTest, TheEditDialogSavesTheTrimmedTitleAndThePickedColourOrNothing) {
  struct Case {
    const char* typed;
    bool pick;
    std::optional<bool> answer;
    QString title;
    QString color;
  };
  // The rows in turn: spaces around a title are trimmed; a blank title keeps "Board", while saving
  // rewrites the untouched #ff5714 as #FFFF5714; and both a refusal and a dismissal leave title
  // and colour as stored, even though a colour was picked.
  for (const Case& c :
       {Case{"  Entry rules ", true, true, "Entry rules", "#FFF0F0F0"}, Case{"   ", false, true, "Board", "#FFFF5714"},
        Case{"Other", true, false, "Board", "#ff5714"}, Case{"Other", true, std::nullopt, "Board", "#ff5714"}}) {
    SCOPED_TRACE(c.typed);
    TearDown();
    SetUp();
    open();
    auto driven = std::make_shared<DrivenDialog>();
    bool focusedOnOpen = false;
    QString hint;
    // Captures locals by reference, which works because awaitSync below finishes the dialog before
    // they go out of scope.
    driven->script = [&](QWidget* content) -> std::optional<bool> {
      auto* field = content->findChild<InputWidget*>();
      focusedOnOpen = field->lineEditor()->hasFocus() &&
                      field->options().borderColor.resolve().rgba() == 0xFFFF5714u;  // the focused outline
      hint = field->options().hintText;
      EXPECT_EQ(field->text(), QStringLiteral("Board"));
      // The field opens with the old title. Selecting it makes the typed text replace it instead
      // of adding to it.
      field->lineEditor()->selectAll();
      QTest::keyClicks(field->lineEditor(), QString::fromLatin1(c.typed));
      if (c.pick) {
        auto* picker = content->findChild<ColorPickerDropdown*>();
        QTest::mouseClick(picker, Qt::LeftButton);
        // Swatch 11 is the one whose colour the first row expects as #FFF0F0F0. The panel's own
        // confirm button must be clicked before the dialog is answered.
        QTest::mouseClick(picker->panel()->picker()->swatches()[11], Qt::LeftButton);
        QTest::mouseClick(picker->panel()->confirmButton(), Qt::LeftButton);
        time->runPending();
      }
      return c.answer;
    };
    // Installed after SetUp(), so that this presenter is the one in force when the dialog opens.
    AppAlertDialog::installPresenter(driven);
    awaitSync(showEditGroupDialog(canvas.get(), group(), body.get()));

    // Exactly one alert must have been presented before its first entry is read.
    ASSERT_EQ(driven->shown.size(), 1u);
    const AppAlert& shown = driven->shown[0];
    EXPECT_EQ(shown.type, AppAlertType::caution);
    EXPECT_EQ(shown.message, QString());
    EXPECT_EQ(shown.options.title, QStringLiteral("edit_background_board"));
    EXPECT_EQ(shown.options.confirmText, QStringLiteral("save"));
    EXPECT_EQ(shown.options.width, 420);
    EXPECT_EQ(shown.options.minHeight, 280);
    EXPECT_TRUE(focusedOnOpen);
    EXPECT_EQ(hint, QStringLiteral("enter_background_board_name"));
    EXPECT_EQ(group().title, c.title);
    EXPECT_EQ(group().color, c.color);
  }
}

// With a null context the call must still complete, and no alert may reach the fixture's recorder.
TEST_F(BlueprintCanvasMenusTest, TheEditDialogNeedsAContext) {
  open();
  awaitSync(showEditGroupDialog(canvas.get(), group(), nullptr));
  EXPECT_TRUE(alerts->shown.empty());
}

}  // namespace
}  // namespace kw::test
