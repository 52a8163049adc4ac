// The trade-mount editor: its start from the window's arguments, the
// choices it offers, the row handlers and the reload of an existing mount.
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_editor_controller.h"

#include "blueprint_app/services/mounts/blueprint_trade_mount_service.h"
#include "foundation/scheduler.h"
#include "kit/widgets/fields/input_text_controller.h"
#include "pages/blueprint/index/controller/blueprint_controller.h"
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_accounts.h"
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_choices.h"
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_request.h"

#include <algorithm>

namespace kw {

namespace {

QString marketName(BlueprintTradeMountMarketType market) {
  return market == BlueprintTradeMountMarketType::spot ? QStringLiteral("spot") : QStringLiteral("futures");
}

QString runtimeModeName(BlueprintTradeMountRuntimeMode mode) {
  return mode == BlueprintTradeMountRuntimeMode::live ? QStringLiteral("live") : QStringLiteral("paper");
}

// The stored leverage: "leverage", else the older "lever".
Value storedLeverage(const Value& riskConfig) {
  if (!riskConfig.isMap()) return {};
  const Value leverage = riskConfig.value(QStringLiteral("leverage"));
  return leverage.isNull() ? riskConfig.value(QStringLiteral("lever")) : leverage;
}

Value riskEntry(const Value& riskConfig, const QString& key) {
  return riskConfig.isMap() ? riskConfig.value(key) : Value();
}

}  // namespace

BlueprintTradeMountEditorController::BlueprintTradeMountEditorController(BlueprintTradeMountEditorInputs inputs)
    : inputs_(std::move(inputs)),
      maxOrderValueInput_(std::make_unique<InputTextController>()),
      maxDailyOrdersInput_(std::make_unique<InputTextController>()),
      leverageInput_(std::make_unique<InputTextController>()) {
  initState();
}

BlueprintTradeMountEditorController::~BlueprintTradeMountEditorController() = default;

void BlueprintTradeMountEditorController::close() {
  closed_ = true;
  lifetime_.release();
}

void BlueprintTradeMountEditorController::notify() {
  if (!closed_) changed_.emit();
}

void BlueprintTradeMountEditorController::initState() {
  const std::optional<BlueprintTradeMount>& mount = inputs_.initialMount;
  state_.activeTabIndex = std::clamp(inputs_.initialTabIndex, 0, BlueprintTradeMountEditorState::kAuthorTab);

  const QString symbolCandidate = normalizeMountSymbol(mount ? mount->symbol : inputs_.symbol);
  state_.symbolLocked = !inputs_.symbol.trimmed().isEmpty();
  const std::vector<MountSymbolOption> options = availableSymbolOptions();
  const QString marketCandidate = mount ? marketName(mount->marketType) : inputs_.marketType;
  const std::optional<MountSymbolOption> initialOption =
      resolveInitialSymbolOption(marketCandidate, options, symbolCandidate);
  state_.symbol = !symbolCandidate.isEmpty() ? symbolCandidate : initialOption ? initialOption->symbol : QString();
  if (mount) {
    state_.marketType = marketName(mount->marketType);
  } else if (!inputs_.marketType.trimmed().isEmpty()) {
    state_.marketType = normalizeMountMarketType(inputs_.marketType);
  } else {
    state_.marketType = initialOption ? initialOption->marketType : QStringLiteral("futures");
  }

  state_.runtimeMode = mount ? runtimeModeName(mount->runtimeMode) : QStringLiteral("paper");
  state_.autoTradingEnabled = mount ? mount->status == BlueprintTradeMountStatus::running : true;
  state_.mountId = mount ? mount->id : QStringLiteral("mount_") + QString::number(clock().nowUs());

  if (inputs_.controller != nullptr) {
    state_.blueprintId = resolveInitialBlueprintId(inputs_.controller->activeBlueprintSource(), availableBlueprints(),
                                                   mount ? mount->blueprintId : inputs_.blueprintId);
  }

  const Value risk = mount ? mount->riskConfig : Value::map();
  maxOrderValueInput_->setText(mount ? formatMountNumber(riskEntry(risk, QStringLiteral("maxOrderValue")))
                                     : QStringLiteral("0"));
  maxDailyOrdersInput_->setText(mount ? formatMountNumber(riskEntry(risk, QStringLiteral("maxDailyOrders")))
                                      : QStringLiteral("0"));
  leverageInput_->setText(
      QString::number(normalizeMountLeverage(mount ? storedLeverage(risk) : Value(), maxLeverageForCurrentSymbol())));

  state_.parameterValues =
      mount && mount->parameterValues.isMap() ? mount->parameterValues.shallowCopy() : Value::map();
  syncParameterDefaults(false);
}

// ---- Choices -----------------------------------------------------------------

std::vector<MountSymbolOption> BlueprintTradeMountEditorController::availableSymbolOptions() const {
  return availableMountSymbolOptions();
}

std::optional<MountSymbolOption> BlueprintTradeMountEditorController::symbolOptionForCurrent(
    const std::vector<MountSymbolOption>& options) const {
  return resolveInitialSymbolOption(state_.marketType, options, normalizeMountSymbol(state_.symbol));
}

std::vector<BlueprintDocumentPtr> BlueprintTradeMountEditorController::availableBlueprints() const {
  if (inputs_.controller == nullptr) return {};
  return availableBlueprintsForMarket(inputs_.controller->blueprints(), state_.marketType);
}

BlueprintDocumentPtr BlueprintTradeMountEditorController::selectedBlueprint() const {
  for (const BlueprintDocumentPtr& document : availableBlueprints()) {
    if (document->id() == state_.blueprintId) return document;
  }
  return nullptr;
}

std::vector<BlueprintProjectParameterOption> BlueprintTradeMountEditorController::parameters() const {
  if (inputs_.controller == nullptr) return {};
  return inputs_.controller->projectParametersForBlueprint(state_.blueprintId);
}

Value BlueprintTradeMountEditorController::parameterValueFor(const BlueprintProjectParameterOption& option) const {
  const Value value = state_.parameterValues.value(option.id());
  return value.isNull() ? option.value : value;
}

int BlueprintTradeMountEditorController::maxLeverageForCurrentSymbol() const {
  return resolveMountMaxLeverage(tradeMountAccountSnapshot(), state_.marketType, state_.symbol);
}

std::optional<BlueprintTradeMount> BlueprintTradeMountEditorController::mountById(const QString& id) const {
  if (inputs_.controller == nullptr) return std::nullopt;
  for (const BlueprintTradeMount& mount : inputs_.controller->mountService().mounts().items()) {
    if (mount.id == id) return mount;
  }
  return std::nullopt;
}

std::optional<BlueprintTradeMount> BlueprintTradeMountEditorController::currentEditingMount() const {
  const std::optional<BlueprintTradeMount>& initial = inputs_.initialMount;
  if (!initial || initial->id.trimmed().isEmpty()) return std::nullopt;
  if (std::optional<BlueprintTradeMount> stored = mountById(initial->id)) return stored;
  return initial;
}

bool BlueprintTradeMountEditorController::canReload() const {
  return inputs_.initialMount.has_value() && !state_.saving && !state_.reloading;
}

QString BlueprintTradeMountEditorController::readonlyText(const QString& text) {
  const QString trimmed = text.trimmed();
  return trimmed.isEmpty() ? QStringLiteral("-") : trimmed;
}

QString BlueprintTradeMountEditorController::blueprintMetadataText(const BlueprintDocument* document,
                                                                   const QString& key) {
  if (document == nullptr) return {};
  const Value& metadata = document->metadata();
  if (!metadata.isMap() || !metadata.contains(key)) return {};
  return textForm(metadata.value(key)).trimmed();
}

// ---- Handlers ----------------------------------------------------------------

void BlueprintTradeMountEditorController::setActiveTab(int index) {
  if (index == state_.activeTabIndex) return;
  state_.activeTabIndex = index;
  notify();
}

void BlueprintTradeMountEditorController::handleBlueprintChanged(const QString& id) {
  state_.blueprintId = id;
  syncParameterDefaults(true);
  notify();
}

void BlueprintTradeMountEditorController::handleSymbolChanged(const QString& key) {
  const std::vector<MountSymbolOption> options = availableSymbolOptions();
  const auto found =
      std::find_if(options.begin(), options.end(), [&](const MountSymbolOption& o) { return o.key() == key; });
  if (found == options.end()) return;
  state_.symbol = found->symbol;
  state_.marketType = found->marketType;
  if (inputs_.controller != nullptr) {
    state_.blueprintId =
        resolveInitialBlueprintId(inputs_.controller->activeBlueprintSource(), availableBlueprints(), state_.blueprintId);
  }
  clampLeverageControllerToCurrentMax();
  syncParameterDefaults(true);
  notify();
}

void BlueprintTradeMountEditorController::handleLeverageChanged(const QString& text) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  if (ok) setLeverageValue(value);
}

