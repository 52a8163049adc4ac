// Feeds arbitrary bytes to the readers of Bitget's v2 REST answers, as the
// HTTP client decodes a body: an order's and a cancel's answer (success,
// the failure text, a repeated client id, the size-scale refusal and its
// retry scales, the order a look-up by client id finds, the cancel's
// failure texts), the order, fill and position lists' row builders, the
// account answers (the key's rights, futures and spot balances) and market
// data (candles, tickers, instrument rules). None of them may throw.
//
// The first byte chooses the reader (its low two bits) and the row kinds
// (the rest); the rest is the body.
#include "exchanges/bitget/bitget_service.h"
#include "exchanges/bitget/account/bitget_account_readers.h"
#include "exchanges/bitget/bitget_answers.h"
#include "exchanges/bitget/futures/bitget_futures_rows.h"
#include "exchanges/bitget/spot/bitget_order_write.h"
#include "exchanges/bitget/futures/bitget_futures_adapter.h"
#include "exchanges/bitget/futures/bitget_futures_cancel.h"
#include "exchanges/bitget/spot/bitget_spot_orders.h"
#include "exchanges/bitget/spot/bitget_spot_rows.h"
#include "exchanges/shared/candle_answer_reader.h"
#include "services/transport/http_service.h"
#include "fuzz_support.h"

namespace {

using namespace kw;

const QString& productTypeOf(std::uint8_t flags) {
  static const QString types[] = {QStringLiteral("USDT-FUTURES"), QStringLiteral("COIN-FUTURES"),
                                  QStringLiteral("USDC-FUTURES"), QString()};
  return types[flags & 3];
}

void readOrderAnswer(const Value& answer) {
  (void)bitget::isOkResponse(answer);
  (void)bitget::resolveApiError(answer);
  (void)BitgetFuturesAdapter::isOkResponse(answer);
  (void)bitget::isOkOrderAnswer(answer);
  (void)bitget::isDuplicateClientOid(answer);
  (void)bitget::isSizeScaleError(answer);
  (void)bitget::sizeRetryScales(std::nullopt, answer);
  (void)bitget::sizeRetryScales(bitget::SpotSymbolMeta{0.0001, 4, 0.0001, 0.01, 2, 6}, answer);
  const Value data = answer.value(QStringLiteral("data"));
  (void)bitget::orderRowByClientOid(data, QStringLiteral("kwfuzz1"));
  (void)bitget::cancelFailureMessage(data);
  (void)bitget::cancelFailureMessageFromList(data);
  (void)bitget::cancelFailureMessageFromList(answer);
}

void readLists(const Value& answer, std::uint8_t flags) {
  const bool plan = flags & 4;
  const QString& productType = productTypeOf(flags);
  (void)BitGetService::extractListFromResponse(answer);
  const ValueList records = bitget::spotListRecords(answer.value(QStringLiteral("data")));
  ValueList normal;
  ValueList planned;
  const Value* previous = nullptr;
  for (const Value& row : kw::fuzz::rowsOf(answer)) {
    (void)bitget::mapFuturesOrder(row, plan, productType);
    (void)bitget::mapFuturesPosition(row, (flags & 8) ? std::optional<QString>(productType) : std::nullopt);
    (void)bitget::mapFuturesPositionFromWs(row, previous, productType);
    (void)bitget::mapSpotOrder(row, plan);
    (void)bitget::mapSpotTrade(row);
    (plan ? planned : normal).push_back(bitget::mapSpotListOrder(row, plan));
    (void)bitget::mapSpotListTrade(row);
    (void)bitget::readSpotFee(row);
    (void)bitget::readSpotFeeAsset(row);
    previous = &row;
  }
  (void)bitget::mergeSpotOpenOrders(normal, planned);
  (void)records;
}

void readAccount(const Value& answer) {
  (void)bitget::readKeyRights(answer);
  (void)bitget::readFuturesBalanceAnswer(answer);
  (void)bitget::readSpotAssetsAnswer(answer);
  (void)bitget::readBalanceMessage(answer);
}

void readMarketData(QByteArrayView body, const Value& answer, std::uint8_t flags) {
  (void)exchange_shared::readEnvelopedCandles(body, bitget::kCandleEnvelope);
  const QString& productType = productTypeOf(flags);
  for (const Value& row : kw::fuzz::rowsOf(answer)) {
    (void)BitGetService::normalizeTicker(row, flags & 4, productType);
    (void)BitGetService::resolveTickerPercent(row);
    (void)bitget::spotMetaOfRow(row);
    (void)BitgetFuturesAdapter::contractMetaOfRow(row);
  }
  const Value data = answer.value(QStringLiteral("data"));
  if (data.isList()) {
    for (const Value& row : data.asList()) (void)BitGetService::mapKlineRow(row);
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
    case 0: readOrderAnswer(answer); break;
    case 1: readLists(answer, flags); break;
    case 2: readAccount(answer); break;
    default: readMarketData(body, answer, flags); break;
  }
  return 0;
}
