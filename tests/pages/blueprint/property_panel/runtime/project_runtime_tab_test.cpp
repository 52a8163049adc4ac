/*
 * Drives the runtime tab of the property panel through real key and mouse events and checks what
 * reaches the active document. Typed text travels from a row through the panel into the document
 * after a pause, on Enter, on losing focus or when the tab is destroyed; stored values travel back
 * into rows that are not being typed in. Tests open their documents first and then show the tab,
 * and reach the document through the controller of the base fixture. Time moves only when a test
 * advances it, so the edges of the pause can be checked to the millisecond.
 */
#include "pages/blueprint/property_panel/runtime/project_runtime_tab.h"

#include "common/i18n/translation.h"
#include "kit/widgets/buttons/app_toggle_switch.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/fields/input_widget.h"
#include "kit/widgets/text_widget.h"
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_fixture.h"
#include "pages/blueprint/property_panel/property_panel_controller.h"
#include "pages/blueprint/property_panel/runtime/project_config_hint.h"
#include "pages/blueprint/property_panel/runtime/project_custom_params_section.h"
#include "pages/blueprint/property_panel/runtime/project_dropdown_row.h"
#include "pages/blueprint/property_panel/blueprint_param_value_editor.h"
#include "pages/blueprint/property_panel/runtime/project_text_rows.h"
#include "pages/window/blueprint_project_parameter/blueprint_project_parameter_metadata_editor.h"
#include "kit/widgets/dialogs/dialog_route.h"
#include "foundation/errors.h"
#include "support/scoped_locale.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

namespace kw::test {
namespace {

// Covers the plain lookup functions that need no window. A select without options gets its own
// kind, noOptions, instead of a select with nothing to pick, and integer and number share one
// editor.
TEST(ProjectRuntimeTables, TextRowsAndEditorKinds) {
  EXPECT_EQ(projectTextRowLook(ProjectTextRowKind::name).hintText, "enter_blueprint_name");
  EXPECT_EQ(projectTextRowLook(ProjectTextRowKind::version).hintText, "0.1.0");
  EXPECT_EQ(projectTextRowLook(ProjectTextRowKind::author).labelKey, "author");
  const ProjectTextRowLook description = projectTextRowLook(ProjectTextRowKind::description);
  EXPECT_EQ(description.hintText, "strategy_description_hint");
  EXPECT_EQ(description.minLines, 3);
  EXPECT_EQ(description.maxLines, 5);

  struct Case {
    BlueprintParamType type;
    QStringList options;
    BlueprintParamEditorKind kind;
  };
  const std::vector<Case> cases = {
      {BlueprintParamType::boolType, {}, BlueprintParamEditorKind::toggle},
      {BlueprintParamType::select, {"a"}, BlueprintParamEditorKind::select},
      {BlueprintParamType::select, {}, BlueprintParamEditorKind::noOptions},
      {BlueprintParamType::integer, {}, BlueprintParamEditorKind::number},
      {BlueprintParamType::number, {}, BlueprintParamEditorKind::number},
      {BlueprintParamType::text, {}, BlueprintParamEditorKind::text},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(blueprintParamEditorKind({.key = "k", .type = c.type, .options = c.options}), c.kind);
  }

  // A switch shows anything but "true" as off; a select an unknown value as
  // its first option.
  BlueprintProjectParameterOption toggle;
  toggle.param = {.key = "on", .type = BlueprintParamType::boolType};
  toggle.value = Value(QStringLiteral("yes"));
  EXPECT_EQ(blueprintParamShownText(toggle.param, toggle.value), "false");
  toggle.value = Value(true);
  EXPECT_EQ(blueprintParamShownText(toggle.param, toggle.value), "true");
  BlueprintProjectParameterOption select;
  select.param = {.key = "op", .type = BlueprintParamType::select, .options = {">", "<"}};
  // "<" is among the options and is shown as stored; "!!" is not, so the first option, ">", is
  // shown in its place. The stored value itself is left alone.
  for (const auto& [stored, shown] : {std::pair{"<", "<"}, {"!!", ">"}, {"", ">"}}) {
    select.value = Value(QString::fromUtf8(stored));
    EXPECT_EQ(blueprintParamShownText(select.param, select.value), QString::fromUtf8(shown)) << stored;
  }
}

// Fixture that hosts one tab in a real, active window, so that focus changes behave as they do for
// a user. The tab works on the panel controller held here, which therefore has to outlive it.
class ProjectRuntimeTabTest : public BlueprintCanvasFixture {
 protected:
  void TearDown() override {
    // The window goes first because it owns the tab, and a tab that is destroyed may still store
    // pending text through the panel. Resetting the panel first would leave that last store with a
    // dangling reference.
    window.reset();
    panel.reset();
    BlueprintCanvasFixture::TearDown();
  }

