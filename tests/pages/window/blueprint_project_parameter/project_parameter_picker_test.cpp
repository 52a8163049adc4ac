// The project parameter picker over the real editor controller: grouping,
// search, previews, toggling with the label dialog, and the window's page.
#include "pages/window/blueprint_project_parameter/project_parameter_picker.h"

#include "common/i18n/translation.h"
#include "kit/components/window_bar.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/dialogs/app_dialog.h"
#include "kit/widgets/dialogs/dialog_route.h"
#include "kit/widgets/fields/input_widget.h"
#include "kit/widgets/kit_test_support.h"
#include "kit/widgets/text_widget.h"
#include "pages/blueprint/index/controller/blueprint_controller_fixture.h"
#include "pages/blueprint/property_panel/property_panel_controller.h"
#include "pages/window/blueprint_project_parameter/blueprint_project_parameter_dialog.h"
#include "pages/window/blueprint_project_parameter/blueprint_project_parameter_metadata_editor.h"
#include "pages/window/blueprint_project_parameter/blueprint_project_parameter_standalone_page.h"
#include "pages/window/blueprint_project_parameter/project_parameter_node_card.h"
#include "pages/window/blueprint_project_parameter/project_parameter_node_param_row.h"
#include "support/event_turns.h"
#include "support/golden_image.h"
#include "support/scoped_locale.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace kw::test {
namespace {

BlueprintProjectParameterOption optionOf(const QString& nodeId, const QString& nodeName, BlueprintParamSchema param,
                                         bool exposed = false) {
  BlueprintProjectParameterOption option;
  option.nodeId = nodeId;
  option.nodeName = nodeName;
  option.nodeSchemaId = QStringLiteral("schema.") + nodeId;
  option.label = param.label;
  option.description = param.description;
  option.param = std::move(param);
  option.exposed = exposed;
  return option;
}

QStringList idsOf(const std::vector<ProjectParameterNodeGroup>& groups) {
  QStringList ids;
  for (const ProjectParameterNodeGroup& group : groups) ids << group.nodeId;
  return ids;
}

TEST(ProjectParameterGroups, GroupsKeepFirstOccurrenceOrderAndSearchCoversNodesAndSchemas) {
  std::vector<BlueprintProjectParameterOption> options = {
      optionOf("b", "Moving average", {.key = "period", .label = "Period", .type = BlueprintParamType::integer}),
      optionOf("a", "Entry", {.key = "enabled", .label = "Enabled", .type = BlueprintParamType::boolType}, true),
      optionOf("b", "Moving average",
               {.key = "source", .label = "Source", .type = BlueprintParamType::select, .description = "Price kind"}),
  };
  options[1].label = QStringLiteral("Given in the dialog");
  const std::vector<ProjectParameterNodeGroup> groups = groupProjectParameterOptions(options);
  ASSERT_EQ(idsOf(groups), QStringList({"b", "a"}));
  ASSERT_EQ(groups[0].options.size(), 2u);
  EXPECT_EQ(groups[0].options[1].param.key, "source");
  EXPECT_EQ(groups[0].selectedCount(), 0);
  EXPECT_EQ(groups[1].selectedCount(), 1);
  EXPECT_EQ(groups[1].nodeSchemaId, "schema.a");

  const struct {
    const char* search;
    QStringList ids;
  } cases[] = {
      {"", {"b", "a"}},
      {"   ", {"b", "a"}},
      {"BOOLTYPE", {"a"}},            // the type's member name
      {" moving AVERAGE b ", {"b"}},  // node name and id joined by a space
      {"schema.a", {"a"}},            // the schema id
      {"price kind", {"b"}},          // a schema description
      {"enabled", {"a"}},             // a key and the schema's label
      {"given in the dialog", {}},    // a stored label is not searched
      {"nothing like it", {}},
  };
  for (const auto& c : cases) {
    const std::vector<ProjectParameterNodeGroup> kept = filterProjectParameterGroups(groups, c.search);
    EXPECT_EQ(idsOf(kept), c.ids) << c.search;
    // A kept node keeps every parameter, also those that do not match.
    for (const ProjectParameterNodeGroup& group : kept) {
      EXPECT_EQ(group.options.size(), group.nodeId == "b" ? 2u : 1u) << c.search;
    }
  }
}

TEST(ProjectParameterGroups, PreviewTextsAndColumnCounts) {
  const BlueprintParamSchema number{.key = "n", .type = BlueprintParamType::number};
  const BlueprintParamSchema integer{.key = "i", .type = BlueprintParamType::integer};
  const BlueprintParamSchema flag{.key = "f", .type = BlueprintParamType::boolType};
  const BlueprintParamSchema text{.key = "t", .type = BlueprintParamType::text};
  const BlueprintParamSchema select{.key = "orderType", .type = BlueprintParamType::select, .options = {"limit"}};
  const struct {
    BlueprintParamSchema param;
    Value value;
    QString preview;
  } cases[] = {
      {number, Value(2.5), "2.5"},
      {number, Value(QStringLiteral("2.50")), "2.5"},
      {number, Value(3.0), "3"},
      {number, Value(1e-7), "0.0000001"},
      {integer, Value(12), "12"},
      {number, Value(), ""},
      {flag, Value(false), "false"},
      {text, Value(QStringLiteral("a b")), "a b"},
      {select, Value(QStringLiteral("limit")), formatBlueprintSelectOptionLabel("limit", select)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatProjectParameterPreviewText(c.param, c.value), c.preview) << textForm(c.value).toStdString();
  }
  EXPECT_EQ(projectParameterTypeWord(BlueprintParamType::boolType), "bool");

  for (const auto& [content, columns] : {std::pair{559, 1}, {560, 2}, {580, 2}, {899, 2}, {900, 3}}) {
    EXPECT_EQ(ProjectParameterPicker::columnCountFor(content), columns) << content;
  }
}

// The picker in a 680 x 526 window body over an SMA, an entry and a compare.
class ProjectParameterPickerTest : public BlueprintControllerFixture {
 protected:
  void TearDown() override {
    window.reset();
    ServiceRegistry::instance().remove<PropertyPanelController>({}, true);
    panel = nullptr;
    BlueprintControllerFixture::TearDown();
  }

