// Feeds arbitrary bytes to the readers of HTX's REST answers, as the HTTP
// client decodes a body: an order's and a cancel's answer (success, the
// failure text, the order id, the order a look-up by client id finds, the
// cancel's success ids and errors, the open-order snapshots after a
// placement), the spot and swap lists' row builders (orders, fills,
// positions, closed positions, TP/SL rows), the account answers (the spot
// account id, balances, the key's rights) and market data (candles,
// tickers, contract rules). None of them may throw.
//
// The first byte chooses the reader (its low two bits) and the row kinds
// (the rest); the rest is the body.
#include "exchanges/htx/account/htx_balance_readers.h"
#include "exchanges/htx/market/htx_market_values.h"
#include "exchanges/htx/htx_service.h"
#include "exchanges/htx/spot/htx_spot_rows.h"
#include "exchanges/htx/futures/htx_swap_cancel.h"
#include "exchanges/htx/futures/htx_swap_histories.h"
#include "exchanges/htx/futures/htx_swap_open_orders.h"
#include "exchanges/htx/futures/htx_swap_payload.h"
#include "exchanges/htx/futures/htx_swap_rows.h"
#include "exchanges/htx/futures/htx_swap_submit.h"
#include "exchanges/shared/candle_answer_reader.h"
#include "services/transport/http_service.h"
#include "fuzz_support.h"

namespace {

using namespace kw;

void readOrderAnswer(const Value& answer, std::uint8_t flags) {
  (void)htx::isOkResponse(answer);
  (void)htx::resolveApiError(answer);
  (void)htx::extractOrderId(answer);
  (void)htx::extractOrderIdFromResultRaw(answer);
  (void)htx::orderInfoRowOfClientId(answer, QStringLiteral("123456"));
  (void)HtxService::extractOrderCreatedAtFromOrderInfoResponse(answer);
  (void)htx::shouldFastFallbackWsCancel(answer);
  (void)htx::isCancelSuccess(answer);
  (void)htx::isOrderNotExistFailure(answer);
  for (const Value& error : htx::extractCancelErrors(answer)) (void)htx::resolveCancelErrorMessage(error);
  (void)htx::pickCancelResultId(htx::extractCancelSuccessIds(answer), {QStringLiteral("1"), QStringLiteral("123456")});
  const Value row = Value::object({{QStringLiteral("orderId"), QStringLiteral("1")},
                                   {QStringLiteral("clientOrderId"), QStringLiteral("123456")},
                                   {QStringLiteral("isAlgo"), bool(flags & 1)},
                                   {QStringLiteral("isTpSl"), bool(flags & 2)}});
  (void)htx::parseCancelResult(htx::CancelTarget::ofRow(row), answer);
  const htx::SnapshotKind kinds[] = {htx::SnapshotKind::normal, htx::SnapshotKind::trigger, htx::SnapshotKind::tpsl,
                                     htx::SnapshotKind::normal};
  (void)htx::snapshotRows(answer, kinds[flags >> 2 & 3]);
  const htx::ContractMeta meta;
  (void)htx::augmentSubmitRawWithVolume(&meta, answer, htx::VolumeCheck::ok(3, true, 3.4));
  (void)htx::readRelationTpSl(answer);
  (void)htx::tpSlOpenOrderRows(answer);
}

void readLists(const Value& answer, std::uint8_t flags) {
  const htx::SpotOrderSource spotSource{flags & 3, bool(flags & 4), bool(flags & 8)};
  const htx::FuturesOrderSource swapSource{bool(flags & 1), bool(flags & 2), bool(flags & 4),
                                           (flags & 8) ? std::optional<double>(0.001) : std::nullopt};
  ValueList spotOrders;
  ValueList spotTrades;
  ValueList swapOrders;
  QSet<QString> seen;
  htx::LeverageMap leverage;
  htx::collectLeverage(answer, leverage);
  (void)htx::contractCodesOfContractInfo(answer);
  (void)htx::extractSpotRows(answer);
  (void)htx::extractList(answer);
  for (const Value& row : kw::fuzz::rowsOf(answer)) {
    spotOrders.push_back(htx::mapSpotOrder(row, spotSource));
    spotTrades.push_back(htx::mapSpotTrade(row));
    (void)htx::looksLikeSpotOrderMap(row);
    htx::mergeOrderById(swapOrders, seen, htx::mapFuturesOrder(row, swapSource));
    (void)htx::isHtxTpSlOpenOrderRow(row);
    (void)htx::mapFuturesPosition(row, flags & 1, swapSource.contractSize);
    (void)htx::mapFuturesMatchResult(row, leverage, 5, 0.001);
  }
  (void)htx::dedupeSpotOrders(spotOrders);
  (void)htx::dedupeSpotTrades(spotTrades);
}

void readAccount(const Value& answer) {
  (void)htx::spotAccountIdFrom(answer);
  (void)htx::pickSpotAccountId(answer);
  (void)htx::spotBalanceRows(answer);
  (void)htx::futuresBalanceRows(answer);
  (void)htx::extractListFromRest(answer, {"data", "list"});
  (void)HtxService::extractPermissions(answer);
}

void readMarketData(QByteArrayView body, const Value& answer, std::uint8_t flags) {
  (void)exchange_shared::readEnvelopedCandles(body, htx::kCandleEnvelope);
  for (const Value& row : kw::fuzz::rowsOf(answer)) {
    (void)HtxService::mapKlineRow(row);
    (void)HtxService::normalizeTicker(row, flags & 1, flags & 2);
    (void)htx::contractMetaOfCatalogRow(row);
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