  // An RSI-free project: a compare (select), an entry (switch) and an SMA.
  BlueprintController& openProject(const Value& metadata = {}, const Value& compareParams = {}) {
    // The period of 30 is the value later tests expect to find untouched on the node. The compare
    // node takes its params from the caller, so a test can plant an operator that is not among the
    // options.
    return openDocuments({editorDocument("bp",
                                         {placedNode("cmp", "logic.compare", {}, {}, compareParams),
                                          placedNode("entry", "strategy.entry"),
                                          placedNode("sma", "indicator.sma", {}, {}, Value::object({{"period", 30}}))},
                                         {}, metadata)});
  }

  ProjectRuntimeTab& showTab() {
    // A test that opened documents already has a controller; one is made here just for the case
    // that none exists, since the panel binds to it by reference.
    if (!controller) make();
    panel = std::make_unique<PropertyPanelController>(*controller, BlueprintPropertyPanelTab::runtime);
    window = std::make_unique<QWidget>();
    window->resize(360, 1100);
    auto* column = new QVBoxLayout(window.get());
    // A second focusable field gives focus somewhere to go, which is how the tests make a row lose
    // it.
    elsewhere = new QLineEdit(window.get());
    column->addWidget(elsewhere);
    tab = new ProjectRuntimeTab(*panel, window.get());
    column->addWidget(tab, 1);
    window->show();
    // Qt reports keyboard focus just for widgets in the active window, so without this step the
    // hasFocus checks in typeOver would fail.
    QApplication::setActiveWindow(window.get());
    QApplication::processEvents();
    return *tab;
  }
  // The tab goes as the panel switches to the property tab, and comes back.
  void reopenTab() {
    // A plain delete runs the destructor at once, unlike deleteLater, so text still waiting is
    // handed over before the new tab reads the document.
    delete tab;
    tab = new ProjectRuntimeTab(*panel, window.get());
    window->layout()->addWidget(tab);
    // A child added to a window that is already visible does not appear by itself right away, so
    // it is shown explicitly.
    tab->show();
  }

  // Focuses the row's field and types over its whole text.
  static void typeOver(ProjectTextEditorRow* row, const QString& text) {
    row->focusNode().requestFocus();
    // A failed ASSERT returns from this helper alone and the calling test carries on, so a focus
    // problem shows up here first and may bring further failures after it.
    ASSERT_TRUE(row->focusNode().hasFocus());
    QWidget* editor = row->field()->editor();
    // With the whole text selected, the first key replaces it. A row is edited in either a line
    // editor or a multi-line one, so both are asked for and a null one is skipped.
    if (QLineEdit* line = row->field()->lineEditor()) line->selectAll();
    if (QPlainTextEdit* plain = row->field()->multiLineEditor()) plain->selectAll();
    QTest::keyClicks(editor, text);
  }
  void click(QWidget* widget, QPoint at) {
    QApplication::processEvents();  // rows made since the last layout pass get their places
    // The position is in the widget's own coordinates. Press and release go out separately, and
    // the frame that follows lets the deferred action run before the test looks at its result.
    QTest::mousePress(widget, Qt::LeftButton, {}, at);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
    nextFrame();  // a button runs its action once a focused field has let go
  }
  void click(QWidget* widget) { click(widget, widget->rect().center()); }

