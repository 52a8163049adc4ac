// OkxSpotAdapter: placement over signed REST, settled by the client id
// when OKX's answer is lost, cut, held or unreadable, or refuses an id it
// already holds.
#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "exchanges/okx/spot/okx_order_numbers.h"
#include "exchanges/okx/spot/okx_order_rest.h"
#include "exchanges/okx/spot/okx_spot_adapter.h"
#include "exchanges/okx/spot/okx_spot_order_frame.h"
#include "exchanges/shared/order_write.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/json_writer.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "services/platform/user_stream_order_port.h"

namespace kw {

namespace {

const QString kPlatform = QStringLiteral("OKX");

QString answerText(const std::optional<Value>& body) { return body ? json::writeText(*body) : QStringLiteral("null"); }

// The answer of a placement that OKX holds, in the form of its own answer.
Value placedAnswer(const Value& order, bool algo) {
  Value item = Value::map();
  const QString id = algo ? QStringLiteral("algoId") : QStringLiteral("ordId");
  const QString clientId = algo ? QStringLiteral("algoClOrdId") : QStringLiteral("clOrdId");
  item.insert(id, order.get(id));
  item.insert(clientId, order.get(clientId));
  item.insert(QStringLiteral("sCode"), QStringLiteral("0"));
  item.insert(QStringLiteral("sMsg"), QString());
  return Value::object({{QStringLiteral("code"), QStringLiteral("0")},
                        {QStringLiteral("msg"), QString()},
                        {QStringLiteral("data"), Value(ValueList{item})}});
}

}  // namespace

QCoro::Task<OrderResult> OkxSpotAdapter::submitOrder(OrderAccount account, OrderRequest request) {
  const QString requestId = okx::makeRequestId(QStringLiteral("okxs"));
  if (request.marketType != OrderMarketType::spot) {
    co_return OrderResult::fail(tr(QStringLiteral("platform_adapter_only_supports_spot_request"),
                                   {{QStringLiteral("platform"), kPlatform}}),
                                kPlatform, requestId);
  }
  const QString instId = okx::normalizeSpotInstId(request.symbol);
  if (instId != request.symbol) request = request.copyWith({.symbol = instId});
  if (const std::optional<okx::OkxSpotSymbolMeta> meta = symbolMeta(instId)) {
    request = okx::applySpotSymbolMeta(*meta, request);
    if (!(request.quantity > 0)) {
      co_return OrderResult::fail(tr(QStringLiteral("quantity_precision_invalid_adjust_quantity")), kPlatform,
                                  requestId);
    }
    const double quote = okx::spotQuoteAmount(request);
    if (okx::usesQuoteSize(request, false) && meta->minNotional > 0 && quote > 0 && quote < meta->minNotional) {
      co_return OrderResult::fail(tr(QStringLiteral("notional_below_min_current_value"),
                                     {{QStringLiteral("current"), okx::plainNumberText(quote)},
                                      {QStringLiteral("min"), okx::plainNumberText(meta->minNotional)}}),
                                  kPlatform, requestId);
    }
  }
  const bool algo = request.type == OrderTypeKind::marketStopLoss || request.type == OrderTypeKind::limitStopLoss;
  auto placing = place(std::move(account), std::move(request), requestId, algo);
  co_return co_await std::move(placing);
}

QCoro::Task<OrderResult> OkxSpotAdapter::place(OrderAccount account, OrderRequest request, QString requestId,
                                               bool algo) {
  const QString word = algo ? QStringLiteral("order-algo") : QStringLiteral("order");
  const QString tag = QStringLiteral("[OKX][Spot][REST][") + word + u']';
  Value body;
  try {
    body = okx::buildSpotOrderArgument(request, requestId);
  } catch (...) {
    const QString error = describeException(std::current_exception());
    debugPrint(tag + QStringLiteral(" refused before sending: ") + error);
    co_return OrderResult::fail(error, kPlatform, requestId);
  }
  if (algo) body = okx::spotAlgoRestBody(body);
  const QString clientId = value_readers::valueText(body.get(algo ? QStringLiteral("algoClOrdId")
                                                                  : QStringLiteral("clOrdId")));
  debugPrint(tag + QStringLiteral("[send] requestId=") + requestId + QStringLiteral(" body=") + json::writeText(body));
  const QString path = algo ? QStringLiteral("/api/v5/trade/order-algo") : QStringLiteral("/api/v5/trade/order");
  const QString fallback = tr(algo ? QStringLiteral("okx_spot_algo_order_failed") : QStringLiteral("okx_spot_order_failed"));
  // Once the request may have reached OKX, only the client id tells
  // whether the order stands: it is looked up, never sent again.
  exchange_shared::OrderWrite write{
      .labels = okx::roadLabels(QStringLiteral("okx_spot_order_unconfirmed_not_resent")),
      .tag = QStringLiteral("Spot"),
      .clientOrderId = clientId,
      .requestId = requestId,
      .send = [account, body, path](CallContext context) {
        return okx::sendSignedWrite(account, body, path, std::move(context));
      },
      .read = [fallback](const exchange_shared::WriteAnswer& answer) { return okx::readWriteAnswer(answer, fallback); },
      .lookUp = okx::placementLookUp(account, request.symbol, clientId, algo),
      .found = okx::placementFound(body, clientId, [algo](const Value& row) {
        return OrderResult::ok(kPlatform, placedAnswer(row, algo), QString());
      })};
  auto writing = exchange_shared::sendOrderWrite(std::move(write));
  OrderResult result = co_await std::move(writing);
  debugPrint(tag + QStringLiteral("[resp] requestId=") + requestId + QStringLiteral(" success=") +
             (result.success ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(" data=") +
             answerText(result.raw));
  if (result.success && result.raw) registerOptimisticRow(account, request, *result.raw);
  co_return result;
}

void OkxSpotAdapter::registerOptimisticRow(const OrderAccount& account, const OrderRequest& request,
                                           const Value& answer) {
  const QString accountKey = account.accountKey.trimmed();
  if (accountKey.isEmpty()) return;
  OptimisticRowSink sink = optimisticRowSink_;
  if (!sink) {
    UserStreamOrderPort* service = UserStreamOrderPort::installed();
    if (!service) return;
    sink = [service](const QString& key, const Value& row) { service->apply(UpsertOptimisticSpotOpenOrder{key, row}); };
  }
  const Value row = okx::buildSpotOptimisticOpenOrder(accountKey, request, answer, kw::clock().nowMs());
  if (row.size() > 0) sink(accountKey, row);
}

}  // namespace kw
