// Feeds arbitrary bytes to the readers of Bybit's v5 REST answers, as the
// HTTP client decodes a body: an order's and a cancel's answer (success,
// the failure text and code, the stop order's one resend), the order,
// fill and position lists' row builders, the account answers (the key's
// rights, wallet balances) and market data (candles, tickers, instrument
// rules). None of them may throw.
//
// The first byte chooses the reader (its low two bits) and the category
// (the rest); the rest is the body.
#include "exchanges/bybit/account/bybit_account_readers.h"
#include "exchanges/bybit/account/bybit_account_rows.h"
#include "exchanges/bybit/futures/bybit_futures_rows.h"
#include "exchanges/bybit/futures/bybit_value_readers.h"
#include "exchanges/bybit/market/bybit_futures_meta.h"
#include "exchanges/bybit/market/bybit_market_rules.h"
#include "exchanges/bybit/market/bybit_spot_meta.h"
#include "exchanges/bybit/spot/bybit_spot_order_frame.h"
#include "exchanges/bybit/user_streams/bybit_trade_socket.h"
#include "exchanges/shared/candle_answer_reader.h"
#include "services/transport/http_service.h"
#include "fuzz_support.h"

namespace {

using namespace kw;

const QString& categoryOf(std::uint8_t flags) {
  static const QString categories[] = {QStringLiteral("linear"), QStringLiteral("inverse"), QStringLiteral("spot"),
                                       QStringLiteral("option")};
  return categories[flags & 3];
}

void readOrderAnswer(const Value& answer, std::uint8_t flags) {
  (void)bybit::isOkResponse(answer);
  const QString error = bybit::resolveApiError(answer);
  (void)bybit::isTradeReplySuccess(answer);
  const QString message = bybit::tradeReplyMessage(answer);
  (void)bybit::refusesTradeOperation(answer);
  (void)bybit::spotReplyMessage(answer);
  (void)bybit::spotRetCode(answer);
  (void)bybit::isRetriableSpotStopRefusal(message, answer);
  (void)bybit::isRetriableSpotStopRefusal(error, answer);
  OrderRequest request;
  request.platform = QStringLiteral("ByBit");
  request.symbol = QStringLiteral("BTCUSDT");
  request.side = (flags & 1) ? OrderSide::sell : OrderSide::buy;
  request.type = (flags & 2) ? OrderTypeKind::marketStopLoss : OrderTypeKind::limitStopLoss;
  request.quantity = 0.01;
  request.price = 30000.0;
  request.triggerPrice = 29000.0;
  (void)bybit::spotStopRetryRequest(request, message, answer);
}

void readLists(const Value& answer, std::uint8_t flags) {
  const QString& category = categoryOf(flags);
  const Value* previous = nullptr;
  for (const Value& row : kw::fuzz::rowsOf(answer)) {
    (void)bybit::mapFuturesOrder(row, category, flags & 4, (flags & 8) ? QStringLiteral("USDT") : QString());
    const Value position = bybit::mapFuturesPosition(row, category);
    (void)bybit::mergePushedPosition(position, previous);
    (void)bybit::mapFuturesPositionHistory(row, category, QStringLiteral("USDT"));
    (void)bybit::mapSpotOrder(row);
    (void)bybit::mapSpotTrade(row);
    (void)bybit::mapSpotOrderFromWs(row);
    (void)bybit::mapSpotTradeFromWs(row);
    (void)bybit::spotCancelTarget(row);
    previous = &row;
  }
}

void readAccount(const Value& answer) {
  (void)bybit::readKeyRights(answer);
  (void)bybit::readWalletBalances(answer);
  (void)bybit::readWalletMessage(answer);
}

void readMarketData(QByteArrayView body, const Value& answer, std::uint8_t flags) {
  (void)exchange_shared::readEnvelopedCandles(body, bybit::kCandleEnvelope);
  const QString& category = categoryOf(flags);
  for (const Value& row : kw::fuzz::rowsOf(answer)) {
    (void)bybit::normalizeTicker(row, category);
    (void)bybit::tickerPercent(row);
    (void)bybit::symbolMetaFromRow(row);
    (void)bybit::symbolMetaFromRequestExtra(row);
    (void)bybit::readSpotSymbolMeta(row);
  }
  const Value list = answer.value(QStringLiteral("result")).value(QStringLiteral("list"));
  if (list.isList()) {
    for (const Value& row : list.asList()) (void)bybit::candleFromRow(row);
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
    case 2: readAccount(answer); break;
    default: readMarketData(body, answer, flags); break;
  }
  return 0;
}