  // Looks the node up in the active document on each call instead of keeping a node pointer,
  // because an edit may put a new document in place. An unknown node id gives an empty Value,
  // which then fails the comparison in the test.
  Value nodeParam(const QString& nodeId, const QString& key) const {
    for (const BlueprintNodePtr& node : activeDocument()->nodes()) {
      if (node->id() == nodeId) return node->params().value(key);
    }
    return {};
  }
  // Row ids join node id and parameter key with "::", so the period of node "sma" is
  // "sma::period". After a removal the lookup gives null.
  ProjectCustomParamRow* rowOf(const QString& id) const { return tab->parametersSection()->rowFor(id); }

  ScopedLocale locale{kLocaleEnUs};
  // Declared before the window, so that even plain member destruction, which runs in reverse
  // order, takes the window and its tab down before the panel.
  std::unique_ptr<PropertyPanelController> panel;
  std::unique_ptr<QWidget> window;
  QLineEdit* elsewhere = nullptr;
  // The window owns the tab through Qt's parent link. Tests also delete the tab themselves, and
  // the QPointer turns null then instead of dangling.
  QPointer<ProjectRuntimeTab> tab;
};

TEST_F(ProjectRuntimeTabTest, WithoutAnActiveBlueprintOnlyTheNotice) {
  openProject();
  // The id is cleared before the tab is built, so the tab starts with the notice and has no rows
  // yet.
  controller->state().activeBlueprintId.set(std::nullopt);
  showTab();
  EXPECT_TRUE(tab->isShowingEmptyNotice());
  EXPECT_EQ(tab->emptyNotice()->text(), tr("no_available_blueprints"));
  EXPECT_EQ(tab->nameRow(), nullptr);

  // Setting the id again has to build the rows in the tab that is already on screen; no new tab is
  // made here.
  controller->state().activeBlueprintId.set(QStringLiteral("bp"));
  EXPECT_FALSE(tab->isShowingEmptyNotice());
  ASSERT_NE(tab->nameRow(), nullptr);
  EXPECT_EQ(tab->nameRow()->field()->text(), "Doc bp");
  EXPECT_EQ(tab->versionRow()->field()->text(), "1.0.0");
  EXPECT_EQ(tab->marketRow()->field()->options().value, panel->projectMarketScope());
  EXPECT_TRUE(tab->visibilityRow()->field()->options().enabled);
  // isVisibleTo asks whether the hint would show if the tab were shown, so the answer does not
  // depend on the state of the window around it.
  EXPECT_FALSE(tab->protectedHint()->isVisibleTo(tab));
}

TEST_F(ProjectRuntimeTabTest, TheNameIsStoredAPauseAfterTheLastKey) {
  openProject();
  showTab();
  typeOver(tab->nameRow(), "Fresh");
  // The pause is 400 ms. The first 399 ms store nothing, the two further keys start the count
  // again, another 399 ms still store nothing, and the last millisecond completes the pause.
  // Without the restart, "Fresh" would have been stored one millisecond into the second wait.
  time->advance(399);
  EXPECT_EQ(activeDocument()->name(), "Doc bp");
  QTest::keyClicks(tab->nameRow()->field()->editor(), "er");
  time->advance(399);
  EXPECT_EQ(activeDocument()->name(), "Doc bp") << "each key starts the pause again";
  time->advance(1);
  EXPECT_EQ(activeDocument()->name(), "Fresher");
  EXPECT_EQ(tab->nameRow()->field()->text(), "Fresher");
}

TEST_F(ProjectRuntimeTabTest, EnterThenLeavingStoresOnce) {
  openProject();
  showTab();
  // The trailing blank tells the two sides apart: the document gets the trimmed "Named", while the
  // field keeps "Named " as typed.
  typeOver(tab->nameRow(), "Named ");
  QTest::keyClick(tab->nameRow()->field()->editor(), Qt::Key_Return);
  EXPECT_EQ(activeDocument()->name(), "Named");
  // Keeping the document pointer catches a second store even if it wrote the same name again,
  // which comparing names could not do.
  const BlueprintDocumentPtr stored = activeDocument();
  elsewhere->setFocus();
  EXPECT_FALSE(tab->nameRow()->focusNode().hasFocus());
  // Long enough to outlast the 400 ms pause begun by the last key. Enter has already stored the
  // text, so neither leaving the field nor the end of that pause may store it once more.
  time->advance(1000);
  EXPECT_EQ(activeDocument(), stored) << "stored once";
  EXPECT_EQ(tab->nameRow()->field()->text(), "Named ") << "the rebuild leaves the typed text";

  // Leaving alone hands the text over too.
  typeOver(tab->authorRow(), "Ann");
  elsewhere->setFocus();
  EXPECT_EQ(panel->author(), "Ann");
}

TEST_F(ProjectRuntimeTabTest, ClosingTheTabWithinThePauseStoresTheText) {
  openProject();
  showTab();
  typeOver(tab->nameRow(), "Closing");
  time->advance(100);
  EXPECT_EQ(activeDocument()->name(), "Doc bp");
  // Only 100 of the 400 ms have passed, so no timer has stored the name. The destructor has to
  // hand the text over, while panel and controller are still alive.
  delete tab;
  EXPECT_EQ(activeDocument()->name(), "Closing");
}

TEST_F(ProjectRuntimeTabTest, AVersionWithALeadingVIsStoredWithoutIt) {
  openProject();
  showTab();
  // The leading "v" is dropped on the way into the document and not in the field, so typed and
  // stored text differ from here on without the row counting that as a change to take back.
  typeOver(tab->versionRow(), "v1.2.0");
  time->advance(400);
  EXPECT_EQ(activeDocument()->version(), "1.2.0");
  EXPECT_EQ(tab->versionRow()->field()->text(), "v1.2.0") << "the focused field keeps what was typed";
  elsewhere->setFocus();
  EXPECT_EQ(tab->versionRow()->field()->text(), "v1.2.0");

  // An invalid version stays in the field and is not stored.
  typeOver(tab->versionRow(), "one");
  time->advance(400);
  elsewhere->setFocus();
  EXPECT_EQ(activeDocument()->version(), "1.2.0");
  EXPECT_EQ(tab->versionRow()->field()->text(), "one");

  // A new row reads the document afresh. That is where both the rejected "one" and the typed "v"
  // disappear and the stored form shows.
  reopenTab();
  EXPECT_EQ(tab->versionRow()->field()->text(), "1.2.0");
}

// In the single-line rows Enter stores at once; here it has to reach the editor as a line break.
// The description is therefore still empty after "a", Enter and "b", and arrives as one text when
// the pause ends.
TEST_F(ProjectRuntimeTabTest, EnterInTheDescriptionBreaksTheLine) {
  openProject();
  showTab();
  ProjectTextEditorRow* row = tab->descriptionRow();
  ASSERT_TRUE(row->field()->isMultiLine());
  typeOver(row, "a");
  QTest::keyClick(row->field()->editor(), Qt::Key_Return);
  QTest::keyClicks(row->field()->editor(), "b");
  EXPECT_EQ(row->field()->text(), "a\nb");
  EXPECT_EQ(panel->description(), "");
  time->advance(400);
  EXPECT_EQ(panel->description(), "a\nb");
}

TEST_F(ProjectRuntimeTabTest, AnUnfocusedRowTakesTheStoredValue) {
  openProject();
  showTab();
  // The author is changed through the controller, past the row, as another part of the program
  // would do it. Focus decides who wins: the unfocused row follows the document, the focused one
  // keeps the user's keys.
  controller->setBlueprintAuthor(QStringLiteral("Elsewhere"));
  EXPECT_EQ(tab->authorRow()->field()->text(), "Elsewhere");
  // Typing in the name row while the name changes elsewhere keeps the keys.
  typeOver(tab->nameRow(), "Mine");
  controller->renameActiveBlueprint(QStringLiteral("Theirs"));
  EXPECT_EQ(tab->nameRow()->field()->text(), "Mine");
}

TEST_F(ProjectRuntimeTabTest, TextTypedForOneBlueprintNeverLandsOnAnother) {
  openDocuments({editorDocument("bp", {}), editorDocument("other", {})});
  showTab();
  typeOver(tab->nameRow(), "For bp");
  // The switch comes inside the 400 ms pause, so the pending text belongs to a blueprint that is
  // no longer active when the time is up. It must not be written to the new one, and the name row
  // gives up the typed text although it had the focus.
  controller->state().activeBlueprintId.set(QStringLiteral("other"));
  time->advance(400);
  EXPECT_EQ(panel->name(), "Doc other");
  EXPECT_EQ(tab->nameRow()->field()->text(), "Doc other");
}

TEST_F(ProjectRuntimeTabTest, TheProtectedHintFollowsTheVisibilityAndThePackage) {
  openProject();
  showTab();
  controller->setBlueprintVisibility(QStringLiteral("protected"));
  ASSERT_TRUE(tab->protectedHint()->isVisibleTo(tab));
  EXPECT_EQ(tab->protectedHint()->text()->text(), tr("blueprint_protected_source_hint"));
  EXPECT_TRUE(tab->visibilityRow()->field()->options().enabled);

  // The package itself: its own message, shown as it is.
  ASSERT_TRUE(controller->setProjectParameterExposed(true, "sma", "period"));
  // The change is made on a copy and goes in through replaceAll as a new document. The rows then
  // react to the swap of the document, not to an edit behind their back.
  Value metadata = activeDocument()->metadata().shallowCopy();
  metadata.insert(QStringLiteral("packageType"), Value(QStringLiteral("runtime")));
  metadata.insert(QStringLiteral("protectedMessage"), Value(QStringLiteral("edit")));
  controller->workspaceService().replaceAll({activeDocument()->copyWith({.metadata = metadata})}, {});
  ASSERT_TRUE(panel->isProtectedRuntimePackage());
  ASSERT_TRUE(tab->protectedHint()->isVisibleTo(tab));
  EXPECT_EQ(tab->protectedHint()->text()->text(), "edit") << "a document's text, never a key";

  // Visibility and add are off, the rows show no edit or remove; values
  // still change.
  EXPECT_FALSE(tab->visibilityRow()->field()->options().enabled);
  EXPECT_TRUE(tab->marketRow()->field()->options().enabled);
  EXPECT_FALSE(tab->parametersSection()->addButton()->options().isEnabled);
  click(tab->parametersSection()->addButton());
  EXPECT_TRUE(alerts->shown.empty());
  ProjectCustomParamRow* row = rowOf("sma::period");
  ASSERT_NE(row, nullptr);
  EXPECT_FALSE(row->editButton()->isVisibleTo(row));
  EXPECT_FALSE(row->removeButton()->isVisibleTo(row));
  InputWidget* field = row->valueEditor()->textField();
  ASSERT_NE(field, nullptr);
  field->focusNode()->requestFocus();
  field->lineEditor()->selectAll();
  // One key is enough: the number is stored without the pause of the text rows, and as the number
  // 7, not as the text "7".
  QTest::keyClicks(field->editor(), "7");
  EXPECT_EQ(panel->activeProjectParameters().front().value, Value(7));
}

TEST_F(ProjectRuntimeTabTest, WithoutExposedParametersTheSectionSaysSo) {
  openProject();
  showTab();
  ProjectCustomParamsSection* section = tab->parametersSection();
  EXPECT_TRUE(section->emptyNotice()->isVisibleTo(section));
  EXPECT_EQ(section->emptyNotice()->text(), tr("no_custom_parameters"));
  EXPECT_TRUE(section->rows().empty());
  EXPECT_TRUE(section->addButton()->options().isEnabled);

  // Add opens the picker window through the window manager; without one the
  // opener's error reaches the error zone and nothing changes.
  QStringList errors;
  // The handler captures the local list by reference, so it has to be taken out again before the
  // list goes out of scope. It is removed right after the click, before the checks.
  setZoneErrorHandler([&errors](std::exception_ptr error, const QString&) { errors << describeException(error); });
  const BlueprintDocumentPtr before = activeDocument();
  click(section->addButton());
  setZoneErrorHandler({});
  EXPECT_EQ(errors, QStringList{QStringLiteral("窗口管理服务未注册，无法打开蓝图参数窗口")});
  EXPECT_TRUE(alerts->shown.empty());
  EXPECT_EQ(activeDocument(), before);
}

TEST_F(ProjectRuntimeTabTest, ToggleAndNumberValuesAreStoredAtOnce) {
  openProject();
  showTab();
  // Both parameters are exposed after the tab is on screen, so the section has to add the rows and
  // hide its notice live.
  ASSERT_TRUE(controller->setProjectParameterExposed(true, "entry", "enabled"));
  ASSERT_TRUE(controller->setProjectParameterExposed(true, "sma", "period"));
  ProjectCustomParamsSection* section = tab->parametersSection();
  ASSERT_EQ(section->rows().size(), 2u);
  EXPECT_FALSE(section->emptyNotice()->isVisibleTo(section));
  // A divider separates a row from the one above it, so the first row goes without.
  EXPECT_FALSE(section->rows()[0]->options().divider);
  EXPECT_TRUE(section->rows()[1]->options().divider);

  BlueprintParamValueEditor* toggle = rowOf("entry::enabled")->valueEditor();
  ASSERT_EQ(toggle->kind(), BlueprintParamEditorKind::toggle);
  EXPECT_TRUE(toggle->toggle()->options().value);
  EXPECT_EQ(toggle->toggleText()->text(), tr("enable"));
  // The click aims at the switch inside the toggle widget, whose own centre may lie beside it.
  click(toggle->toggle(), toggle->toggle()->switchRect().center().toPoint());
  EXPECT_EQ(nodeParam("entry", "enabled"), Value(false));
  EXPECT_FALSE(toggle->toggle()->options().value);
  EXPECT_EQ(toggle->toggleText()->text(), tr("disable"));

  InputWidget* period = rowOf("sma::period")->valueEditor()->textField();
  ASSERT_NE(period, nullptr);
  period->focusNode()->requestFocus();
  period->lineEditor()->selectAll();
  QTest::keyClicks(period->editor(), "2");
  EXPECT_EQ(nodeParam("sma", "period"), Value(2)) << "every key that gives a number";
  QTest::keyClicks(period->editor(), "5");
  EXPECT_EQ(nodeParam("sma", "period"), Value(25));
  EXPECT_EQ(period->text(), "25");
  // Backspace turns "25" into "2", which is stored as 2. The "-" then makes "2-", which is no
  // number, so the field shows it while the node stays at 2.
  QTest::keyClick(period->editor(), Qt::Key_Backspace);
  QTest::keyClicks(period->editor(), "-");
  EXPECT_EQ(period->text(), "2-") << "what does not parse stays in the field";
  EXPECT_EQ(nodeParam("sma", "period"), Value(2));
  // The editor has to survive the stores it causes. Were the row rebuilt on each key, the field
  // would lose focus and cursor in the middle of a number, and the pointer held by this test would
  // dangle.
  EXPECT_EQ(rowOf("sma::period")->valueEditor(), period->parent()) << "kept in place";
}

TEST_F(ProjectRuntimeTabTest, RemovingHidesTheRowAndTheNodeKeepsItsValue) {
  openProject();
  showTab();
  ASSERT_TRUE(controller->setProjectParameterExposed(true, "sma", "period"));
  ProjectCustomParamRow* row = rowOf("sma::period");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->label()->text(), panel->activeProjectParameters().front().label);
  EXPECT_EQ(row->origin()->text(), panel->activeProjectParameters().front().nodeName + " · period");
  ASSERT_TRUE(row->editButton()->isVisibleTo(row));
  EXPECT_EQ(row->editButton()->options().tooltip, "edit");
  EXPECT_EQ(row->removeButton()->options().tooltip, "remove_custom_parameter");

