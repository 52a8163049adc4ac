#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_editor.h"

#include "foundation/async.h"
#include "kit/widgets/buttons/app_checkbox.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/kit_scroll_bar.h"
#include "kit/widgets/text_widget.h"
#include "pages/blueprint/index/controller/blueprint_controller.h"
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_choices.h"
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_editor_controller.h"
#include "pages/window/blueprint_trade_mount/widgets/mount_dropdown_row.h"
#include "pages/window/blueprint_trade_mount/widgets/mount_hint.h"
#include "pages/window/blueprint_trade_mount/widgets/mount_leverage_row.h"
#include "pages/window/blueprint_trade_mount/widgets/mount_param_editor_tile.h"
#include "pages/window/blueprint_trade_mount/widgets/mount_plain_text_row.h"
#include "pages/window/blueprint_trade_mount/widgets/mount_read_only_row.h"
#include "pages/window/blueprint_trade_mount/widgets/mount_tab_bar.h"
#include "pages/window/blueprint_trade_mount/widgets/mount_text_row.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kw::detail {
namespace {

constexpr int kTileGap = 14;
constexpr double kCheckSize = 14;
constexpr double kItemTextSize = 12;

const QString kPaper = QStringLiteral("paper");
const QString kLive = QStringLiteral("live");

// A blueprint's menu row: its name on one line, the chosen one marked.
AppDropdownItem blueprintItem(const QString& id, const QString& name, bool chosen) {
  return {.value = Value(id), .text = name, .view = [name, chosen]() -> QWidget* {
            auto* row = new QWidget;
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(6);
            line->addWidget(new TextWidget({.text = name,
                                            .literal = true,
                                            .size = kItemTextSize,
                                            .maxLines = 1,
                                            .softWrap = false,
                                            .overflow = TextOverflow::ellipsis}),
                            1);
            if (chosen) line->addWidget(IconWidget::glyph(IconGlyph::check(), kCheckSize, KitColorRole::accent));
            return row;
          }};
}

// The footer's top border over the panel's ground.
class EditorFooter : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, width(), 1), KitColor(KitColorRole::frameBorder).resolve());
  }
};

}  // namespace

