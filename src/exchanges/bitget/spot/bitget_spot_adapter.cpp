#include "exchanges/bitget/spot/bitget_spot_adapter.h"

#include "common/utils/general_utils.h"
#include "common/utils/value_readers.h"
#include "exchanges/bitget/bit_get_service.h"
#include "exchanges/bitget/bitget_answers.h"
#include "exchanges/bitget/bitget_order_numbers.h"
#include "exchanges/bitget/bitget_order_settle.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "services/order/order_service.h"
#include "services/settings/config_service.h"
#include "services/transport/http_failure.h"

#include <QRandomGenerator>

namespace kw {

namespace {

using value_readers::valueText;

const QString kPlatform = QStringLiteral("Bitget");

QString textOf(const Value& map, const char* key) { return valueText(map.value(QLatin1String(key))).trimmed(); }

bool getsOptimisticRow(const OrderRequest& r) {
  return r.marketType == OrderMarketType::spot &&
         (r.type == OrderTypeKind::limit || r.type == OrderTypeKind::limitStopLoss ||
          r.type == OrderTypeKind::marketStopLoss);
}

bool isLimitType(OrderTypeKind t) { return t == OrderTypeKind::limit || t == OrderTypeKind::limitStopLoss; }

std::optional<Value> catalogRow(const QString& symbol) {
  ConfigService* config = tryFind<ConfigService>();
  if (!config) return std::nullopt;
  return config->findSymbolCatalogItem(false, kPlatform, symbol);
}

// The answer with the clientOid sent in its "data", so the result names the
// order the way every later look-up and push does.
Value withClientOid(Value answer, const QString& clientOid) {
  if (!answer.isMap()) return answer;
  Value data = answer.value(QStringLiteral("data"));
  if (data.isMap() && textOf(data, "clientOid").isEmpty()) {
    data = data.shallowCopy();
    data.insert(QStringLiteral("clientOid"), clientOid);
    answer = answer.shallowCopy();
    answer.insert(QStringLiteral("data"), data);
  }
  return answer;
}

}  // namespace

BitgetSpotAdapter::BitgetSpotAdapter(RowLookup lookup)
    : lookup_(lookup ? std::move(lookup) : RowLookup(catalogRow)) {
  if (ConfigService* config = tryFind<ConfigService>()) {
    config->spotSymbolCatalog().changes([this](const std::vector<Value>&) { clearSymbolMeta(); }, catalogReloads_);
  }
}

BitgetSpotAdapter::~BitgetSpotAdapter() = default;

QString BitgetSpotAdapter::makeRequestId() {
  return QStringLiteral("Bitget-spot-%1-%2").arg(clock().nowMs()).arg(QRandomGenerator::global()->bounded(1u << 20));
}

std::optional<bitget::SpotSymbolMeta> BitgetSpotAdapter::resolveSymbolMeta(const QString& symbol) {
  const QString key = symbol.trimmed().toUpper();
  if (key.isEmpty()) return std::nullopt;
  if (const auto cached = metaCache_.find(key); cached != metaCache_.end()) return cached->second;
  const std::optional<Value> row = lookup_(symbol);
  if (!row) return std::nullopt;
  const bitget::SpotSymbolMeta meta = bitget::spotMetaOfRow(*row);
  metaCache_[key] = meta;
  return meta;
}

QCoro::Task<BitgetSpotAdapter::Posted> BitgetSpotAdapter::postSigned(OrderAccount account, QString path, Value body) {
  Posted out;
  try {
    auto posting = BitGetService::to().signedPost(account.apiKey, account.apiPassphrase, account.apiSecret,
                                                  std::move(body), path);
    const HttpServiceResponse<Value> response = co_await std::move(posting);
    if (response.statusCode != 0 && response.data && response.data->isMap()) {
      out.answered = true;
      out.body = *response.data;
    }
  } catch (const HttpFailure& failure) {
    // A refusal (4xx with Bitget's map) placed nothing; a server fault, a
    // time-out or a cut connection may have.
    const int status = failure.statusCode();
    if (failure.response() && status >= 400 && status < 500) {
      Value decoded = failure.response()->data.value_or(Value());
      if (!decoded.isMap()) decoded = GeneralUtils::decodeErrorBody(failure.response()->body.toUtf8());
      if (decoded.isMap()) {
        out.answered = true;
        out.body = decoded;
      }
    }
  }
  co_return out;
}

QCoro::Task<OrderResult> BitgetSpotAdapter::submitOrder(OrderAccount account, OrderRequest request) {
  const QString requestId = makeRequestId();
  if (request.marketType != OrderMarketType::spot) {
    co_return OrderResult::fail(QStringLiteral("Bitget 现货适配器仅支持现货请求"), kPlatform, requestId);
  }
  if (account.apiPassphrase.reveal().trimmed().isEmpty()) {
    co_return OrderResult::fail(QStringLiteral("缺少 API Passphrase，无法下单"), kPlatform, requestId);
  }
  const QString clientOid = bitget::clientOidFor(request.clientOrderId.value_or(QString()));
  try {
    auto placing = place(account, request, clientOid, requestId);
    co_return co_await std::move(placing);
  } catch (const bitget::SpotBuildRefusal& error) {
    // A body that could not be built: nothing was sent.
    co_return OrderResult::fail(QStringLiteral("Exception: ") + error.text(), kPlatform, requestId);
  } catch (...) {
    const QString text = describeException(std::current_exception());
    debugPrint(QStringLiteral("[Bitget][Spot] 订单 REST 下单异常: ") + text);
    co_return OrderResult::fail(text, kPlatform, requestId);
  }
}

QCoro::Task<OrderResult> BitgetSpotAdapter::place(OrderAccount account, OrderRequest request, QString clientOid,
                                                  QString requestId) {
  const std::optional<bitget::SpotSymbolMeta> meta = resolveSymbolMeta(request.symbol);
  bitget::SpotRestOrder order = bitget::buildSpotRestOrder(request, meta, clientOid);
  auto first = postSigned(account, order.path, order.body);
  const Posted answer = co_await std::move(first);
  const auto unsettled = [](const Posted& p) { return !p.answered || bitget::isDuplicateClientOid(p.body); };
  if (unsettled(answer)) {
    auto settling = settle(account, request, order.path, clientOid, requestId);
    co_return co_await std::move(settling);
  }
  if (bitget::isOkOrderAnswer(answer.body)) co_return placed(account, request, answer.body, clientOid, requestId);
  // A size refused for its precision: the same order, the same clientOid,
  // cut to the next scale of the ladder; every other refusal is final.
  Value refusal = answer.body;
  for (int scale : bitget::sizeRetryScales(meta, answer.body)) {
    order = bitget::buildSpotRestOrder(request, meta, clientOid, scale);
    auto again = postSigned(account, order.path, order.body);
    const Posted retried = co_await std::move(again);
    if (unsettled(retried)) {
      auto settling = settle(account, request, order.path, clientOid, requestId);
      co_return co_await std::move(settling);
    }
    if (bitget::isOkOrderAnswer(retried.body)) co_return placed(account, request, retried.body, clientOid, requestId);
    refusal = retried.body;
    if (!bitget::isSizeScaleError(refusal)) break;
  }
  co_return OrderResult::fail(bitget::resolveApiError(refusal), kPlatform, requestId, refusal);
}

QCoro::Task<OrderResult> BitgetSpotAdapter::settle(OrderAccount account, OrderRequest request, QString path,
                                                   QString clientOid, QString requestId) {
  const bool plan = path == bitget::kSpotPlacePlanPath;
  ValueMap query;
  if (plan) query[QStringLiteral("symbol")] = Value(request.symbol);
  const LifetimeGuard alive = lifetime_.guard();
  auto settling = bitget::settleByClientOid(account, plan ? bitget::kSpotCurrentPlanPath : bitget::kSpotOrderInfoPath, std::move(query),
                                            plan ? QStringLiteral("SpotPlan") : QStringLiteral("Spot"), clientOid,
                                            requestId);
  OrderResult result = co_await std::move(settling);
  if (result.success && alive && getsOptimisticRow(request)) {
    const Value row = result.raw.value_or(Value());
    writeOptimisticRow(account, request, textOf(row, "orderId"), clientOid);
  }
  co_return result;
}

OrderResult BitgetSpotAdapter::placed(const OrderAccount& account, const OrderRequest& request, Value answer,
                                      const QString& clientOid, const QString& requestId) {
  answer = withClientOid(std::move(answer), clientOid);
  if (getsOptimisticRow(request)) {
    const Value data = answer.value(QStringLiteral("data"));
    QString orderId = textOf(data, "orderId");
    if (orderId.isEmpty()) orderId = textOf(answer, "orderId");
    QString clientId = textOf(data, "clientOid");
    if (clientId.isEmpty()) clientId = clientOid;
    writeOptimisticRow(account, request, orderId, clientId);
  }
  return OrderResult::ok(kPlatform, answer, requestId);
}

void BitgetSpotAdapter::writeOptimisticRow(const OrderAccount& account, const OrderRequest& request,
                                           const QString& orderId, const QString& clientOid) {
  OrderService* orders = tryFind<OrderService>();
  const QString accountKey = account.accountKey.trimmed();
  if (!orders || accountKey.isEmpty() || (orderId.isEmpty() && clientOid.isEmpty())) return;
  const std::optional<bitget::SpotSymbolMeta> meta = resolveSymbolMeta(request.symbol);
  const bool plan = bitget::isSpotPlanOrder(request);
  const bool quoteSized = bitget::usesQuoteSize(request);
  const bool limit = isLimitType(request.type);
  const qint64 now = clock().nowMs();
  const double price = limit ? bitget::quantizeSpotPrice(meta, request.price.value_or(0)) : 0;
  double size = request.quantity;
  if (quoteSized) {
    Value original = request.extra.value(QStringLiteral("normalizedOriginalQuantity"));
    if (!(bitget::readDouble(original).value_or(0) > 0)) original = request.extra.value(QStringLiteral("inputQuantity"));
    size = bitget::readDouble(original).value_or(0);
  }
  const double qty = bitget::quantizeSpotSize(meta, quoteSized, size);
  const double trigger = bitget::quantizeSpotPrice(meta, request.triggerPrice.value_or(0));
  const double tp = bitget::quantizeSpotPrice(meta, request.attachedTpSlPrice(true).value_or(0));
  const double sl = bitget::quantizeSpotPrice(meta, request.attachedTpSlPrice(false).value_or(0));
  QString typeLabel;
  if (plan || trigger > 0) typeLabel = limit ? QStringLiteral("限价条件委托") : QStringLiteral("市价条件委托");
  else typeLabel = limit ? QStringLiteral("限价") : QStringLiteral("市价");
  const Value row = Value::object({
      {QStringLiteral("symbol"), request.symbol.trimmed().toUpper()},
      {QStringLiteral("side"), request.side == OrderSide::buy ? QStringLiteral("BUY") : QStringLiteral("SELL")},
      {QStringLiteral("type"), limit ? QStringLiteral("LIMIT") : QStringLiteral("MARKET")},
      {QStringLiteral("typeLabel"), typeLabel},
      {QStringLiteral("price"), price},
      {QStringLiteral("qty"), qty},
      {QStringLiteral("executedQty"), 0.0},
      {QStringLiteral("filledQty"), 0.0},
      {QStringLiteral("quoteQty"), qty > 0 && price > 0 ? qty * price : 0.0},
      {QStringLiteral("quoteExecutedQty"), 0.0},
      {QStringLiteral("triggerPrice"), trigger},
      {QStringLiteral("stopPrice"), trigger},
      {QStringLiteral("takeProfitPrice"), tp},
      {QStringLiteral("stopLossPrice"), sl},
      {QStringLiteral("status"), QStringLiteral("NEW")},
      {QStringLiteral("statusLabel"), QStringLiteral("新建")},
      {QStringLiteral("time"), now},
      {QStringLiteral("orderId"), orderId},
      {QStringLiteral("clientOrderId"), clientOid},
      {QStringLiteral("planType"), plan ? (quoteSized ? QStringLiteral("total") : QStringLiteral("amount")) : QString()},
      {QStringLiteral("isPlan"), plan},
      {QStringLiteral("isAlgo"), plan},
      {QStringLiteral("__localOptimisticSubmit"), true},
      {QStringLiteral("__localOptimisticSubmitAt"), now},
  });
  const ValueList decorated =
      OrderService::wsDecorateOrders({row}, accountKey, OrderService::wsResolveAccountLabel(accountKey), kPlatform);
  if (decorated.empty()) return;
  orders->registerOptimisticSpotOpenOrderSubmit(accountKey, decorated.front());
  debugPrint(QStringLiteral("[Bitget][Spot][open-order][optimistic-submit-upsert] accountKey=%1 symbol=%2 orderId=%3 "
                            "clientOrderId=%4 type=%5 trigger=%6 tp=%7 sl=%8")
                 .arg(accountKey, request.symbol, orderId, clientOid, typeLabel, bitget::formatSpotNumber(trigger),
                      bitget::formatSpotNumber(tp), bitget::formatSpotNumber(sl)));
  spawn(convergeLater(lifetime_.guard(), account, request.symbol, orderId, clientOid));
}

// One look after the pushes had their time: a row still optimistic asks
// for one refresh of the account's spot open orders.
QCoro::Task<void> BitgetSpotAdapter::convergeLater(LifetimeGuard guard, OrderAccount account, QString symbol,
                                                   QString orderId, QString clientOid) {
  co_await scheduler().delay(kConvergeRefreshMs);
  OrderService* orders = tryFind<OrderService>();
  if (!guard || !orders) co_return;
  const QString accountKey = account.accountKey.trimmed();
  bool stillOptimistic = false;
  for (const Value& row : orders->spotOpenOrderRows()) {
    if (textOf(row, "accountKey") != accountKey) continue;
    const bool same = !orderId.isEmpty() ? textOf(row, "orderId") == orderId
                                         : !clientOid.isEmpty() && textOf(row, "clientOrderId") == clientOid;
    if (same && row.value(QStringLiteral("__localOptimisticSubmit")).toBool()) stillOptimistic = true;
  }
  if (!stillOptimistic) co_return;
  debugPrint(QStringLiteral("[Bitget][Spot][open-order][optimistic-submit-refresh] accountKey=%1 symbol=%2 orderId=%3 "
                            "clientOrderId=%4")
                 .arg(accountKey, symbol, orderId, clientOid));
  RefreshOptions options;
  options.allowEmptyOpenOrders = false;
  options.includeHistory = false;
  options.bypassGlobalLimiter = true;
  auto refreshing = orders->refreshOrdersForAccount(account, false, options);
  co_await std::move(refreshing);
}

QCoro::Task<void> BitgetSpotAdapter::preloadOrderContext(OrderAccount, std::optional<double>, OrderMarketType marketType,
                                                         QString symbol) {
  if (marketType == OrderMarketType::spot && !symbol.trimmed().isEmpty()) resolveSymbolMeta(symbol);
  co_return;
}

namespace bitget {
std::shared_ptr<OrderPlatformAdapter> makeBitgetSpotAdapter() { return std::make_shared<BitgetSpotAdapter>(); }
}  // namespace bitget

}  // namespace kw