  // Edit opens the label dialog for the exposed parameter in this window.
  click(row->editButton());
  // The route opens with a transition, so time has to move before the dialog can be used.
  time->advance(DialogRoute::kTransitionMs);
  auto* dialog = window->findChild<BlueprintProjectParameterMetadataEditor*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->labelField()->text(), panel->activeProjectParameters().front().label);
  dialog->labelField()->focusNode()->requestFocus();
  dialog->labelField()->lineEditor()->selectAll();
  QTest::keyClicks(dialog->labelField()->editor(), "Slow length");
  click(dialog->saveButton());
  // Eight quarter steps add up to two full transitions. Going in small turns lets work that one
  // step queues run in a later one, such as the removal of the route after its closing transition.
  for (int turn = 0; turn < 8; ++turn) time->advance(DialogRoute::kTransitionMs / 4);
  // Widgets released with deleteLater go when their DeferredDelete event is handled. Sending those
  // events here makes the search below see the dialog as gone.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(window->findChild<BlueprintProjectParameterMetadataEditor*>(), nullptr);
  ASSERT_EQ(panel->activeProjectParameters().size(), 1u);
  EXPECT_EQ(panel->activeProjectParameters().front().label, "Slow length");
  // The row is looked up again because the changed label may have led to a new row widget; the old
  // pointer is not used past this point.
  row = rowOf("sma::period");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->label()->text(), "Slow length");

  click(row->removeButton());
  EXPECT_TRUE(panel->activeProjectParameters().empty());
  EXPECT_TRUE(tab->parametersSection()->rows().empty());
  EXPECT_EQ(rowOf("sma::period"), nullptr);
  EXPECT_TRUE(tab->parametersSection()->emptyNotice()->isVisibleTo(tab->parametersSection()));
  // Removing a row ends the exposure of the parameter and nothing more, so the node still holds
  // the 30 it was placed with.
  EXPECT_EQ(nodeParam("sma", "period"), Value(30));
}

