#include "exchanges/binance/binance_service.h"

#include "common/i18n/translation.h"
#include "exchanges/binance/binance_value_readers.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/json_writer.h"

#include <algorithm>
#include <exception>

namespace kw {

namespace {

Value failed(const QString& message, const ValueMap& raw) {
  return Value::object({{QStringLiteral("success"), Value(false)},
                        {QStringLiteral("message"), Value(message)},
                        {QStringLiteral("raw"), Value(raw)}});
}

}  // namespace

QCoro::Task<Value> BinanceService::setFuturesLeverage(SecretText apiKey, SecretText apiSecret, QString symbol,
                                                      int leverage) {
  symbol = symbol.trimmed().toUpper();
  leverage = std::clamp(leverage, 1, 125);
  if (symbol.isEmpty()) {
    co_return Value::object({{QStringLiteral("success"), Value(false)},
                             {QStringLiteral("message"), Value(tr(QStringLiteral("missing_trading_pair")))}});
  }
  if (apiKey.reveal().trimmed().isEmpty() || apiSecret.reveal().trimmed().isEmpty()) {
    co_return Value::object({{QStringLiteral("success"), Value(false)},
                             {QStringLiteral("message"), Value(tr(QStringLiteral("account_exception")))}});
  }
  debugPrint(QStringLiteral("[Binance][Futures][leverage][set][mount] symbol=%1 leverage=%2").arg(symbol).arg(leverage));
  ValueMap params;
  params[QStringLiteral("symbol")] = Value(symbol);
  params[QStringLiteral("leverage")] = Value(QString::number(leverage));
  BinanceSignedResult<ValueMap> answer;
  try {
    answer = co_await signedPostMap(apiKey, apiSecret, std::move(params));
  } catch (...) {
    // Only a missing exchange-table key gets here; the result says so.
    debugPrint(QStringLiteral("[Binance][Futures][leverage][error] symbol=%1 error=%2")
                   .arg(symbol, describeException(std::current_exception())));
    co_return failed(tr(QStringLiteral("binance_api_request_failed")), {});
  }
  const Value raw(answer.value);
  const QString code = binance::valueText(raw.value(QStringLiteral("code"))).trimmed();
  if (!answer.value.empty() && !code.isEmpty() && code != QLatin1String("0")) {
    co_return failed(resolveApiError(raw), answer.value);
  }
  // An answer without "leverage" (a failure holding only "message", or no
  // answer at all) did not set anything.
  if (!answer.ok || !raw.contains(QStringLiteral("leverage"))) {
    QString message = binance::valueText(raw.value(QStringLiteral("message"))).trimmed();
    if (message.isEmpty()) message = binance::valueText(raw.value(QStringLiteral("msg"))).trimmed();
    if (message.isEmpty()) message = tr(QStringLiteral("binance_api_request_failed"));
    co_return failed(message, answer.value);
  }
  debugPrint(QStringLiteral("[Binance][Futures][leverage][ready][mount] symbol=%1 leverage=%2 raw=%3")
                 .arg(symbol)
                 .arg(leverage)
                 .arg(json::writeText(raw)));
  co_return Value::object({{QStringLiteral("success"), Value(true)},
                           {QStringLiteral("symbol"), Value(symbol)},
                           {QStringLiteral("leverage"), Value(qint64(leverage))},
                           {QStringLiteral("raw"), Value(answer.value)}});
}

}  // namespace kw