  void openProject() {
    openDocuments({editorDocument("bp", {placedNode("sma", "indicator.sma", {}, {}, Value::object({{"period", 30}})),
                                         placedNode("entry", "strategy.entry"), placedNode("cmp", "logic.compare")})});
    panel = &ServiceRegistry::instance().put(std::make_unique<PropertyPanelController>(*controller));
  }

  ProjectParameterPicker& showPicker(QSize size = QSize(680, 526)) {
    window = std::make_unique<QWidget>();
    window->resize(size);
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(0, 0, 0, 0);
    picker = new ProjectParameterPicker(*panel, window.get());
    column->addWidget(picker);
    window->show();
    QApplication::setActiveWindow(window.get());
    QApplication::processEvents();
    return *picker;
  }

  void tap(QWidget* widget) {
    QApplication::processEvents();
    const QPoint at = widget->rect().center();
    QTest::mousePress(widget, Qt::LeftButton, {}, at);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
    time->advance(0);  // a button runs its action once a focused field has let go
    settleDialogs();
  }
  // Runs dialog transitions to their end and lets closed routes go.
  void settleDialogs() {
    for (qint64 ms = 0; ms <= DialogRoute::kTransitionMs; ms += 25) {
      time->advance(25);
      QApplication::processEvents();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }

  ProjectParameterNodeParamRow* rowOf(const QString& id) const {
    for (ProjectParameterNodeCard* card : picker->cards()) {
      for (ProjectParameterNodeParamRow* row : card->rows()) {
        if (row->option().id() == id) return row;
      }
    }
    return nullptr;
  }
  ProjectParameterNodeCard* cardOf(const QString& nodeId) const {
    for (ProjectParameterNodeCard* card : picker->cards()) {
      if (card->group().nodeId == nodeId) return card;
    }
    return nullptr;
  }
  BlueprintProjectParameterMetadataEditor* labelDialog() const {
    return window->findChild<BlueprintProjectParameterMetadataEditor*>();
  }
  std::optional<BlueprintProjectParameterOption> exposed(const QString& id) const {
    for (const BlueprintProjectParameterOption& option : panel->activeProjectParameters()) {
      if (option.id() == id) return option;
    }
    return std::nullopt;
  }
  static void typeInto(InputWidget* field, const QString& text) {
    field->focusNode()->requestFocus();
    if (QLineEdit* line = field->lineEditor()) line->selectAll();
    if (QPlainTextEdit* plain = field->multiLineEditor()) plain->selectAll();
    QTest::keyClicks(field->editor(), text);
  }
  // The schema label of a parameter.
  QString schemaLabel(const QString& id) const {
    for (const BlueprintProjectParameterOption& option : panel->projectParameterOptions()) {
      if (option.id() == id) return option.param.label;
    }
    return {};
  }

  ScopedLocale locale{kLocaleEnUs};
  PropertyPanelController* panel = nullptr;
  std::unique_ptr<QWidget> window;
  QPointer<ProjectParameterPicker> picker;
};

TEST_F(ProjectParameterPickerTest, TheSearchFieldNarrowsTheCards) {
  openProject();
  showPicker();
  EXPECT_EQ(idsOf(picker->filteredGroups()), QStringList({"sma", "entry", "cmp"}));
  ASSERT_EQ(picker->cards().size(), 3u);
  EXPECT_EQ(picker->columnCount(), 2);
  EXPECT_EQ(picker->searchField()->options().hintText, "search_blueprint_parameter");
  ProjectParameterNodeCard* sma = cardOf("sma");
  EXPECT_EQ(sma->height(), ProjectParameterNodeCard::kHeight);
  EXPECT_EQ(sma->countBadge()->text(), QStringLiteral("0/%1").arg(sma->group().options.size()));
  EXPECT_EQ(sma->idLine()->text()->text(), "sma");
  EXPECT_EQ(sma->schemaLine()->text()->text(), "indicator.sma");
  EXPECT_EQ(cardOf("entry")->geometry().top(), sma->geometry().top()) << "two columns";
  EXPECT_GT(cardOf("cmp")->geometry().top(), sma->geometry().bottom());

  typeInto(picker->searchField(), QStringLiteral("BOOLTYPE"));
  EXPECT_EQ(picker->searchText(), "BOOLTYPE");
  for (ProjectParameterNodeCard* card : picker->cards()) {
    const auto& options = card->group().options;
    EXPECT_TRUE(std::any_of(options.begin(), options.end(), [](const BlueprintProjectParameterOption& o) {
      return o.param.type == BlueprintParamType::boolType;
    })) << card->group().nodeId.toStdString();
  }
  EXPECT_NE(cardOf("entry"), nullptr);

  typeInto(picker->searchField(), QStringLiteral("sma"));
  ASSERT_EQ(picker->cards().size(), 1u);
  EXPECT_EQ(picker->cards()[0]->rows().size(), picker->cards()[0]->group().options.size()) << "all its parameters";

  typeInto(picker->searchField(), QStringLiteral("no such thing"));
  EXPECT_TRUE(picker->cards().empty());
  EXPECT_TRUE(picker->emptyNotice()->isVisibleTo(picker));
  EXPECT_FALSE(picker->grid()->isVisibleTo(picker));
  EXPECT_EQ(picker->emptyNotice()->text(), tr("no_matching_parameters"));

  typeInto(picker->searchField(), QStringLiteral("  "));
  EXPECT_EQ(picker->cards().size(), 3u);
  EXPECT_FALSE(picker->emptyNotice()->isVisibleTo(picker));

  window->resize(940, 526);  // a content width of 900
  QApplication::processEvents();
  EXPECT_EQ(picker->columnCount(), 3);
  EXPECT_EQ(cardOf("cmp")->geometry().top(), cardOf("sma")->geometry().top());
}

TEST_F(ProjectParameterPickerTest, ExposingOpensTheLabelDialogAndSavingStoresTheTexts) {
  openProject();
  showPicker();
  const QString id = QStringLiteral("sma::period");
  ProjectParameterNodeParamRow* row = rowOf(id);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->typeWord()->text(), "integer");
  EXPECT_EQ(row->preview()->text(), "30");
  EXPECT_EQ(row->key()->text(), "period");
  tap(row);

