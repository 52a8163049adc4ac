#include "exchanges/binance/binance_service.h"

#include "exchanges/binance/market/binance_instrument_lists.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"

#include <exception>

namespace kw {

QCoro::Task<ExchangeSymbolRules> BinanceService::fetchInstrumentLists() {
  // Both requests are under way before either answer is awaited.
  auto spotList = fetchInstrumentList(false);
  auto futuresList = fetchInstrumentList(true);
  ExchangeSymbolRules rules;
  rules.spot = co_await std::move(spotList);
  rules.futures = co_await std::move(futuresList);
  co_return rules;
}

QCoro::Task<std::optional<ValueList>> BinanceService::fetchInstrumentList(bool futures) {
  const QString failureLine = futures ? QStringLiteral("Binance futures instrument list error: ")
                                      : QStringLiteral("Binance spot instrument list error: ");
  ValueMap query;
  // The permission sets are the bulk of the spot answer and no rule.
  if (!futures) query[QStringLiteral("showPermissionSets")] = Value(QStringLiteral("false"));
  std::optional<Value> answer;
  try {
    auto get = publicGet(futures ? QStringLiteral("futures_usdt_http") : QStringLiteral("spot_http"),
                         futures ? QStringLiteral("/fapi/v1/exchangeInfo") : QStringLiteral("/api/v3/exchangeInfo"),
                         std::move(query), failureLine);
    answer = co_await std::move(get);
  } catch (...) {
    debugPrint(failureLine + describeException(std::current_exception()));
    co_return std::nullopt;
  }
  if (!answer) co_return std::nullopt;
  std::optional<ValueList> rows =
      futures ? binance::futuresInstrumentRows(std::move(*answer)) : binance::spotInstrumentRows(std::move(*answer));
  if (!rows) debugPrint(failureLine + QStringLiteral("the answer lists no symbols"));
  co_return rows;
}

}  // namespace kw
