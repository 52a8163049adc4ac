#pragma once

#include "common/models/order_models.h"
#include "exchanges/bitget/spot/bitget_order_write.h"
#include "foundation/observable.h"
#include "foundation/value.h"
#include "exchanges/bitget/modify/bitget_futures_tpsl_changes.h"
#include "exchanges/bitget/modify/bitget_order_changes.h"
#include "services/platform/order_ws_adapter_base.h"
#include "services/transport/http_service_response.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <variant>

namespace kw {

class UserStreamOrderPort;

// The order adapter of Bitget futures accounts. Every order travels over
// signed REST on the server clock: normal market and limit orders, plan
// orders, TP/SL orders on a position and whole-position closes. Each order
// carries a clientOid (the caller's, else one made here) and goes by the
// order road (bitget_order_write.h): sent once, and an answer that is lost,
// held, unreadable, a server error or a duplicate refusal is settled by
// looking the order up by that clientOid, never by sending it again. After
// an accepted order the optimistic rows are written into the order service.
// The socket members of the base are not used.
class BitgetFuturesAdapter : public OrderWsAdapterBase,
                             public BitgetFuturesOrderChanges,
                             public BitgetFuturesTpSlChanges {
 public:
  // A contract's rounding rules, each absent when the catalog does not say.
  struct ContractMeta {
    std::optional<double> sizeStep;
    std::optional<int> sizeScale;
    std::optional<double> minSize;
    std::optional<double> priceStep;
    std::optional<int> priceScale;
    bool operator==(const ContractMeta&) const = default;
  };
  struct RestOrder {
    QString path;
    Value body;  // a map, its keys in the order sent
  };
  enum class PositionMode { hedge, oneWay };
  // The catalog row of a futures symbol in a category ("USDT-FUTURES").
  using CatalogLookup = std::function<std::optional<Value>(const QString& symbol, const QString& category)>;

  explicit BitgetFuturesAdapter(WebSocketService& ws, CatalogLookup catalogRow = {});

  QString platform() const override { return QStringLiteral("Bitget"); }
  QString defaultWsUrl() const override { return {}; }
  Value buildOrderPayload(const OrderAccount&, const OrderRequest&, const QString&) override { return {}; }
  std::optional<QString> extractResponseId(const Value&) const override { return std::nullopt; }
  bool isSuccess(const Value& reply) const override { return isOkResponse(reply); }

  QCoro::Task<OrderResult> submitOrder(OrderAccount account, OrderRequest request) override;
  // Fills the metadata cache for a futures symbol ahead of an order.
  QCoro::Task<void> preloadOrderContext(OrderAccount account, std::optional<double> leverage,
                                        OrderMarketType marketType, QString symbol) override;
  QCoro::Task<Value> cancelOrderByContext(OrderAccount account, Value order, TradePlatformService& service) override;

  // The cached rules of the request's contract, else those of its catalog
  // row (the request's extra "symbolMeta" first); none without a row.
  std::optional<ContractMeta> resolveContractMeta(const OrderRequest& request);
  // Forgets every cached contract; runs each time the settings' futures
  // catalog is loaded again.
  void clearContractMeta() { contractMetaCache_.clear(); }
  size_t cachedContractCount() const { return contractMetaCache_.size(); }

  // The order's path and body, or the text of what it lacks.
  static std::variant<RestOrder, QString> buildRestOrder(const OrderRequest& request,
                                                         const std::optional<ContractMeta>& meta, PositionMode mode,
                                                         const QString& clientOid,
                                                         std::optional<int> forceSizeScale = std::nullopt);
  static RestOrder buildClosePositions(const OrderRequest& request);

  // --- Field and number rules, shared with the modifications.
  // "code" "00000" or "0"; a "success" message alone does not count.
  static bool isOkResponse(const Value& answer);
  // Whole values as integers ("5"), others in the shortest text reading
  // back the same (exponent form below 1e-6).
  static QString formatNumber(double x);
  static QString resolveCategory(const OrderRequest& request);
  static QString resolveMarginCoin(const OrderRequest& request);
  static QString contractMetaCacheKey(const OrderRequest& request);
  static double quantizePrice(const std::optional<ContractMeta>& meta, double x);
  static double quantizeSize(const std::optional<ContractMeta>& meta, double x,
                             std::optional<int> forceSizeScale = std::nullopt);
  static std::optional<int> resolveSizeScale(const ContractMeta& meta);
  static ContractMeta contractMetaOfRow(const Value& row);
  static QString normalizedPositionSide(const OrderRequest& request);
  static QString tradeSide(const OrderRequest& request);
  static QString holdSide(const OrderRequest& request);
  static QString timeInForce(const OrderRequest& request);
  static bool isIsolated(const OrderRequest& request);
  static QString triggerType(const OrderRequest& request);
  static QString tpslPlanType(const OrderRequest& request);
  static bool isReduceOnly(const OrderRequest& request) { return request.reduceOnly.value_or(false); }
  // The clientOid a request's order is placed and looked up with.
  static QString requestClientOid(const OrderRequest& request);
  // True only for the value true of extra "bitgetUseClosePositionsApi".
  static bool usesClosePositions(const OrderRequest& request);

  // --- Changes of an open order (bitget_futures_modify.cpp): one write of
  // the order road each, nothing written to the order service. The order is
  // named by its order id, else its client order id.
  using ModifyTarget = BitgetOrderTarget;
  // New price and size; the raw answer carries "__localNewClientOid",
  // "__localNewPrice" and "__localNewSize" as sent.
  QCoro::Task<OrderResult> modifyFuturesLimitOrder(OrderAccount account, ModifyTarget target, double newPrice,
                                                   double newSize, std::optional<double> takeProfit,
                                                   std::optional<double> stopLoss) override;
  // New preset TP and SL of a limit order; 0 clears one.
  QCoro::Task<OrderResult> modifyFuturesOpenOrderPresetTpSl(OrderAccount account, ModifyTarget target,
                                                            double takeProfit, double stopLoss);
  // A plan order's change (exchanges/bitget/modify/bitget_order_changes.h).
  using PlanChange = BitgetPlanChange;
  QCoro::Task<OrderResult> modifyFuturesPlanOrder(OrderAccount account, ModifyTarget target,
                                                  PlanChange change) override;
  QCoro::Task<OrderResult> modifyFuturesTpslOrder(OrderAccount account, ModifyTarget target, double triggerPrice,
                                                  QString triggerPriceType, double executePrice, QString size);
  // "mark_price" for "mark" or "mark_price" in any case, else "fill_price".
  static QString modifyTriggerType(const QString& type);
  // The TP/SL changes the order service asks for, by the operations above.
  QCoro::Task<OrderResult> changeOpenOrderPresetTpSl(OrderAccount account, Target target, double takeProfit,
                                                     double stopLoss) override;
  QCoro::Task<OrderResult> changePlanOrderTpSl(OrderAccount account, Target target, PlanLegs legs) override;
  QCoro::Task<OrderResult> changeTpSlOrder(OrderAccount account, Target target, double triggerPrice,
                                           QString triggerPriceType, double executePrice, QString size) override;

  // --- After an accepted order (bitget_futures_submit_success.cpp).
  // clientOid names the order in the optimistic position row.
  void handleFuturesSubmitSuccess(const OrderAccount& account, const Value& answer, const OrderRequest& request,
                                  const std::optional<ContractMeta>& contractMeta, const QString& clientOid = {});
  static bool shouldOptimisticallyUpsertOpenOrderAfterSubmit(const OrderRequest& request);
  static bool shouldOptimisticallyUpsertPositionAfterSubmit(const OrderRequest& request);

 private:
  // One placement of one form by the order road, looked up by its clientOid
  // on the path of its kind when its answer leaves the outcome open.
  QCoro::Task<bitget::WriteOutcome> sendOnce(OrderAccount account, OrderRequest request, RestOrder order,
                                             QString clientOid, QString requestId);
  QCoro::Task<OrderResult> placeOrder(OrderAccount account, OrderRequest request, QString requestId);
  QCoro::Task<OrderResult> closePositions(OrderAccount account, OrderRequest request, QString requestId);
  void upsertOptimisticOpenOrder(UserStreamOrderPort& orders, const OrderAccount& account, const Value& answer,
                                 const OrderRequest& request, const std::optional<ContractMeta>& meta);
  void upsertOptimisticPosition(UserStreamOrderPort& orders, const OrderAccount& account, const OrderRequest& request,
                                const std::optional<ContractMeta>& meta, const QString& requestClientOid);

  struct ModifyFrame;
  // The checks every change shares, the contract's rules and the target's
  // product type and margin coin; the translated failure when a check
  // fails (the two texts are translation keys).
  std::variant<ModifyFrame*, QString> modifyFrame(ModifyFrame& frame, const OrderAccount& account,
                                                  const char* passphraseKey, const char* identityKey);
  // A change sent by the order road; an open outcome is settled by
  // `lookUp` and `found` (a change without one fails unconfirmed).
  QCoro::Task<OrderResult> sendModify(OrderAccount account, QString path, Value body, QString prefix,
                                      ModifyTarget target, QString requestId, exchange_shared::OrderLookUp lookUp,
                                      exchange_shared::FoundRow found = {});

  CatalogLookup catalogRow_;
  std::map<QString, ContractMeta> contractMetaCache_;
  Lifetime catalogReloads_;
};

}  // namespace kw
