// Feeds arbitrary bytes to the readers of the Binance order road's REST
// answers: a placement's, a cancel's and an order query's body as the HTTP
// client decodes it, read by the spot and futures adapters' public rules
// (the answer rule, the error texts, the cancel's settlement by a query, the
// settlement of an unanswered placement by a look-up, the optimistic spot
// row). None of them may throw, and the settlement must end.
//
// The first byte chooses the request the answer belongs to; the rest is the
// body.
#include "exchanges/binance/spot/binance_order_look_up.h"
#include "exchanges/binance/binance_service.h"
#include "exchanges/binance/spot/binance_spot_order_adapter.h"
#include "exchanges/binance/spot/binance_spot_order_lists.h"
#include "exchanges/binance/signing/binance_time_sync.h"
#include "services/platform/rows/order_answer.h"
#include "services/transport/http_service.h"
#include "foundation/scheduler.h"
#include "fuzz_support.h"

#include <exception>

namespace {

using namespace kw;

OrderRequest requestFor(std::uint8_t choice) {
  OrderRequest request;
  request.platform = QStringLiteral("Binance");
  request.symbol = QStringLiteral("BTCUSDT");
  request.side = (choice & 1) ? OrderSide::sell : OrderSide::buy;
  const OrderTypeKind types[] = {OrderTypeKind::market, OrderTypeKind::limit, OrderTypeKind::marketStopLoss,
                                 OrderTypeKind::limitStopLoss};
  request.type = types[(choice >> 1) % 4];
  request.quantity = 0.01;
  request.price = 30000.0;
  if (choice & 8) request.triggerPrice = 29000.0;
  if (choice & 16) request.clientOrderId = QStringLiteral("kw_fuzz_1");
  if (choice & 32) {
    request.extra = Value::object({{QStringLiteral("binanceSpotOrderListType"), QStringLiteral("OTOCO")},
                                   {QStringLiteral("tp_trigger_price"), 31000.0},
                                   {QStringLiteral("sl_trigger_price"), 28000.0}});
  }
  return request;
}

// The look-up answers with the body as the spot adapter reads a query's.
QCoro::Task<binance::OrderLookUpAnswer> lookUp(Value body) {
  binance::OrderLookUpAnswer out{std::nullopt, body};
  if (body.isMap() && !body.value(QStringLiteral("orderId")).isNull()) out.row = body;
  co_return out;
}

QCoro::Task<void> settle(Value body, bool& done) {
  auto settling = exchange_shared::settleByLookUp(
      {QStringLiteral("Binance"), QStringLiteral("binance_order_unconfirmed_not_resent")},
      [body] { return lookUp(body); }, QStringLiteral("Spot"), QStringLiteral("kw_fuzz_1"),
      QStringLiteral("Binance-1-1"));
  const OrderResult result = co_await std::move(settling);
  (void)result;
  done = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t choice = data[0];
  const QByteArrayView body = kw::fuzz::bytesOf(data + 1, size - 1);
  kw::ScopedManualTime time;

  const Value answer = HttpService::decodeOrRaw(QString::fromUtf8(body));
  (void)OrderAnswer::succeeded(answer);
  (void)OrderAnswer::requestIdOf(answer);
  (void)OrderAnswer::messageOf(answer);
  (void)OrderAnswer::settledByQuery(answer);
  (void)BinanceService::resolveApiError(answer);
  (void)BinanceSpotOrderAdapter::errorText(answer);
  (void)BinanceTimeSync::isTimestampError(answer);
  const ValueMap map = answer.isMap() ? answer.asMap() : ValueMap{};
  (void)BinanceService::readSpotCancelAnswer(map);
  (void)binance::cancelNeedsOrderQuery(choice & 1, map, choice & 2);

  // The body as the query that settles an earlier cancel's answer, and the
  // other way round.
  binance::OrderLookUpAnswer query{std::nullopt, answer};
  if (answer.isMap() && !answer.value(QStringLiteral("orderId")).isNull()) query.row = answer;
  const Value cancel = Value::object({{QStringLiteral("code"), -2011}, {QStringLiteral("msg"), "Unknown order sent."}});
  for (const Value& settled : {binance::settledCancelAnswer(query, cancel),
                               binance::settledCancelAnswer(binance::OrderLookUpAnswer{std::nullopt, Value()}, answer)}) {
    (void)OrderAnswer::succeeded(settled);
    (void)OrderAnswer::messageOf(settled);
  }

  const OrderRequest request = requestFor(choice);
  (void)binance::buildBinanceSpotOptimisticOpenOrder(QStringLiteral("id:1"), request, answer);

  bool done = false;
  auto settling = settle(answer, done);
  time->advance(binance::kLookUpAgainAfterMs);
  if (!done) kw::fuzz::fail("the settlement by look-up did not end");
  return 0;
}
