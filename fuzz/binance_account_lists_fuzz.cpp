// Feeds arbitrary bytes, as the body of a signed account-list request, to
// the readers that turn Binance's answers into the account's rows: spot
// open orders with their order lists, spot order and trade histories,
// futures open orders (plain and conditional), order history, positions,
// the position history rebuilt from trades, and both account balances.
// None may throw; each row of a list answer comes from one of its entries.
#include "exchanges/binance/account/binance_balance_readers.h"
#include "exchanges/binance/futures/binance_futures_positions.h"
#include "exchanges/binance/futures/binance_position_history.h"
#include "exchanges/binance/binance_service.h"
#include "exchanges/binance/spot/binance_spot_order_list_legs.h"
#include "services/transport/http_service.h"
#include "fuzz_support.h"

namespace {

using namespace kw;

// As the list fetches read an answer: its map entries, others skipped.
ValueList mapped(const ValueList& entries, Value (*map)(const Value&)) {
  ValueList out;
  for (const Value& entry : entries) {
    if (entry.isMap()) out.push_back(map(entry));
  }
  return out;
}

void readAsLists(const ValueList& entries) {
  // Spot open orders, the same answer standing for the order lists too.
  (void)binance::collapseSpotGroupedOpenOrders(
      BinanceService::mergeSpotOrderListsIntoOpenOrders(mapped(entries, &BinanceService::mapSpotOrder), entries));
  (void)mapped(entries, &BinanceService::mapSpotTrade);

  ValueList futures = mapped(entries, &BinanceService::mapFuturesLimitOrder);
  for (Value& row : mapped(entries, &BinanceService::mapFuturesAlgoOpenOrder)) futures.push_back(std::move(row));
  for (const Value& row : BinanceService::mergeFuturesOpenOrders(futures)) (void)BinanceService::resolveGroupKey(row);
  (void)mapped(entries, &BinanceService::mapFuturesLimitHistoryOrder);

  for (const Value& entry : entries) {
    if (entry.isMap() && binance::isOpenFuturesPosition(entry)) (void)binance::mapFuturesPosition(entry);
  }

  // The position history: the answer as the symbol config and the trades.
  BinancePositionHistory::SymbolMeta meta;
  for (const Value& entry : entries) {
    if (entry.isMap()) meta.merge(entry);
  }
  ValueList trades;
  for (const Value& entry : entries) {
    if (entry.isMap()) trades.push_back(BinancePositionHistory::withSymbolMeta(entry, meta));
  }
  const size_t count = trades.size();
  const ValueList history = BinancePositionHistory::buildFromTrades(trades);
  if (history.size() > count) kw::fuzz::fail("more closed positions than trades");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Value answer = HttpService::decodeOrRaw(QString::fromUtf8(kw::fuzz::bytesOf(data, size)));
  if (answer.isList()) readAsLists(answer.asList());
  if (answer.isMap()) {
    const ValueMap& map = answer.asMap();
    (void)binance::readSpotAccountBalances(map);
    (void)binance::readFuturesAccountBalances(map);
    (void)binance::isErrorAnswer(map);
    const Value positions = binance::fieldOf(map, QStringLiteral("positions"));
    if (positions.isList()) readAsLists(positions.asList());
    if (const std::optional<Value> list = BinanceService::mapSpotOpenOrderList(answer)) (void)list;
  }
  return 0;
}