BlueprintTradeMountEditor::BlueprintTradeMountEditor(BlueprintTradeMountEditorController& controller,
                                                     QWidget* parent)
    : KitWidget(parent), controller_(controller) {
  setObjectName(QStringLiteral("blueprintTradeMountEditor"));
  controller_.setWindowContext(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  tabBar_ = new MountTabBar({.activeIndex = controller_.state().activeTabIndex,
                             .onTabChange = [this](int index) { controller_.setActiveTab(index); }});
  column->addWidget(tabBar_);
  scroll_ = newKitVerticalScrollArea(this);
  scroll_->setObjectName(QStringLiteral("mountTabScroll"));
  column->addWidget(scroll_, 1);

  auto* footer = new EditorFooter;
  footer->setObjectName(QStringLiteral("mountEditorFooter"));
  footer->setFixedHeight(kFooterHeight);
  auto* line = new QHBoxLayout(footer);
  line->setContentsMargins(kPaddingX, 10, kPaddingX, 10);
  line->setSpacing(10);
  autoTrading_ = new AppCheckbox({.label = QStringLiteral("blueprint_trade_mount_enable_auto_trading")});
  autoTrading_->setObjectName(QStringLiteral("mountAutoTrading"));
  line->addWidget(autoTrading_, 0, Qt::AlignVCenter);
  line->addStretch(1);
  reload_ = new ButtonWidget(ButtonWidget::secondary(
      QStringLiteral("reload"), [this] { spawn(controller_.reloadMount()); }, {.height = kButtonHeight}));
  reload_->setObjectName(QStringLiteral("mountReload"));
  cancel_ = new ButtonWidget(ButtonWidget::secondary(
      QStringLiteral("cancel"),
      [this] {
        const std::function<void()> close = controller_.inputs().onClose;
        if (close) close();
      },
      {.height = kButtonHeight}));
  cancel_->setObjectName(QStringLiteral("mountCancel"));
  confirm_ = new ButtonWidget(ButtonWidget::primary(
      QStringLiteral("confirm"), {.onTap = [this] { spawn(controller_.save()); }, .height = kButtonHeight}));
  confirm_->setObjectName(QStringLiteral("mountConfirm"));
  for (ButtonWidget* button : {reload_, cancel_, confirm_}) line->addWidget(button, 0, Qt::AlignVCenter);
  column->addWidget(footer);

  controller_.changed().subscribe([this] { rebuild(); }, lifetime());
  rebuild();
}

BlueprintTradeMountEditor::~BlueprintTradeMountEditor() = default;

std::vector<QWidget*> BlueprintTradeMountEditor::rows() const {
  std::vector<QWidget*> out;
  if (!column_) return out;
  for (int i = 0; i < column_->count(); ++i) {
    if (QWidget* widget = column_->itemAt(i)->widget()) out.push_back(widget);
  }
  return out;
}

void BlueprintTradeMountEditor::rebuild() {
  if (controller_.isClosed()) return;
  const BlueprintTradeMountEditorState& state = controller_.state();
  MountTabBarOptions tabs = tabBar_->options();
  tabs.activeIndex = state.activeTabIndex;
  tabBar_->setOptions(std::move(tabs));
  const int tab = tabBar_->shownIndex();
  if (tab != shownTab_) startTab(tab);
  switch (tab) {
    case BlueprintTradeMountEditorState::kInfoTab:
      refreshInfoTab();
      break;
    case BlueprintTradeMountEditorState::kParametersTab:
      refreshParametersTab();
      break;
    case BlueprintTradeMountEditorState::kRiskTab:
      if (!maxOrderValue_) buildRiskTab();
      break;
    default:
      refreshAuthorTab();
      break;
  }
  refreshFooter();
}

void BlueprintTradeMountEditor::refreshFooter() {
  const BlueprintTradeMountEditorState& state = controller_.state();
  const bool busy = state.saving || state.reloading;
  AppCheckboxOptions check = autoTrading_->options();
  check.value = state.autoTradingEnabled;
  check.enabled = !busy;
  check.onChanged = [this](bool on) { controller_.setAutoTradingEnabled(on); };
  autoTrading_->setOptions(std::move(check));

  ButtonWidgetOptions reload = reload_->options();
  reload.isEnabled = controller_.canReload();
  reload.loading = state.reloading;
  reload_->setOptions(std::move(reload));
  ButtonWidgetOptions cancel = cancel_->options();
  cancel.isEnabled = !busy;
  cancel_->setOptions(std::move(cancel));
  ButtonWidgetOptions confirm = confirm_->options();
  confirm.loading = state.saving;
  confirm_->setOptions(std::move(confirm));
}

void BlueprintTradeMountEditor::startTab(int index) {
  shownTab_ = index;
  clearRows();
  if (QWidget* old = scroll_->takeWidget()) {
    old->hide();
    old->deleteLater();
  }
  // A fresh list starts at its top.
  content_ = new QWidget;
  content_->setObjectName(QStringLiteral("mountTabContent"));
  column_ = new QVBoxLayout(content_);
  column_->setContentsMargins(kPaddingX, kPaddingY, kPaddingX, kPaddingY);
  column_->setSpacing(0);
  column_->addStretch(1);
  scroll_->setWidget(content_);
  scroll_->verticalScrollBar()->setValue(0);
}

void BlueprintTradeMountEditor::clearRows() {
  // Deferred: a row's own action may be what rebuilds the tab.
  if (column_) {
    while (column_->count() > 0) {
      QLayoutItem* item = column_->takeAt(0);
      if (QWidget* widget = item->widget()) {
        widget->hide();
        widget->deleteLater();
      }
      delete item;
    }
  }
  symbolReadOnly_ = nullptr;
  symbolSelect_ = nullptr;
  symbolHint_ = nullptr;
  leverage_ = nullptr;
  blueprint_ = nullptr;
  runtimeMode_ = nullptr;
  version_ = nullptr;
  description_ = nullptr;
  parametersHint_ = nullptr;
  tiles_.clear();
  tileIds_.clear();
  maxOrderValue_ = nullptr;
  maxDailyOrders_ = nullptr;
  author_ = nullptr;
  if (column_) column_->addStretch(1);
}

void BlueprintTradeMountEditor::addRow(QWidget* row, int gapBefore) {
  // Rows go above the closing stretch.
  const int at = column_->count() - 1;
  if (at > 0 && gapBefore > 0) column_->insertSpacing(at, gapBefore);
  column_->insertWidget(column_->count() - 1, row);
}

void BlueprintTradeMountEditor::refreshInfoTab() {
  const BlueprintTradeMountEditorState& state = controller_.state();
  const std::vector<MountSymbolOption> options = controller_.availableSymbolOptions();
  const std::optional<MountSymbolOption> current = controller_.symbolOptionForCurrent(options);
  const SymbolForm form =
      state.symbolLocked ? SymbolForm::readOnly : (options.empty() ? SymbolForm::hint : SymbolForm::select);
  const bool leverage = state.marketType == u"futures";
  const bool built = blueprint_ != nullptr;
  if (!built || form != symbolForm_ || leverage != leverageShown_) {
    clearRows();
    symbolForm_ = form;
    leverageShown_ = leverage;
    switch (form) {
      case SymbolForm::readOnly:
        symbolReadOnly_ = new MountReadOnlyRow({.labelKey = QStringLiteral("symbol"), .value = state.symbol});
        addRow(symbolReadOnly_, 0);
        break;
      case SymbolForm::select:
        symbolSelect_ = new MountDropdownRow({.labelKey = QStringLiteral("symbol")});
        addRow(symbolSelect_, 0);
        break;
      case SymbolForm::hint:
        symbolHint_ = new MountHint(QStringLiteral("no_available_options"));
        addRow(symbolHint_, 0);
        break;
    }
    if (leverage) {
      leverage_ = new MountLeverageRow({.controller = &controller_.leverageInput()});
      addRow(leverage_, kRowGap);
    }
    blueprint_ = new MountDropdownRow({.labelKey = QStringLiteral("blueprint")});
    addRow(blueprint_, kRowGap);
    runtimeMode_ = new MountDropdownRow({.labelKey = QStringLiteral("runtime_mode")});
    addRow(runtimeMode_, kRowGap);
    version_ = new MountReadOnlyRow({.labelKey = QStringLiteral("blueprint_version")});
    addRow(version_, kVersionGap);
    description_ = new MountReadOnlyRow({.labelKey = QStringLiteral("description"), .minLines = 3, .maxLines = 5});
    addRow(description_, kRowGap);
  }

  if (symbolReadOnly_) symbolReadOnly_->setOptions({.labelKey = QStringLiteral("symbol"), .value = state.symbol});
  if (symbolSelect_) {
    MountDropdownRowOptions symbol{.labelKey = QStringLiteral("symbol"),
                                   .displayText = current ? current->displayText() : QStringLiteral("please_select"),
                                   .onChanged = [this](const QString& key) { controller_.handleSymbolChanged(key); }};
    if (current) symbol.value = current->key();
    for (const MountSymbolOption& option : options) {
      symbol.items.push_back({.value = Value(option.key()), .text = option.displayText()});
    }
    symbolSelect_->setOptions(std::move(symbol));
  }
  if (leverage_) {
    leverage_->setOptions({.controller = &controller_.leverageInput(),
                           .maxLeverage = controller_.maxLeverageForCurrentSymbol(),
                           .onTextChanged = [this](const QString& text) { controller_.handleLeverageChanged(text); },
                           .onValue = [this](int value) { controller_.setLeverageValue(value); }});
  }

  const BlueprintDocumentPtr selected = controller_.selectedBlueprint();
  BlueprintController* editor = controller_.inputs().controller;
  auto nameOf = [editor](const BlueprintDocument& document) {
    return editor ? editor->blueprintDisplayName(document) : document.name();
  };
  MountDropdownRowOptions blueprint{
      .labelKey = QStringLiteral("blueprint"),
      .displayText = selected ? nameOf(*selected) : QStringLiteral("no_available_blueprints"),
      .onChanged = [this](const QString& id) { controller_.handleBlueprintChanged(id); }};
  if (selected) blueprint.value = selected->id();
  for (const BlueprintDocumentPtr& document : controller_.availableBlueprints()) {
    blueprint.items.push_back(
        blueprintItem(document->id(), nameOf(*document), document->id() == state.blueprintId));
  }
  blueprint_->setOptions(std::move(blueprint));

  runtimeMode_->setOptions(
      {.labelKey = QStringLiteral("runtime_mode"),
       .value = state.runtimeMode,
       .displayText = state.runtimeMode == kLive ? QStringLiteral("live_trading") : QStringLiteral("paper_trading"),
       .items = {{.value = Value(kPaper), .text = QStringLiteral("paper_trading")},
                 {.value = Value(kLive), .text = QStringLiteral("live_trading")}},
       .onChanged = [this](const QString& mode) { controller_.setRuntimeMode(mode); }});
  version_->setOptions({.labelKey = QStringLiteral("blueprint_version"),
                        .value = selected ? BlueprintTradeMountEditorController::readonlyText(selected->version())
                                          : QStringLiteral("-")});
  description_->setOptions(
      {.labelKey = QStringLiteral("description"),
       .value = BlueprintTradeMountEditorController::readonlyText(
           BlueprintTradeMountEditorController::blueprintMetadataText(selected.get(), QStringLiteral("description"))),
       .minLines = 3,
       .maxLines = 5});
}

void BlueprintTradeMountEditor::refreshParametersTab() {
  const BlueprintDocumentPtr selected = controller_.selectedBlueprint();
  const std::vector<BlueprintProjectParameterOption> options =
      selected ? controller_.parameters() : std::vector<BlueprintProjectParameterOption>{};
  QString hintKey;
  if (!selected) {
    hintKey = QStringLiteral("no_available_blueprints");
  } else if (options.empty()) {
    hintKey = QStringLiteral("no_custom_parameters");
  }
  std::vector<QString> ids;
  for (const BlueprintProjectParameterOption& option : options) ids.push_back(option.id());
  const bool shapeHolds = !hintKey.isEmpty() ? parametersHint_ != nullptr && parametersHintKey_ == hintKey
                                             : parametersHint_ == nullptr && ids == tileIds_ && !tiles_.empty();
  if (!shapeHolds) {
    clearRows();
    if (!hintKey.isEmpty()) {
      parametersHint_ = new MountHint(hintKey);
      parametersHintKey_ = hintKey;
      addRow(parametersHint_, 0);
      return;
    }
    for (const BlueprintProjectParameterOption& option : options) {
      auto* tile = new MountParamEditorTile(option, controller_.parameterValueFor(option), {});
      tiles_.push_back(tile);
      addRow(tile, tiles_.size() > 1 ? kTileGap : 0);
    }
    tileIds_ = ids;
  }
  for (size_t i = 0; i < tiles_.size(); ++i) {
    const BlueprintProjectParameterOption& option = options[i];
    tiles_[i]->setInputs(option, controller_.parameterValueFor(option),
                         [this, option](const QString& text) { controller_.setParameterText(option, text); });
  }
}

void BlueprintTradeMountEditor::buildRiskTab() {
  maxOrderValue_ = new MountTextRow(QStringLiteral("max_order_value"), &controller_.maxOrderValueInput(),
                                    InputKeyboardType::number(false, true));
  addRow(maxOrderValue_, 0);
  maxDailyOrders_ = new MountTextRow(QStringLiteral("max_daily_orders"), &controller_.maxDailyOrdersInput(),
                                     InputKeyboardType::number());
  addRow(maxDailyOrders_, kRowGap);
}

void BlueprintTradeMountEditor::refreshAuthorTab() {
  const BlueprintDocumentPtr selected = controller_.selectedBlueprint();
  const QString text = BlueprintTradeMountEditorController::readonlyText(
      BlueprintTradeMountEditorController::blueprintMetadataText(selected.get(), QStringLiteral("author")));
  if (!author_) {
    author_ = new MountPlainTextRow(text);
    addRow(author_, 0);
  }
  author_->setText(text);
}

}  // namespace kw::detail