  ASSERT_TRUE(exposed(id).has_value());
  ASSERT_NE(rowOf(id), nullptr);
  EXPECT_TRUE(rowOf(id)->option().exposed) << "the rows show the new options";
  EXPECT_EQ(cardOf("sma")->countBadge()->text(), QStringLiteral("1/%1").arg(cardOf("sma")->group().options.size()));
  BlueprintProjectParameterMetadataEditor* dialog = labelDialog();
  ASSERT_NE(dialog, nullptr);
  auto* frame = window->findChild<AppDialog*>();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->options().title, tr("edit") + " " + tr("custom_parameters"));
  EXPECT_EQ(frame->options().width, 430);
  EXPECT_EQ(frame->options().height, 300);
  EXPECT_TRUE(frame->options().draggable);
  EXPECT_EQ(dialog->labelField()->text(), schemaLabel(id));
  EXPECT_EQ(dialog->labelField()->options().hintText, schemaLabel(id));
  EXPECT_EQ(dialog->descriptionField()->options().minLines, 4);

  typeInto(dialog->labelField(), QStringLiteral("  Fast length "));
  typeInto(dialog->descriptionField(), QStringLiteral("Bars of the fast line"));
  tap(dialog->saveButton());
  EXPECT_EQ(labelDialog(), nullptr);
  ASSERT_TRUE(exposed(id).has_value());
  EXPECT_EQ(exposed(id)->label, "Fast length");
  EXPECT_EQ(exposed(id)->description, "Bars of the fast line");
  EXPECT_EQ(rowOf(id)->label()->text(), "Fast length") << "rebuilt once the dialog closed";
  EXPECT_EQ(rowOf(id)->label()->options().weight, 600);

