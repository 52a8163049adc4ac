#include "common/i18n/translation.h"
#include "common/utils/general_utils.h"
#include "common/utils/value_readers.h"
#include "exchanges/bybit/bybit_service.h"
#include "exchanges/bybit/futures/bybit_futures_rows.h"
#include "exchanges/bybit/futures/bybit_order_write.h"
#include "exchanges/bybit/modify/bybit_position_settings.h"
#include "exchanges/bybit/futures/bybit_value_readers.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/literal_key.h"
#include "foundation/number_format.h"

#include <QRegularExpression>

#include <cmath>

namespace kw {

namespace bybit {

QString formatBybitNumber(double value) {
  if (!(value > 0) || !std::isfinite(value)) return QStringLiteral("0");
  if (value == std::floor(value) && value < 1e15) return QString::number(static_cast<qint64>(value));
  return num::formatDouble(value);
}

int resolvePositionIdx(const QString& positionSide) {
  const QString side = positionSide.trimmed().toUpper();
  if (side == u"LONG" || side == u"BUY") return 1;
  if (side == u"SHORT" || side == u"SELL") return 2;
  return 0;
}

bool isBenignLeverageMessage(const QString& message) {
  const QString lower = message.trimmed().toLower();
  return !lower.isEmpty() && (lower.contains(QLatin1String("not modified")) || lower.contains(QLatin1String("same leverage")));
}

double parseScaledPrice(const QString& text) {
  const std::optional<double> value = num::tryParseDouble(text.trimmed());
  if (!value || !(*value > 0) || !std::isfinite(*value)) return 0;
  return *value >= 1e8 ? *value / 1e8 : *value;
}

QString translateTradingStopError(const QString& message) {
  static const QRegularExpression pattern(
      QStringLiteral("^(TakeProfit|StopLoss):([0-9]+)\\s+set\\s+for\\s+(Buy|Sell)\\s+position\\s+should\\s+"
                     "(greater|lower)\\s+than\\s+base_price:([0-9]+)\\?\\?(LastPrice|MarkPrice)$"),
      QRegularExpression::CaseInsensitiveOption);
  const QString trimmed = message.trimmed();
  if (trimmed.isEmpty()) return {};
  const QRegularExpressionMatch match = pattern.match(trimmed);
  if (!match.hasMatch()) return {};
  const auto price = [&](int group) {
    return GeneralUtils::formatDecimalText(Value(parseScaledPrice(match.captured(group))));
  };
  return tr(QStringLiteral("invalid_tpsl_price_message"),
            {{QStringLiteral("platform"), QStringLiteral("Bybit")},
             {QStringLiteral("side"), tr(match.captured(3).toUpper() == u"BUY" ? QStringLiteral("long_position_label")
                                                                                : QStringLiteral("short_position_label"))},
             {QStringLiteral("kind"), tr(match.captured(1).toUpper() == u"TAKEPROFIT" ? QStringLiteral("take_profit_label")
                                                                                       : QStringLiteral("stop_loss_label"))},
             {QStringLiteral("orderPrice"), price(2)},
             {QStringLiteral("triggerPriceType"),
              tr(match.captured(6).toLower() == u"markprice" ? QStringLiteral("mark_price") : QStringLiteral("latest"))},
             {QStringLiteral("basePrice"), price(5)},
             {QStringLiteral("relation"), tr(match.captured(4).toLower() == u"greater" ? QStringLiteral("above_label")
                                                                                        : QStringLiteral("below_label"))}});
}

}  // namespace bybit

namespace {

using value_readers::valueText;

Value failure(const QString& message) {
  return Value::object({{QStringLiteral("success"), false}, {QStringLiteral("message"), message}});
}

// Bybit's message of a refusal: "retMsg", else "ret_msg", else "msg",
// trimmed; "" when none.
QString refusalText(const Value& answer) {
  for (const char* key : {"retMsg", "ret_msg", "msg"}) {
    const Value* found = answer.find(literalKey(key));
    if (found && !found->isNull()) return valueText(*found).trimmed();
  }
  return {};
}

// Bybit's refusal of a trading stop as shown: the translated direction
// message of a base-price refusal, else Bybit's text, else the translated
// failure.
QString tradingStopRefusal(const Value& answer) {
  const QString message = refusalText(answer);
  QString shown = bybit::translateTradingStopError(message);
  if (shown.isEmpty()) shown = message;
  if (shown.isEmpty())
    shown = tr(QStringLiteral("platform_modify_take_profit_stop_loss_failed"),
               {{QStringLiteral("platform"), QStringLiteral("Bybit")}});
  return shown;
}

// The position a trading stop was sent for, as "/v5/position/list" lists it
// (category, symbol and positionIdx).
QCoro::Task<exchange_shared::OrderLookUpAnswer> lookUpPosition(ByBitService* service, SecretText apiKey,
                                                               SecretText apiSecret, QString category, QString symbol,
                                                               int positionIdx) {
  exchange_shared::OrderLookUpAnswer out;
  out.answer = QStringLiteral("look-up failed");
  try {
    auto getting = service->signedGet(apiKey, apiSecret, QStringLiteral("/v5/position/list"),
                                      ValueMap{{QStringLiteral("category"), Value(category)},
                                               {QStringLiteral("symbol"), Value(symbol)}},
                                      CallContext().withAnswerLimit(exchange_shared::kOrderAnswerLimitMs));
    const HttpServiceResponse<Value> response = co_await std::move(getting);
    if (response.statusCode != 200 || !response.data || !bybit::isOkResponse(*response.data)) co_return out;
    out.answer = QStringLiteral("not listed");
    const Value& list = response.data->get(QStringLiteral("result")).get(QStringLiteral("list"));
    if (!list.isList()) co_return out;
    for (const Value& position : list.asList()) {
      if (!position.isMap() || valueText(position.get(QStringLiteral("symbol"))).trimmed().toUpper() != symbol) continue;
      const std::optional<qint64> index = value_readers::toInt(position.get(QStringLiteral("positionIdx")));
      if (index.value_or(0) != positionIdx) continue;
      out.row = position.deepCopy();
      out.answer = *out.row;
      co_return out;
    }
  } catch (...) {
    debugPrint(QStringLiteral("Bybit trading-stop look-up error: ") + describeException(std::current_exception()));
  }
  co_return out;
}

// What the position's row means for a trading stop whose answer was lost:
// done when it holds every leg sent ("0": none held).
OrderResult tradingStopFound(const Value& sent, const Value& position) {
  for (const char* key : {"takeProfit", "stopLoss"}) {
    const Value* wanted = sent.find(literalKey(key));
    if (!wanted) continue;
    if (std::abs(bybit::toDouble(*wanted) - bybit::toDouble(position.get(literalKey(key)))) > 1e-12) {
      return OrderResult::fail(tr(QStringLiteral("bybit_tpsl_not_applied")), {}, {}, position);
    }
  }
  return OrderResult::ok({}, position, {});
}

}  // namespace

QCoro::Task<Value> ByBitService::setFuturesLeverage(SecretText apiKey, SecretText apiSecret, QString symbol,
                                                    double leverage, std::optional<QString> category) {
  const QString pair = symbol.trimmed().toUpper();
  if (pair.isEmpty()) co_return failure(tr(QStringLiteral("missing_trading_pair")));
  if (!(leverage > 0) || !std::isfinite(leverage)) co_return failure(tr(QStringLiteral("invalid_leverage")));
  const QString text = bybit::formatBybitNumber(leverage);
  const Value body = Value::object({{QStringLiteral("category"), bybit::resolveCancelCategory(category)},
                                    {QStringLiteral("symbol"), pair},
                                    {QStringLiteral("buyLeverage"), text},
                                    {QStringLiteral("sellLeverage"), text}});
  try {
    auto posting = signedPost(apiKey, apiSecret, body, QStringLiteral("/v5/position/set-leverage"));
    const HttpServiceResponse<Value> response = co_await std::move(posting);
    if (response.statusCode != 200 || !response.data || !response.data->isMap())
      co_return failure(tr(QStringLiteral("http_request_failed")));
    const Value& answer = *response.data;
    if (bybit::isOkResponse(answer)) co_return Value::object({{QStringLiteral("success"), true}});
    const QString message = refusalText(answer);
    const Value code = answer.value(QStringLiteral("retCode"));
    if (bybit::isBenignLeverageMessage(message)) {
      co_return Value::object({{QStringLiteral("success"), true},
                               {QStringLiteral("message"), message},
                               {QStringLiteral("noop"), true},
                               {QStringLiteral("retCode"), code}});
    }
    Value refused = failure(message.isEmpty() ? tr(QStringLiteral("platform_set_leverage_failed"),
                                                   {{QStringLiteral("platform"), QStringLiteral("Bybit")}})
                                              : message);
    refused.mutableMap()[QStringLiteral("retCode")] = code;
    co_return refused;
  } catch (...) {
    const QString error = describeException(std::current_exception());
    debugPrint(QStringLiteral("Bybit set leverage error: ") + error);
    co_return failure(error);
  }
}

QCoro::Task<Value> ByBitService::updateFuturesPositionTpSl(SecretText apiKey, SecretText apiSecret, QString symbol,
                                                           std::optional<double> takeProfit,
                                                           std::optional<double> stopLoss, QString category,
                                                           QString positionSide, QString triggerBy) {
  const QString pair = symbol.trimmed().toUpper();
  if (pair.isEmpty() || (!takeProfit && !stopLoss)) co_return Value::map();
  // 0 removes a leg; a price below it is no price, and would remove the
  // leg too if it were sent.
  if (takeProfit && (!std::isfinite(*takeProfit) || *takeProfit < 0))
    co_return failure(tr(QStringLiteral("invalid_take_profit_price")));
  if (stopLoss && (!std::isfinite(*stopLoss) || *stopLoss < 0))
    co_return failure(tr(QStringLiteral("invalid_stop_loss_price")));
  const QString trigger =
      triggerBy.trimmed().toLower() == u"markprice" ? QStringLiteral("MarkPrice") : QStringLiteral("LastPrice");
  Value body = Value::object({{QStringLiteral("category"), bybit::resolveCancelCategory(category)},
                              {QStringLiteral("symbol"), pair},
                              {QStringLiteral("tpslMode"), QStringLiteral("Full")},
                              {QStringLiteral("positionIdx"), bybit::resolvePositionIdx(positionSide)}});
  if (takeProfit) {
    body.insert(QStringLiteral("takeProfit"), bybit::formatBybitNumber(*takeProfit));
    body.insert(QStringLiteral("tpTriggerBy"), trigger);
  }
  if (stopLoss) {
    body.insert(QStringLiteral("stopLoss"), bybit::formatBybitNumber(*stopLoss));
    body.insert(QStringLiteral("slTriggerBy"), trigger);
  }
  const QString positionCategory = bybit::resolveCancelCategory(category);
  const int positionIdx = bybit::resolvePositionIdx(positionSide);
  exchange_shared::OrderWrite write{
      .labels = {QStringLiteral("ByBit"), QStringLiteral("bybit_tpsl_unconfirmed")},
      .tag = QStringLiteral("TpSl"),
      .clientOrderId = pair,
      .requestId = {},
      .send = bybit::signedWrite(this, apiKey, apiSecret, body, QStringLiteral("/v5/position/trading-stop")),
      .read = [](const exchange_shared::WriteAnswer& answer) {
        return bybit::readOrderWrite(answer, tradingStopRefusal);
      },
      .lookUp =
          [this, apiKey, apiSecret, positionCategory, pair, positionIdx] {
            return lookUpPosition(this, apiKey, apiSecret, positionCategory, pair, positionIdx);
          },
      .found = [body](const Value& position) { return tradingStopFound(body, position); }};
  const LifetimeGuard alive = lifetime_.guard();
  auto writing = exchange_shared::sendOrderWrite(std::move(write));
  const OrderResult outcome = co_await std::move(writing);
  if (!alive) co_return failure(tr(QStringLiteral("unknown_error")));
  const Value answer = outcome.raw.value_or(Value());
  if (!outcome.success) {
    debugPrint(QStringLiteral("[Bybit][Futures][REST][trading-stop] refused: ") + outcome.message.value_or(QString()));
    Value refused = failure(outcome.message.value_or(QString()));
    if (answer.isMap() && answer.contains(QStringLiteral("retCode")))
      refused.mutableMap()[QStringLiteral("retCode")] = answer.value(QStringLiteral("retCode"));
    co_return refused;
  }
  const Value& result = answer.get(QStringLiteral("result"));
  if (answer.contains(QStringLiteral("retCode")) && result.isMap() && result.size() > 0) {
    Value accepted = result.deepCopy();
    accepted.insert(QStringLiteral("success"), true);
    co_return accepted;
  }
  co_return Value::object({{QStringLiteral("success"), true}});
}

}  // namespace kw