void BlueprintTradeMountEditorController::setLeverageValue(int value) {
  syncLeverageControllerText(std::clamp(value, 1, std::max(1, maxLeverageForCurrentSymbol())));
}

void BlueprintTradeMountEditorController::syncLeverageControllerText(int value) {
  const QString text = QString::number(value);
  if (leverageInput_->text() != text) leverageInput_->setText(text);
}

void BlueprintTradeMountEditorController::clampLeverageControllerToCurrentMax() {
  if (state_.marketType != u"futures") return;
  syncLeverageControllerText(normalizeMountLeverage(Value(leverageInput_->text()), maxLeverageForCurrentSymbol()));
}

void BlueprintTradeMountEditorController::setRuntimeMode(const QString& mode) {
  const QString name = mode == u"live" ? QStringLiteral("live") : QStringLiteral("paper");
  if (name == state_.runtimeMode) return;
  state_.runtimeMode = name;
  notify();
}

void BlueprintTradeMountEditorController::setAutoTradingEnabled(bool enabled) {
  if (enabled == state_.autoTradingEnabled) return;
  state_.autoTradingEnabled = enabled;
  notify();
}

void BlueprintTradeMountEditorController::setParameterText(const BlueprintProjectParameterOption& option,
                                                           const QString& text) {
  state_.parameterValues.insert(option.id(), BlueprintController::parseParamRawValue(option.param, text));
  notify();
}