  // Hiding it opens no dialog.
  tap(rowOf(id));
  EXPECT_FALSE(exposed(id).has_value());
  EXPECT_EQ(labelDialog(), nullptr);
  EXPECT_FALSE(rowOf(id)->option().exposed);
  EXPECT_EQ(rowOf(id)->label()->options().weight, 500);
}

TEST_F(ProjectParameterPickerTest, AToggleKeepsTheCardsAndWhereTheyAreScrolled) {
  openProject();
  showPicker(QSize(680, 320));
  QScrollBar* grid = picker->grid()->verticalScrollBar();
  ASSERT_GT(grid->maximum(), 0);
  grid->setValue(grid->maximum());
  ProjectParameterNodeCard* entry = cardOf("entry");
  QScrollBar* list = entry->rowList()->verticalScrollBar();
  ASSERT_GT(list->maximum(), 0);
  list->setValue(list->maximum());
  const int gridAt = grid->value();
  const int listAt = list->value();
  const QString id = entry->rows().back()->option().id();

  tap(entry->rows().back());
  ASSERT_NE(labelDialog(), nullptr);
  tap(labelDialog()->cancelButton());
  EXPECT_EQ(cardOf("entry"), entry);
  EXPECT_EQ(grid->value(), gridAt);
  EXPECT_EQ(list->value(), listAt);
  EXPECT_TRUE(entry->rows().back()->option().exposed);
  EXPECT_EQ(entry->countBadge()->text(), QStringLiteral("1/%1").arg(entry->rows().size()));

  // The row toggles the option as it is now: a second tap hides it.
  tap(entry->rows().back());
  EXPECT_FALSE(exposed(id).has_value());
  EXPECT_EQ(labelDialog(), nullptr);
  EXPECT_EQ(list->value(), listAt);
}

TEST_F(ProjectParameterPickerTest, CancellingOrPressingBesideTheDialogSavesNothingAndABlankLabelIsTheSchemas) {
  openProject();
  showPicker();
  const QString id = QStringLiteral("sma::period");
  const std::function<void(BlueprintProjectParameterMetadataEditor*)> ways[] = {
      [this](BlueprintProjectParameterMetadataEditor* dialog) { tap(dialog->cancelButton()); },
      [this](BlueprintProjectParameterMetadataEditor*) {
        DialogRoute* route = DialogRoute::stackOf(window.get()).back();
        QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(3, 3));
        settleDialogs();
      }};
  for (const auto& closeWithout : ways) {
    tap(rowOf(id));
    BlueprintProjectParameterMetadataEditor* dialog = labelDialog();
    ASSERT_NE(dialog, nullptr);
    typeInto(dialog->labelField(), QStringLiteral("Not kept"));
    closeWithout(dialog);
    EXPECT_EQ(labelDialog(), nullptr);
    ASSERT_TRUE(exposed(id).has_value());
    EXPECT_EQ(exposed(id)->label, schemaLabel(id));
    tap(rowOf(id));  // hidden again
  }

  tap(rowOf(id));
  typeInto(labelDialog()->labelField(), QStringLiteral("   "));
  tap(labelDialog()->saveButton());
  ASSERT_TRUE(exposed(id).has_value());
  EXPECT_EQ(exposed(id)->label, schemaLabel(id));
}

