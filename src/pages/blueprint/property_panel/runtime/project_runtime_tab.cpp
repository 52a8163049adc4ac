#include "pages/blueprint/property_panel/runtime/project_runtime_tab.h"

#include "blueprint_app/services/blueprint_workspace_service.h"
#include "foundation/async.h"
#include "kit/widgets/kit_scroll_bar.h"
#include "kit/widgets/text_widget.h"
#include "pages/blueprint/property_panel/property_panel_controller.h"
#include "pages/blueprint/property_panel/runtime/project_config_hint.h"
#include "pages/blueprint/property_panel/runtime/project_custom_params_section.h"
#include "pages/blueprint/property_panel/runtime/project_dropdown_row.h"
#include "pages/blueprint/property_panel/runtime/project_text_rows.h"
#include "pages/window/blueprint_project_parameter/blueprint_project_parameter_dialog.h"
#include "pages/window/blueprint_project_parameter/blueprint_project_parameter_metadata_editor.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>
#include <utility>

namespace kw {

namespace {

using Setter = void (PropertyPanelController::*)(const QString&);

// A row's hand-over, kept to the blueprint it was built for: text typed for
// one blueprint never lands on another that became active meanwhile.
ProjectTextEditorRow::Submit submitTo(PropertyPanelController* panel, const QString& blueprintId, Setter setter) {
  return [panel, blueprintId, setter](const QString& text) {
    if (panel->editor().state().activeBlueprintId.current() != blueprintId) return;
    (panel->*setter)(text);
  };
}

std::vector<AppDropdownItem> labelledItems(const QStringList& values, const std::function<QString(const QString&)>& label) {
  std::vector<AppDropdownItem> items;
  items.reserve(static_cast<size_t>(values.size()));
  for (const QString& value : values) items.push_back({.value = Value(value), .text = label(value)});
  return items;
}

}  // namespace

ProjectRuntimeTab::ProjectRuntimeTab(PropertyPanelController& panel, QWidget* parent)
    : KitWidget(parent), panel_(&panel) {
  setObjectName(QStringLiteral("project_runtime_tab"));
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  empty_ = new TextWidget({.text = QStringLiteral("no_available_blueprints"),
                           .color = KitColorRole::secondaryText,
                           .size = 12,
                           .textAlign = TextAlign::center},
                          this);
  stack->addWidget(empty_, 1, Qt::AlignCenter);
  scroll_ = newKitVerticalScrollArea(this);
  scroll_->setObjectName(QStringLiteral("project_runtime_list"));
  column_ = new QWidget();
  auto* column = new QVBoxLayout(column_);
  column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  column->setSpacing(kRowGap);
  column->addStretch(1);
  scroll_->setWidget(column_);
  stack->addWidget(scroll_, 1);

  BlueprintController& editor = panel_->editor();
  editor.state().activeBlueprintId.changes([this](const std::optional<QString>&) { refresh(); }, lifetime());
  // Edits replace documents in memory; files read and written bump the version.
  editor.workspaceService().documents().changes([this](const std::vector<BlueprintDocumentPtr>&) { refresh(); },
                                                lifetime());
  editor.workspaceService().versionValue().changes([this](int) { refresh(); }, lifetime());
  refresh();
}

ProjectRuntimeTab::~ProjectRuntimeTab() {
  // The rows hand over pending text as they go; that store must not build
  // this tab again.
  lifetime().release();
  clearRows();
}

bool ProjectRuntimeTab::isShowingEmptyNotice() const { return !empty_->isHidden() && scroll_->isHidden(); }

void ProjectRuntimeTab::kitChanged(KitChange change) {
  KitWidget::kitChanged(change);
  // The option labels are translated when the rows take them.
  if (change == KitChange::locale) refresh();
}

void ProjectRuntimeTab::refresh() {
  if (clearing_) return;  // the caller builds again once the old rows are gone
  const std::optional<QString> active = panel_->editor().state().activeBlueprintId.current();
  const bool available = active && !active->isEmpty() && panel_->editor().activeBlueprintSource();
  empty_->setVisible(!available);
  scroll_->setVisible(available);
  if (!available) {
    clearRows();
    return;
  }
  if (builtFor_ != *active) {
    clearRows();
    buildRows(*active);
  }
  updateRows();
}

void ProjectRuntimeTab::clearRows() {
  builtFor_.reset();
  // A row's last hand-over may store and so come back to refresh().
  const bool wasClearing = std::exchange(clearing_, true);
  QWidget* rows[] = {std::exchange(nameRow_, nullptr),       std::exchange(versionRow_, nullptr),
                     std::exchange(visibilityRow_, nullptr), std::exchange(marketRow_, nullptr),
                     std::exchange(hint_, nullptr),          std::exchange(authorRow_, nullptr),
                     std::exchange(descriptionRow_, nullptr), std::exchange(parameters_, nullptr)};
  for (QWidget* row : rows) delete row;
  clearing_ = wasClearing;
}

void ProjectRuntimeTab::buildRows(const QString& blueprintId) {
  builtFor_ = blueprintId;
  auto* column = static_cast<QVBoxLayout*>(column_->layout());
  PropertyPanelController& panel = *panel_;
  int at = 0;
  auto place = [&](QWidget* row) { column->insertWidget(at++, row); };

  nameRow_ = new ProjectTextEditorRow(ProjectTextRowKind::name, panel.name(),
                                      submitTo(panel_, blueprintId, &PropertyPanelController::setName), column_);
  place(nameRow_);
  versionRow_ = new ProjectTextEditorRow(
      ProjectTextRowKind::version, panel.versionText(),
      submitTo(panel_, blueprintId, &PropertyPanelController::setBlueprintVersionFromRaw), column_);
  place(versionRow_);
  visibilityRow_ = new ProjectDropdownRow({.labelKey = QStringLiteral("blueprint_visibility"), .field = {}}, column_);
  place(visibilityRow_);
  marketRow_ = new ProjectDropdownRow({.labelKey = QStringLiteral("market"), .field = {}}, column_);
  place(marketRow_);
  hint_ = new ProjectConfigHint(QString(), true, column_);
  place(hint_);
  authorRow_ = new ProjectTextEditorRow(ProjectTextRowKind::author, panel.author(),
                                        submitTo(panel_, blueprintId, &PropertyPanelController::setAuthor), column_);
  place(authorRow_);
  descriptionRow_ =
      new ProjectTextEditorRow(ProjectTextRowKind::description, panel.description(),
                               submitTo(panel_, blueprintId, &PropertyPanelController::setDescription), column_);
  place(descriptionRow_);
  parameters_ = new ProjectCustomParamsSection({}, column_);
  place(parameters_);
}

void ProjectRuntimeTab::updateRows() {
  PropertyPanelController& panel = *panel_;
  const bool isProtected = panel.isProtectedRuntimePackage();
  nameRow_->setValue(panel.name());
  versionRow_->setValue(panel.versionText());
  authorRow_->setValue(panel.author());
  descriptionRow_->setValue(panel.description());

  const QString visibility = panel.blueprintVisibility();
  RuntimeDropdownFieldOptions visibilityField{
      .value = visibility,
      .displayText = panel.blueprintVisibilityLabel(visibility),
      .items = labelledItems(panel.blueprintVisibilityOptions(),
                             [&panel](const QString& v) { return panel.blueprintVisibilityLabel(v); }),
      .onSelected = [panel = panel_](const QString& v) { panel->setBlueprintVisibility(v); },
      .enabled = !isProtected};
  visibilityRow_->setOptions({.labelKey = QStringLiteral("blueprint_visibility"), .field = std::move(visibilityField)});

  const QString scope = panel.projectMarketScope();
  RuntimeDropdownFieldOptions marketField{
      .value = scope,
      .displayText = panel.projectMarketScopeLabel(scope),
      .items = labelledItems(panel.projectMarketScopes(),
                             [&panel](const QString& s) { return panel.projectMarketScopeLabel(s); }),
      .onSelected = [panel = panel_](const QString& s) { panel->setProjectMarketScope(s); },
      .enabled = true};
  marketRow_->setOptions({.labelKey = QStringLiteral("market"), .field = std::move(marketField)});

  const bool showsHint = visibility == QLatin1String("protected");
  if (isProtected) {
    hint_->setMessage(panel.protectedMessage(), true);
  } else {
    hint_->setMessage(QStringLiteral("blueprint_protected_source_hint"), false);
  }
  hint_->setVisible(showsHint);

  parameters_->setOptions(
      {.parameters = panel.activeProjectParameters(),
       .onAdd = [this] { spawn(BlueprintProjectParameterDialog::show(this)); },
       .onValue = [panel = panel_](const BlueprintProjectParameterOption& option,
                                   const QString& text) { panel->updateProjectParameterValue(option, text); },
       .onEdit =
           [this](const BlueprintProjectParameterOption& option) {
             spawn(BlueprintProjectParameterMetadataEditor::show(this, *panel_, option));
           },
       .onRemove = [panel = panel_](const BlueprintProjectParameterOption& option) {
         panel->setProjectParameterExposed(option, false);
       },
       .enabled = !isProtected});
}

}  // namespace kw
