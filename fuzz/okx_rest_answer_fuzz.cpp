// Feeds arbitrary bytes to the readers of OKX's REST answers, as the HTTP
// client decodes a body: an order's, a cancel's and a look-up's answer
// (the failure text, the first data item, the code of an order no longer
// open, the optimistic spot row), the order, fill and position lists' row
// builders, the account answers (balances, the key's rights, the largest
// order size) and market data (tickers, candles, instrument rows). None of
// them may throw.
//
// The first byte chooses the reader (its low two bits) and the row kinds
// (the rest); the rest is the body.
#include "exchanges/okx/account/okx_account_readers.h"
#include "exchanges/okx/futures/okx_swap_order_frame.h"
#include "exchanges/okx/futures/okx_swap_orders.h"
#include "exchanges/okx/futures/okx_swap_rows.h"
#include "exchanges/okx/market/okx_market_values.h"
#include "exchanges/okx/market/okx_spot_symbols.h"
#include "exchanges/okx/signing/okx_signing.h"
#include "exchanges/okx/spot/okx_order_rest.h"
#include "exchanges/okx/spot/okx_spot_order_frame.h"
#include "exchanges/okx/spot/okx_spot_rows.h"
#include "exchanges/okx/user_streams/okx_trade_socket.h"
#include "exchanges/shared/candle_answer_reader.h"
#include "services/transport/http_service.h"
#include "fuzz_support.h"

namespace {

using namespace kw;

void readOrderAnswer(const Value& answer, std::uint8_t flags) {
  (void)okx::restOrderErrorMessage(answer, QStringLiteral("failed"));
  (void)okx::resolveApiError(answer);
  const Value item = okx::firstDataItem(answer);
  (void)okx::isNoLongerOpenCode(item.value(QStringLiteral("sCode")).toString());
  (void)okx::isAcceptedTradeReply(answer);
  {
    exchange_shared::WriteAnswer written;
    written.status = 200;
    written.body = answer;
    (void)okx::readWriteAnswer(written, QStringLiteral("failed"));
  }
  OrderRequest request;
  request.platform = QStringLiteral("OKX");
  request.symbol = QStringLiteral("BTC-USDT");
  request.side = (flags & 1) ? OrderSide::sell : OrderSide::buy;
  request.type = (flags & 2) ? OrderTypeKind::market : OrderTypeKind::limit;
  request.quantity = 0.01;
  request.price = 30000.0;
  if (flags & 4) request.clientOrderId = QStringLiteral("kwfuzz1");
  (void)okx::buildSpotOptimisticOpenOrder(QStringLiteral("id:1"), request, answer, 1700000000000);
}

void readLists(const Value& answer, std::uint8_t flags) {
  const bool algo = flags & 1;
  const bool plan = flags & 2;
  const bool history = flags & 4;
  ValueList merged;
  const Value* previous = nullptr;
  const ValueList rows = kw::fuzz::rowsOf(answer);
  for (const Value& row : rows) {
    const Value order = okx::mapFuturesOrder(row, algo, plan, history);
    okx::mergeFetchedAlgoRow(merged, order);
    (void)okx::fetchedAlgoOrderIds(row);
    const Value spot = okx::mapOkxSpotOrder(row, algo, history ? std::optional<int>(flags >> 3 & 3) : std::nullopt,
                                            history);
    (void)okx::okxSpotOrderUniqueKey(spot);
    (void)okx::resolveOkxSpotAlgoGroupKey(row);
    (void)okx::mapOkxSpotTrade(row);
    (void)okx::mapSpotOrderFromWs(row, algo);
    (void)okx::mapSpotTradeFromWs(row, algo);
    (void)okx::mapFuturesPosition(row, previous, plan ? std::optional<double>(0.01) : std::nullopt);
    (void)okx::mapFuturesPositionHistory(row);
    previous = &row;
  }
}

void readAccount(const Value& answer, std::uint8_t flags) {
  (void)okx::readBalanceAnswer(answer);
  (void)okx::readKeyRights(answer);
  (void)okx::readMaxAvailSize(answer, flags & 1);
  for (const Value& row : kw::fuzz::rowsOf(answer)) (void)okx::balanceRowOf(row);
}

void readMarketData(QByteArrayView body, const Value& answer, std::uint8_t flags) {
  (void)exchange_shared::readEnvelopedCandles(body, okx::kCandleEnvelope);
  const QString instTypes[] = {QStringLiteral("SPOT"), QStringLiteral("SWAP"), QStringLiteral("FUTURES"), QString()};
  const QString& instType = instTypes[flags & 3];
  for (const Value& row : kw::fuzz::rowsOf(answer)) {
    (void)okx::normalizeTicker(row, instType);
    (void)okx::readSpotSymbolMeta(row);
    (void)okx::swapSymbolMetaFromRow(row);
  }
  const Value data = answer.value(QStringLiteral("data"));
  if (data.isList()) {
    for (const Value& row : data.asList()) (void)okx::candleFromRow(row);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t choice = data[0];
  const std::uint8_t flags = choice >> 2;
  const QByteArrayView body = kw::fuzz::bytesOf(data + 1, size - 1);
  const Value answer = HttpService::decodeOrRaw(QString::fromUtf8(body));
  switch (choice & 3) {
    case 0: readOrderAnswer(answer, flags); break;
    case 1: readLists(answer, flags); break;
    case 2: readAccount(answer, flags); break;
    default: readMarketData(body, answer, flags); break;
  }
  return 0;
}