TEST_F(ProjectParameterPickerTest, ARefusedToggleChangesNothingAndOpensNoDialog) {
  openProject();
  showPicker();
  const BlueprintDocumentPtr before = activeDocument();
  BlueprintProjectParameterOption gone = rowOf("sma::period")->option();
  gone.nodeId = QStringLiteral("removed");
  picker->toggle(gone);
  settleDialogs();
  EXPECT_EQ(activeDocument(), before);
  EXPECT_EQ(labelDialog(), nullptr);
  EXPECT_EQ(picker->cards().size(), 3u);
}

TEST_F(ProjectParameterPickerTest, TheWindowAsksForAModalFixedChildPerBlueprint) {
  openProject();
  const AppWindowOpenRequest request = BlueprintProjectParameterDialog::windowRequest(QStringLiteral("  main_1 "));
  EXPECT_EQ(request.scene, AppWindowSceneType::blueprintProjectParameter);
  EXPECT_EQ(request.title, tr("select_custom_parameter"));
  EXPECT_EQ(request.containerType, AppWindowContainerType::modalDialog);
  EXPECT_EQ(request.preferredSize, QSizeF(680, 560));
  EXPECT_EQ(request.minSize, QSizeF(680, 560));
  EXPECT_TRUE(request.chrome.fixedSize);
  EXPECT_TRUE(request.chrome.disableMaximizeButton);
  EXPECT_FALSE(request.chrome.showSystemTitleBar);
  EXPECT_FALSE(request.chrome.linuxUseDialogTypeHint);
  EXPECT_EQ(request.chrome.titleBarColor, QColor(0x2E, 0x2E, 0x2E));
  EXPECT_EQ(request.parentWindowId, QStringLiteral("main_1"));
  EXPECT_EQ(request.singletonKey, QStringLiteral("blueprint_project_parameter_bp"));
  EXPECT_EQ(request.arguments, Value::map());
  EXPECT_EQ(BlueprintProjectParameterDialog::windowRequest(QStringLiteral(" ")).parentWindowId, std::nullopt);

  controller->state().activeBlueprintId.set(std::nullopt);
  EXPECT_EQ(BlueprintProjectParameterDialog::windowRequest(std::nullopt).singletonKey, std::nullopt);

  // No window manager here: the caller gets the error and nothing opens.
  try {
    awaitSync(BlueprintProjectParameterDialog::openWindow(std::nullopt));
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(error.text(), QStringLiteral("窗口管理服务未注册，无法打开蓝图参数窗口"));
  }
}

TEST_F(ProjectParameterPickerTest, ThePageHoldsThePickerOrSaysThereIsNoBlueprintEditor) {
  window = std::make_unique<QWidget>();
  auto* bare = new BlueprintProjectParameterStandalonePage(QStringLiteral("Pick"), window.get());
  EXPECT_EQ(bare->picker(), nullptr);
  ASSERT_NE(bare->emptyNotice(), nullptr);
  EXPECT_EQ(bare->emptyNotice()->text(), tr("no_available_blueprints"));
  EXPECT_EQ(bare->titleBar()->leftPart()->text(), "Pick");

  openProject();
  auto* page = new BlueprintProjectParameterStandalonePage(QStringLiteral("Pick"), window.get());
  ASSERT_NE(page->picker(), nullptr);
  EXPECT_EQ(page->emptyNotice(), nullptr);
  EXPECT_EQ(page->picker()->nodeGroups().size(), 3u);
}

// The whole window page at its size, two parameters exposed, in both
// languages.
TEST_F(ProjectParameterPickerTest, TheWindowPageMatchesItsPictures) {
  openProject();
  ASSERT_TRUE(controller->setProjectParameterExposed(true, "sma", "period"));
  ASSERT_TRUE(controller->setProjectParameterExposed(true, "entry", "enabled"));
  for (const auto& [language, name] : {std::pair{kLocaleEnUs, "picker_en"}, {kLocaleZhCn, "picker_zh"}}) {
    const ScopedLocale shown{language};
    window = std::make_unique<QWidget>();
    window->resize(680, 560);
    auto* page =
        new BlueprintProjectParameterStandalonePage(tr(QStringLiteral("select_custom_parameter")), window.get());
    page->resize(680, 560);
    window->show();
    testing::pumpEvents(3);
    EXPECT_TRUE(testing::matchesGoldenIn(testing::renderAt(*page),
                                         QStringLiteral("pages/window/blueprint_project_parameter/golden"),
                                         QString::fromLatin1(name)));
  }
}

}  // namespace
}  // namespace kw::test