void BlueprintTradeMountEditorController::syncParameterDefaults(bool clear) {
  // The map may be shared with a mount record: edit a copy of our own.
  Value values = clear || !state_.parameterValues.isMap() ? Value::map() : state_.parameterValues.shallowCopy();
  for (const BlueprintProjectParameterOption& option : parameters()) {
    const QString id = option.id();
    if (!values.contains(id)) values.insert(id, option.value);
  }
  state_.parameterValues = values;
}

// ---- Reload ------------------------------------------------------------------

QCoro::Task<void> BlueprintTradeMountEditorController::reloadMount() {
  if (closed_ || state_.saving || state_.reloading || inputs_.controller == nullptr) co_return;
  const std::optional<BlueprintTradeMount> mount = currentEditingMount();
  if (!mount) co_return;
  const LifetimeGuard guard = lifetime_.guard();
  state_.reloading = true;
  notify();
  try {
    auto reloading = inputs_.controller->reloadTradeMountBlueprint(mount->id);
    co_await std::move(reloading);
  } catch (...) {
    if (guard) {
      state_.reloading = false;
      notify();
    }
    throw;
  }
  if (!guard) co_return;
  if (const std::optional<BlueprintTradeMount> reloaded = currentEditingMount()) {
    applyMountSnapshotToEditor(*reloaded);
  }
  state_.reloading = false;
  notify();
}

void BlueprintTradeMountEditorController::applyMountSnapshotToEditor(const BlueprintTradeMount& mount) {
  state_.blueprintId = mount.blueprintId;
  state_.symbol = normalizeMountSymbol(mount.symbol);
  state_.marketType = marketName(mount.marketType);
  state_.runtimeMode = runtimeModeName(mount.runtimeMode);
  state_.autoTradingEnabled = mount.status == BlueprintTradeMountStatus::running;
  maxOrderValueInput_->setText(formatMountNumber(riskEntry(mount.riskConfig, QStringLiteral("maxOrderValue"))));
  maxDailyOrdersInput_->setText(formatMountNumber(riskEntry(mount.riskConfig, QStringLiteral("maxDailyOrders"))));
  syncLeverageControllerText(normalizeMountLeverage(storedLeverage(mount.riskConfig), maxLeverageForCurrentSymbol()));
  state_.parameterValues = mount.parameterValues.isMap() ? mount.parameterValues.shallowCopy() : Value::map();
  syncParameterDefaults(false);
  notify();
}

}  // namespace kw
