// One-tap market orders from the board's chart panels.
#include "pages/main/controllers/home_controller.h"

#include "common/i18n/translation.h"
#include "common/utils/account_key_utils.h"
#include "common/utils/app_alert_dialog.h"
#include "common/utils/general_utils.h"
#include "common/utils/trade_platform.h"
#include "common/values/app_constants.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "kit/widgets/dialogs/order_dialog.h"
#include "services/accounts/api_account_service.h"
#include "services/order/order_service.h"
#include "services/settings/config_service.h"
#include "services/settings/order_config_service.h"
#include "services/system/audio_service.h"
#include "trading/chart_window/chart_window_model.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <exception>

namespace kw {

namespace {

bool isFuturesChart(const ChartWindowModel& chart) { return chart.type().trimmed().toUpper() == QLatin1String("FUTURES"); }

QString normalizedSymbol(const QString& symbol) { return GeneralUtils::normalizeSymbolPair(Value(symbol)); }

qint64 storedLeverage() {
  auto* orders = tryFind<OrderConfigService>();
  return orders ? orders->lever().current() : 10;
}

QObject* alertContext() {
  QObject* context = ServiceRegistry::instance().navigatorContext();
  return context ? context : ServiceRegistry::instance().overlayContext();
}

void warn(const QString& message) {
  QObject* context = alertContext();
  if (!context) return;
  spawn(AppAlertDialog::show(context, message, AppAlertType::warning));
}

void orderFailed(const QString& message) {
  QObject* context = alertContext();
  if (!context) return;
  spawn(AppAlertDialog::show(context, message, AppAlertType::error,
                             {.title = QStringLiteral("one_click_trade_order_failed")}));
}

void playCue(bool success) {
  auto* audio = tryFind<AudioService>();
  if (!audio) return;
  if (success) {
    audio->playOpenPosition();
  } else {
    audio->playError();
  }
}

}  // namespace

double HomeController::resolveQuickTradeAmount(const ChartWindowModel& chart) {
  const double amount = const_cast<ChartWindowModel&>(chart).quickTradeAmount().current();
  if (amount > 0) return amount;
  return isFuturesChart(chart) ? 300.0 : 0.15;
}

double HomeController::resolveQuickTradeReferencePrice(ChartWindowModel& chart, OrderSide side) {
  const std::optional<double> traded =
      side == OrderSide::buy ? chart.quickBuyPrice().current() : chart.quickSellPrice().current();
  if (traded && *traded > 0) return *traded;
  if (chart.lastPrice().current() > 0) return chart.lastPrice().current();
  const KLineSeries& candles = chart.klines().current();
  if (candles && !candles->empty() && candles->back().close > 0) return candles->back().close;
  return 0;
}

std::optional<Value> HomeController::resolveSymbolMetaForQuickTrade(const ChartWindowModel& chart,
                                                                    const QString& platform) {
  auto* config = tryFind<ConfigService>();
  if (!config) return std::nullopt;
  QStringList modes;
  const auto add = [&](const QString& mode) {
    if (!modes.contains(mode)) modes << mode;
  };
  const QString mode = chart.mode().value_or(QString()).trimmed().toUpper();
  const QString suffix = chart.suffix().trimmed().toUpper();
  const bool futures = isFuturesChart(chart);
  if (!mode.isEmpty()) add(mode);
  if (!suffix.isEmpty()) add(suffix);
  if (futures && !suffix.isEmpty()) add(TradePlatform::futuresMarginFamily(suffix));
  add(QString());
  QString pair = normalizedSymbol(chart.prefix().trimmed() + chart.suffix().trimmed());
  const QString symbol = normalizedSymbol(chart.symbol());
  if (pair.isEmpty()) pair = symbol;
  for (const QString& candidate : modes) {
    if (auto item = config->findSymbolCatalogItem(futures, platform, pair, candidate)) return item;
  }
  if (!symbol.isEmpty()) {
    for (const QString& candidate : modes) {
      if (auto item = config->findSymbolCatalogItem(futures, platform, symbol, candidate)) return item;
    }
  }
  return std::nullopt;
}

std::optional<QString> HomeController::resolveQuickTradeDisableReason(const ChartWindowModel& chart,
                                                                      const Value& account) {
  QString pair = normalizedSymbol(chart.prefix().trimmed() + chart.suffix().trimmed());
  if (pair.isEmpty()) pair = normalizedSymbol(chart.symbol());
  if (pair.isEmpty()) return std::nullopt;
  const QString key = AccountKeyUtils::resolve(account);
  const QString platform = account.value(QStringLiteral("platform")).toString().trimmed();
  if (key.isEmpty() || platform.isEmpty()) return std::nullopt;
  const bool futures = isFuturesChart(chart);
  const std::optional<Value> meta = resolveSymbolMetaForQuickTrade(chart, platform);
  if (!meta) {
    // No row of the exchange at all: its rules have not arrived, which says
    // nothing of the pair.
    auto* config = tryFind<ConfigService>();
    if (!config || !config->hasSymbolCatalogForPlatform(platform, futures)) {
      return tr(QStringLiteral("symbol_rules_not_loaded"), {{QStringLiteral("symbol"), pair.toUpper()}});
    }
    return tr(futures ? QStringLiteral("unsupported_futures_pair") : QStringLiteral("unsupported_spot_pair"),
              {{QStringLiteral("pair"), pair.toUpper()}});
  }
  if (!futures) return std::nullopt;
  const std::optional<qint64> maxLever = TradePlatform::symbolMaxLever(*meta, platform);
  const qint64 selected = storedLeverage();
  if (maxLever && *maxLever > 0 && *maxLever < selected) {
    return tr(QStringLiteral("current_leverage_exceeds_max"),
              {{QStringLiteral("selected"), QString::number(selected)}, {QStringLiteral("max"), QString::number(*maxLever)}});
  }
  return std::nullopt;
}

void HomeController::submitQuickTradeOrder(ChartWindowModel& chart, OrderSide side) {
  const std::optional<size_t> index = indexOf(chart);
  if (!index) return;
  const QString key = chartWindowKey(chart);
  if (quickTradeSubmittingKeys_.contains(key)) {
    warn(QStringLiteral("order_submitting_please_wait"));
    return;
  }
  quickTradeSubmittingKeys_.insert(key);
  spawn([](HomeController& self, ChartPtr model, OrderSide orderSide, QString windowKey,
           LifetimeGuard guard) -> QCoro::Task<void> {
    auto submission = self.submitQuickTradeOrderInternal(std::move(model), orderSide);
    co_await std::move(submission);
    if (guard) self.quickTradeSubmittingKeys_.erase(windowKey);
  }(*this, chartWindows.at(*index), side, key, lifetime_.guard()));
}

QCoro::Task<void> HomeController::submitQuickTradeOrderInternal(ChartPtr chart, OrderSide side) {
  const double amount = resolveQuickTradeAmount(*chart);
  const QString symbol = normalizedSymbol(chart->symbol());
  if (symbol.isEmpty()) {
    warn(QStringLiteral("symbol_empty_cannot_place_order"));
    co_return;
  }
  // The order goes to the account the screen shows, never to another one
  // that merely happens to be active.
  auto* accounts = tryFind<ApiAccountService>();
  const std::optional<Value> loggedIn = accounts ? accounts->currentLoggedInAccount() : std::nullopt;
  if (!loggedIn) {
    warn(QStringLiteral("no_available_accounts"));
    co_return;
  }
  if (const std::optional<QString> reason = resolveQuickTradeDisableReason(*chart, *loggedIn)) {
    warn(tr(QStringLiteral("no_available_accounts_with_detail"), {{QStringLiteral("detail"), *reason}}));
    co_return;
  }
  const QString accountKey = AccountKeyUtils::resolve(*loggedIn);
  std::optional<Value> account;
  for (const Value& candidate : AppConstants::apiAccount().items()) {
    if (!accountKey.isEmpty() && AccountKeyUtils::resolve(candidate) == accountKey) {
      account = candidate;
      break;
    }
  }
  if (!account) {
    warn(QStringLiteral("default_account_not_found_check_config"));
    co_return;
  }
  const QString platform = account->value(QStringLiteral("platform")).toString().trimmed();
  if (platform.isEmpty()) {
    warn(QStringLiteral("account_platform_empty_cannot_place_order"));
    co_return;
  }
  const double referencePrice = resolveQuickTradeReferencePrice(*chart, side);
  if (!(referencePrice > 0)) {
    warn(QStringLiteral("current_price_unavailable_cannot_place_order"));
    co_return;
  }
  const bool futures = isFuturesChart(*chart);
  const qint64 leverage = std::clamp<qint64>(storedLeverage(), 1, 125);
  auto* config = tryFind<ConfigService>();
  Value extra = Value::object({{QStringLiteral("dataSource"),
                                config ? config->defaultDataSource().current() : TradePlatform::dataSourceSetting()},
                               {QStringLiteral("quickTrade"), true}});
  if (futures) extra.insert(QStringLiteral("lever"), leverage);
  OrderRequest request{.platform = platform,
                       .symbol = symbol,
                       .marketType = futures ? OrderMarketType::futures : OrderMarketType::spot,
                       .side = side,
                       .type = OrderTypeKind::market,
                       .quantity = amount,
                       .quantityUnit = OrderQuantityUnit::quote,
                       .referencePrice = referencePrice};
  if (futures) request.mode = chart->mode();
  request.extra = std::move(extra);

  QPointer<OrderDialog> progress = new OrderDialog();
  ++quickTradeMaskUsers_;
  if (config) ConfigService::showFullMask(progress.data());
  auto guard = lifetime_.guard();
  try {
    auto* orders = tryFind<OrderService>();
    if (!orders) throw std::runtime_error("the order service is not running");
    auto submit = orders->submitOrderByAccountKey(accountKey, std::move(request));
    const OrderResult result = co_await std::move(submit);
    playCue(result.success);
    if (!result.success) {
      const QString message = result.message.value_or(QString()).trimmed();
      orderFailed(message.isEmpty() ? QStringLiteral("please_retry_later") : message);
    }
  } catch (...) {
    QString what = QStringLiteral("unknown error");
    try {
      throw;
    } catch (const std::exception& e) {
      what = QString::fromUtf8(e.what());
    } catch (...) {
    }
    debugPrint(QStringLiteral("quick trade submit error: ") + what);
    playCue(false);
    orderFailed(QStringLiteral("order_request_exception_retry"));
  }
  // The mask is shared by every chart's quick order: the last one to end
  // takes it down.
  if (guard) {
    --quickTradeMaskUsers_;
    if (quickTradeMaskUsers_ == 0 && isRegistered<ConfigService>()) ConfigService::hideFullMask();
  }
  if (progress) progress->deleteLater();
}

}  // namespace kw
