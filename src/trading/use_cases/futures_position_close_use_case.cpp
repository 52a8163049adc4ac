#include "trading/use_cases/futures_position_close_use_case.h"

#include "common/i18n/translation.h"
#include "common/utils/app_alert_dialog.h"
#include "common/utils/value_readers.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/service_registry.h"
#include "services/order/order_service.h"
#include "services/system/audio_service.h"
#include "trading/use_cases/futures_trade_protection_support.h"

#include <QSet>
#include <QStringList>

#include <cmath>
#include <exception>
#include <initializer_list>

namespace kw {
namespace {

constexpr double kEpsilon = 1e-8;

QString text(const Value& row, const char* name) {
  return value_readers::valueText(row.value(QLatin1String(name))).trimmed();
}

double number(const Value& row, const char* name) {
  const double value = value_readers::asDouble(row.value(QLatin1String(name)));
  return std::isfinite(value) ? value : 0.0;
}

QString messageOf(const OrderResult& result) { return result.message.value_or(QString()).trimmed(); }

QSet<QString> idsOf(const Value& row, std::initializer_list<const char*> names) {
  QSet<QString> ids;
  for (const char* name : names) {
    const QString id = text(row, name);
    if (!id.isEmpty()) ids.insert(id);
  }
  return ids;
}

// "Take profit (id)" for each leg the clean-up left on the exchange.
QString describeLegs(const Value& position, const ValueList& left) {
  const QSet<QString> takeProfitIds = idsOf(position, {"tpAlgoId", "tpClientAlgoId"});
  const QSet<QString> stopLossIds = idsOf(position, {"slAlgoId", "slClientAlgoId"});
  QStringList legs;
  for (const Value& leg : left) {
    const QSet<QString> ids = idsOf(leg, {"algoId", "clientAlgoId", "orderId", "clientOrderId"});
    const bool takeProfit = ids.intersects(takeProfitIds) ||
                            (!ids.intersects(stopLossIds) && FuturesTradeProtectionSupport::isBinanceTpAlgoOrder(leg));
    QString id = text(leg, "algoId");
    if (id.isEmpty()) id = text(leg, "clientAlgoId");
    QString label = tr(takeProfit ? QStringLiteral("take_profit") : QStringLiteral("stop_loss"));
    if (!id.isEmpty()) label += QStringLiteral(" (") + id + QLatin1Char(')');
    if (!legs.contains(label)) legs.push_back(label);
  }
  return legs.join(QStringLiteral(", "));
}

void warn(const FuturesPositionClosePanel& panel, const QString& message) {
  const QString title = QStringLiteral("warning_title");
  if (panel.onWarning) {
    panel.onWarning(title, message);
    return;
  }
  spawn(AppAlertDialog::show(nullptr, message, AppAlertType::warning, {.title = title}));
}

}  // namespace

std::optional<QString> FuturesPositionCloseUseCase::validateClose(const Value& row, double closeQuantity) {
  const double size = std::abs(number(row, "qty"));
  if (text(row, "accountKey").isEmpty() || text(row, "symbol").isEmpty() || !(closeQuantity > 0)) {
    return tr(QStringLiteral("missing_account_symbol_quantity_cannot_close"));
  }
  if (closeQuantity - size > kEpsilon) return tr(QStringLiteral("close_quantity_cannot_exceed_position"));
  if (FuturesTradeProtectionSupport::isPositionQuantityInContracts(row)) {
    if (closeQuantity < 1 - kEpsilon) return tr(QStringLiteral("order_quantity_too_small_cannot_form_valid_contracts"));
    if (std::abs(closeQuantity - std::round(closeQuantity)) > kEpsilon) {
      return tr(QStringLiteral("close_quantity_whole_contracts"));
    }
  }
  return std::nullopt;
}

QCoro::Task<bool> FuturesPositionCloseUseCase::execute(FuturesPositionCloseIntent intent,
                                                       FuturesPositionClosePanel panel) {
  const Value row = intent.row;
  const double size = std::abs(number(row, "qty"));
  const double closeQuantity =
      intent.closeAll || !intent.quantityOverride ? size : std::abs(*intent.quantityOverride);
  const QString title =
      intent.closeAll ? QStringLiteral("close_position_failed") : QStringLiteral("partial_close_position_failed");
  if (const std::optional<QString> refused = validateClose(row, closeQuantity)) {
    if (panel.onFailure) {
      QCoro::Task<void> shown = panel.onFailure(title, *refused);
      co_await std::move(shown);
    }
    co_return false;
  }
  // The check and the mark happen in one step of the event loop.
  if (panel.isClosing && panel.isClosing(row)) co_return false;
  const auto unmark = [&] {
    if (panel.setClosing) panel.setClosing(row, false, false);
  };
  if (panel.setClosing) panel.setClosing(row, true, intent.fromPartialAction);

  const QString accountKey = text(row, "accountKey");
  const QString platform = text(row, "platform").toUpper();
  QString mode = text(row, "productType");
  if (mode.isEmpty()) mode = text(row, "mode");
  OrderService::FuturesPositionClose close;
  close.closeAll = intent.closeAll;
  close.mode = mode.isEmpty() ? std::nullopt : std::optional<QString>(mode);
  close.positionSide = text(row, "positionSide");
  close.quantityInContract = FuturesTradeProtectionSupport::isPositionQuantityInContracts(row);
  close.quantity = closeQuantity;
  close.side = text(row, "side");
  close.symbol = text(row, "symbol");
  OrderResult result;
  try {
    QCoro::Task<OrderResult> sending = orderService_.closeFuturesPositionByAccountKey(accountKey, close);
    result = co_await std::move(sending);
  } catch (...) {
    unmark();
    throw;
  }

  if (!result.success) {
    if (AudioService* audio = tryFind<AudioService>()) audio->playError();
    const QString message = messageOf(result);
    if (panel.onFailure) {
      QCoro::Task<void> shown = panel.onFailure(title, message.isEmpty() ? tr(QStringLiteral("please_retry_later")) : message);
      co_await std::move(shown);
    }
    unmark();
    co_return false;
  }

  if (platform == QLatin1String("BINANCE") && intent.closeAll) {
    FuturesTradeProtectionSupport::AlgoLegCancel cleanUp;
    cleanUp.accountKey = accountKey;
    cleanUp.cancelStopLoss = true;
    cleanUp.cancelTakeProfit = true;
    cleanUp.positionSide = text(row, "positionSide");
    cleanUp.side = text(row, "side");
    cleanUp.slAlgoId = text(row, "slAlgoId");
    cleanUp.slClientAlgoId = text(row, "slClientAlgoId");
    cleanUp.failOnOpenLeg = false;
    cleanUp.symbol = close.symbol;
    cleanUp.tpAlgoId = text(row, "tpAlgoId");
    cleanUp.tpClientAlgoId = text(row, "tpClientAlgoId");
    ValueList left;
    bool failed = false;
    try {
      QCoro::Task<ValueList> cancelling = FuturesTradeProtectionSupport::cancelBinancePositionTpSlOrdersLeavingOpen(
          cleanUp, FuturesTradeProtectionSupport::portsOf(orderService_));
      left = co_await std::move(cancelling);
    } catch (...) {
      failed = true;
      debugPrint(QStringLiteral("[Binance] 平仓后联动撤销 TP/SL 失败: ") + describeException(std::current_exception()));
    }
    // The close stands; what still protects nothing is named so the user
    // can cancel it.
    if (failed || !left.empty()) {
      QString legs = describeLegs(row, left);
      if (legs.isEmpty()) legs = tr(QStringLiteral("take_profit")) + QStringLiteral(", ") + tr(QStringLiteral("stop_loss"));
      warn(panel, tr(QStringLiteral("close_position_tpsl_left_open"), {{QStringLiteral("legs"), legs}}));
    }
  }
  if (AudioService* audio = tryFind<AudioService>()) audio->playClosePosition();
  unmark();
  co_return true;
}

}  // namespace kw
