// The order window's arguments, life cycle, trade prices, spot context and
// input listeners.
#include "pages/window/create_order/create_order_controller.h"

#include "common/values/app_constants.h"
#include "foundation/async.h"
#include "foundation/number_format.h"
#include "services/market_data/web_socket_stream_service.h"
#include "services/settings/config_service.h"
#include "services/settings/order_config_service.h"

#include <QRegularExpression>

#include <cmath>

namespace kw {

namespace {

std::optional<double> positive(const std::optional<double>& value) {
  if (value && *value > 0) return value;
  return std::nullopt;
}

}  // namespace

CreateOrderController::CreateOrderController()
    : priceInput_(std::make_unique<InputTextController>()),
      quantityInput_(std::make_unique<InputTextController>()),
      triggerPriceInput_(std::make_unique<InputTextController>()),
      takeProfitInput_(std::make_unique<InputTextController>()),
      stopLossInput_(std::make_unique<InputTextController>()),
      leverInput_(std::make_unique<InputTextController>()) {
  latestBuyPrice_.changes(
      [this](const std::optional<double>&) {
        if (!seedingLatestPrices_) buyTraded_ = true;
      },
      tradedMarks_);
  latestSellPrice_.changes(
      [this](const std::optional<double>&) {
        if (!seedingLatestPrices_) sellTraded_ = true;
      },
      tradedMarks_);
}

CreateOrderController::~CreateOrderController() {
  reactions_.release();
  tradeSubscription_.release();
  lifetime_.release();
}

void CreateOrderController::setOrderData(std::optional<double> currentPrice, std::optional<QString> mode,
                                         QString prefix, QString suffix, QString symbol, QString type) {
  symbol_.set(std::move(symbol));
  type_.set(std::move(type));
  prefix_.set(std::move(prefix));
  suffix_.set(std::move(suffix));
  const QString unit = quantityUnit_.current();
  if (unit.isEmpty() || (unit != prefix_.current() && unit != suffix_.current())) {
    quantityUnit_.set(suffix_.current());
  }
  // An empty mode is no contract kind at all.
  if (mode && mode->trimmed().isEmpty()) mode.reset();
  mode_.set(std::move(mode));
  const double opening = currentPrice && std::isfinite(*currentPrice) && *currentPrice > 0 ? *currentPrice : 0.0;
  currentPrice_.set(opening);

  syncOrderTypeSelection();
  syncSpotContext();
  syncTimeInForceSelection();

  seedingLatestPrices_ = true;
  latestBuyPrice_.set(opening > 0 ? std::optional<double>(opening) : std::nullopt);
  latestSellPrice_.set(opening > 0 ? std::optional<double>(opening) : std::nullopt);
  seedingLatestPrices_ = false;
  buyTraded_ = false;
  sellTraded_ = false;

  bindAggTradeStream();
  syncAccountBalance();
  recalculateDerived(true);
  prewarmOrderContext();
}

void CreateOrderController::resetDialogOffset() { dialogOffset_.set(QPointF()); }

void CreateOrderController::bindManagedWindowId(const QString& id) {
  const QString trimmed = id.trimmed();
  if (trimmed != managedWindowId_) managedWindowId_ = trimmed;
}

void CreateOrderController::onInit() {
  syncOrderTypeSelection();
  syncTimeInForceSelection();
  attachInputListeners();

  const auto derived = [this](const auto&) { recalculateDerived(true); };
  if (auto* config = tryFind<ConfigService>()) {
    config->defaultDataSource().changes(
        [this](const QString&) {
          syncOrderTypeSelection();
          syncTimeInForceSelection();
          syncSpotContext();
          syncTpSlAvailability();
        },
        reactions_);
  }
  side_.changes([this](const int&) { syncSpotContext(); }, reactions_);
  orderType_.changes(
      [this](const std::optional<QString>&) {
        syncSpotContext();
        syncTpSlAvailability();
      },
      reactions_);
  type_.changes(
      [this](const QString&) {
        syncSpotContext();
        syncAccountBalance();
      },
      reactions_);
  AppConstants::apiAccount().changes(
      [this](const std::vector<Value>&) {
        syncAccountBalance();
        syncTpSlAvailability();
      },
      reactions_);
  if (auto* orders = tryFind<OrderConfigService>()) orders->lever().changes(derived, reactions_);
  currentPrice_.changes(derived, reactions_);
  latestBuyPrice_.changes(derived, reactions_);
  latestSellPrice_.changes(derived, reactions_);

  syncSpotContext();
  syncTpSlAvailability();
}

void CreateOrderController::onReady() {
  syncOrderTypeSelection();
  syncTimeInForceSelection();
  initData();
}

void CreateOrderController::onClose() {
  reactions_.release();
  tradeSubscription_.release();
  tradeSymbol_.clear();
  spotPriceFillTimer_.cancel();
  spotPriceFillPending_ = false;
  auto hide = hideOrderProgressDialog(false);
  spawn(std::move(hide));
  lifetime_.release();
}

void CreateOrderController::initData() {
  syncOrderTypeSelection();
  syncTimeInForceSelection();
  syncSpotContext();
  emitUpdate();
}

void CreateOrderController::bindAggTradeStream() {
  const QString wanted = symbol_.current().trimmed();
  if (wanted.isEmpty()) return;
  auto* hub = tryFind<WebSocketStreamService>();
  if (!hub) return;
  tradeSubscription_.release();
  tradeSymbol_ = wanted;
  // Called for every trade the hub receives, of every symbol: the filter
  // comes first and allocates nothing.
  hub->aggTradeStream().listen(
      [this](const AggTradePayload& trade) {
        if (trade.symbol.compare(tradeSymbol_, Qt::CaseInsensitive) != 0) return;
        const std::optional<QString>& windowMode = mode_.current();
        if (windowMode && trade.mode && !trade.mode->isEmpty() && *trade.mode != *windowMode) return;
        if (!std::isfinite(trade.price) || trade.price <= 0) return;
        if (trade.aggressorSold) {
          latestSellPrice_.set(trade.price);
        } else {
          latestBuyPrice_.set(trade.price);
        }
        scheduleSpotDefaultPriceFill();
      },
      tradeSubscription_);
}

void CreateOrderController::scheduleSpotDefaultPriceFill() {
  // A busy symbol trades many times a frame; the field (and its repaint)
  // follows the latest price once per frame.
  if (spotPriceFillPending_ || !shouldAutoFillSpotPriceField()) return;
  spotPriceFillPending_ = true;
  const LifetimeGuard guard = lifetime_.guard();
  spotPriceFillTimer_ = scheduler().singleShot(kSpotPriceFillFrameMs, [this, guard] {
    if (!guard) return;
    spotPriceFillPending_ = false;
    syncSpotDefaultPriceField(false);
  });
}

double CreateOrderController::resolveEffectivePrice(std::optional<int> side) const {
  const int wanted = side ? *side : (isSpotOrder() ? side_.current() : lastFuturesSubmitDirection_);
  const bool sell = wanted == 1;
  const std::optional<double> own = sell ? latestSellPrice_.current() : latestBuyPrice_.current();
  const std::optional<double> other = sell ? latestBuyPrice_.current() : latestSellPrice_.current();
  const bool ownTraded = sell ? sellTraded_ : buyTraded_;
  const bool otherTraded = sell ? buyTraded_ : sellTraded_;
  if (ownTraded) {
    if (const auto price = positive(own)) return *price;
  }
  if (otherTraded) {
    if (const auto price = positive(other)) return *price;
  }
  if (currentPrice_.current() > 0) return currentPrice_.current();
  // Seeds only: whatever positive price is left.
  if (const auto price = positive(own)) return *price;
  if (const auto price = positive(other)) return *price;
  return 0;
}

double CreateOrderController::resolveSpotDefaultPriceForSide() const {
  // A buy defaults to the last price a seller took, a sell to the last
  // price a buyer took.
  const bool buy = side_.current() == 0;
  const std::optional<double> first = buy ? latestSellPrice_.current() : latestBuyPrice_.current();
  const std::optional<double> second = buy ? latestBuyPrice_.current() : latestSellPrice_.current();
  if (const auto price = positive(first)) return *price;
  if (const auto price = positive(second)) return *price;
  return resolveEffectivePrice();
}

bool CreateOrderController::shouldAutoFillSpotPriceField() const {
  if (!isSpotOrder()) return false;
  const QString kind = orderType_.current().value_or(QString()).trimmed().toUpper();
  return kind == QLatin1String("LIMIT") || kind == QLatin1String("LIMIT_STOP_LOSS");
}

void CreateOrderController::syncSpotDefaultPriceField(bool force) {
  if (!shouldAutoFillSpotPriceField()) return;
  const double price = resolveSpotDefaultPriceForSide();
  if (!(price > 0)) return;
  const QString shown = priceInput_->text().trimmed();
  if (force || shown.isEmpty() || (!lastAutoFilledSpotPrice_.isEmpty() && lastAutoFilledSpotPrice_ == shown)) {
    setSpotPriceInput(price);
  }
}

void CreateOrderController::setSpotPriceInput(double price) {
  // At the symbol's tick where the catalog gives it; an input is never grouped
  // (its text is read back as the order's price).
  const std::optional<int> tick = resolveSymbolPrecision().price;
  const QString text = tick && std::isfinite(price) ? num::toStringAsFixed(price, *tick) : formatValue(price, 8, QString());
  if (text.isEmpty()) return;
  applyingPriceText_ = true;
  priceInput_->setText(text);
  applyingPriceText_ = false;
  lastAutoFilledSpotPrice_ = text;
}

QString CreateOrderController::spotContextKey() const {
  return type_.current() + u'|' + QString::number(side_.current()) + u'|' + orderType_.current().value_or(QString()) +
         u'|' + prefix_.current() + u'|' + suffix_.current();
}

void CreateOrderController::syncSpotContext() {
  if (!isSpotOrder()) return;
  const bool changed = spotContextKey() != lastSpotContextKey_;
  if (changed) spotEditSource_ = SpotEditSource::none;
  syncSpotQuantityUnitMode();
  syncSpotTpSlUnitMode();
  syncAccountBalance();
  syncSpotDefaultPriceField(changed);
}

bool CreateOrderController::isSpotOrder() const { return type_.current() == QLatin1String("Spot"); }
bool CreateOrderController::isSpotBuy() const { return side_.current() == 0; }

std::optional<double> CreateOrderController::parseNumeric(const QString& text) {
  static const QRegularExpression number(QStringLiteral("[-+]?\\d*\\.?\\d+"));
  QString cleaned = text;
  cleaned.remove(u',');
  const QRegularExpressionMatch match = number.match(cleaned);
  if (!match.hasMatch()) return std::nullopt;
  bool ok = false;
  const double value = match.captured(0).toDouble(&ok);
  if (!ok) return std::nullopt;
  return value;
}

void CreateOrderController::attachInputListeners() {
  lastPriceText_ = priceInput_->text();
  lastQuantityText_ = quantityInput_->text();
  const QMetaObject::Connection price = QObject::connect(priceInput_.get(), &InputTextController::changed,
                                                         priceInput_.get(), [this] { onPriceInputChanged(); });
  const QMetaObject::Connection quantity = QObject::connect(
      quantityInput_.get(), &InputTextController::changed, quantityInput_.get(), [this] { onQuantityInputChanged(); });
  reactions_.add([price, quantity] {
    QObject::disconnect(price);
    QObject::disconnect(quantity);
  });
}

void CreateOrderController::onPriceInputChanged() {
  // The controller reports caret moves too: only a new text counts.
  if (priceInput_->text() == lastPriceText_) return;
  lastPriceText_ = priceInput_->text();
  if (applyingPriceText_) return;
  if (isSpotOrder()) lastAutoFilledSpotPrice_.clear();
  recalculateDerived(false);
}

void CreateOrderController::onQuantityInputChanged() {
  if (quantityInput_->text() == lastQuantityText_) return;
  lastQuantityText_ = quantityInput_->text();
  if (applyingQuantityText_) return;
  const QString trimmed = lastQuantityText_.trimmed();
  hasQuantity_.set(!trimmed.isEmpty());
  quantity_.set(parseNumeric(trimmed).value_or(0.0));
  if (!applyingPercentQuantity_) spotEditSource_ = SpotEditSource::quantity;
  syncQuantityPercentFromInput(quantity_.current());
  recalculateDerived(false);
}

}  // namespace kw