TEST_F(ProjectRuntimeTabTest, ASelectWithAnUnknownValueShowsItsFirstOptionWithoutStoring) {
  openProject({}, Value::object({{"operator", "!!"}}));
  showTab();
  ASSERT_TRUE(controller->setProjectParameterExposed(true, "cmp", "operator"));
  const BlueprintDocumentPtr before = activeDocument();
  BlueprintParamValueEditor* editor = rowOf("cmp::operator")->valueEditor();
  ASSERT_EQ(editor->kind(), BlueprintParamEditorKind::select);
  const RuntimeDropdownFieldOptions& field = editor->dropdown()->options();
  EXPECT_EQ(field.value, QStringLiteral(">"));
  EXPECT_EQ(field.displayText, ">");
  ASSERT_EQ(field.items.size(), 5u);
  EXPECT_EQ(field.items[1].value, Value(QStringLiteral("<")));
  // The same document pointer as before shows that building the editor wrote nothing. Opening the
  // tab must not quietly turn "!!" into ">".
  EXPECT_EQ(activeDocument(), before);
  EXPECT_EQ(nodeParam("cmp", "operator"), Value(QStringLiteral("!!")));

  // Picking an option stores it.
  const KitAction<QString> pick = field.onSelected;
  pick(QStringLiteral("<="));
  EXPECT_EQ(nodeParam("cmp", "operator"), Value(QStringLiteral("<=")));
  EXPECT_EQ(editor->dropdown()->options().value, QStringLiteral("<="));
}

TEST_F(ProjectRuntimeTabTest, ALanguageSwitchRelabelsTheOptionsInPlace) {
  openProject();
  showTab();
  ProjectDropdownRow* market = tab->marketRow();
  const QString english = market->field()->options().displayText;
  EXPECT_EQ(english, panel->projectMarketScopeLabel(panel->projectMarketScope()));
  typeOver(tab->authorRow(), "Typed");
  {
    // The nested scope switches to Chinese at once, and its end puts English back, so both
    // directions of the switch are covered by the checks inside and after the braces.
    ScopedLocale chinese(kLocaleZhCn);
    // The same pointer means that the row was relabelled and not built anew. A rebuild could also
    // wipe the author text, whose pause has not yet run out.
    EXPECT_EQ(tab->marketRow(), market);
    EXPECT_EQ(market->field()->options().displayText, panel->projectMarketScopeLabel(panel->projectMarketScope()));
    EXPECT_NE(market->field()->options().displayText, english);
    EXPECT_EQ(tab->authorRow()->field()->text(), "Typed") << "fields keep their text";
  }
  EXPECT_EQ(market->field()->options().displayText, english);
}

}  // namespace
}  // namespace kw::test
