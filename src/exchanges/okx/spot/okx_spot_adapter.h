#pragma once

#include "exchanges/okx/okx_tpsl_amends.h"
#include "exchanges/okx/spot/okx_spot_symbols.h"
#include "services/platform/order_platform_adapter.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kw {

class WebSocketService;

// OKX spot orders. Placement goes over signed REST ("/api/v5/trade/order",
// the stop types "/api/v5/trade/order-algo"), each POST carrying the
// order's client id: an answer that never came, or OKX's refusal of a
// client id it already holds, is settled by looking that id up, never by
// sending the order again. Plain cancels and limit-price amends go over the
// account's logged-in trade socket ("/ws/v5/private"), algo cancels over
// REST; neither falls back to another road. Take-profit/stop-loss amends
// go over REST. Instruments are brought to the spot catalog's precision
// first; every placement shows at once as an open-order row.
class OkxSpotAdapter : public OrderPlatformAdapter {
 public:
  // The spot catalog's OKX row of an instrument; none when unknown.
  using RowLookup = std::function<std::optional<Value>(const QString& instId)>;
  using OptimisticRowSink = std::function<void(const QString& accountKey, const Value& row)>;

  OkxSpotAdapter(WebSocketService* ws, RowLookup lookup);
  ~OkxSpotAdapter() override;
  OkxSpotAdapter(const OkxSpotAdapter&) = delete;
  OkxSpotAdapter& operator=(const OkxSpotAdapter&) = delete;

  // The adapter on the registered socket service (none without one),
  // reading the settings' spot catalog.
  static std::shared_ptr<OkxSpotAdapter> create();
  // The order service's OKX spot adapter, else a fresh one for one call.
  static std::shared_ptr<OkxSpotAdapter> resolveShared();

  QString platform() const override { return QStringLiteral("OKX"); }

  // --- Instruments (okx_spot_adapter.cpp). The meta of an instrument,
  // cached for the adapter's life; a miss is asked again next time.
  std::optional<okx::OkxSpotSymbolMeta> symbolMeta(const QString& instId);
  void clearSymbolMeta() { metaCache_.clear(); }

  // --- Take-profit/stop-loss amends over REST, with this adapter's meta.
  QCoro::Task<Value> amendAttachedTpSlOrderByRest(OrderAccount account, okx::OkxTpSlAmend amend);
  QCoro::Task<Value> amendAlgoTpSlOrderByRest(OrderAccount account, okx::OkxTpSlAmend amend);

  // --- Placement (okx_spot_placement.cpp).
  QCoro::Task<OrderResult> submitOrder(OrderAccount account, OrderRequest request) override;
  // Rows go to the registered order service unless a sink is set.
  void setOptimisticRowSink(OptimisticRowSink sink) { optimisticRowSink_ = std::move(sink); }

  // --- Cancels and the limit amend (okx_spot_cancels.cpp).
  QCoro::Task<Value> cancelOrderByContext(OrderAccount account, Value order, TradePlatformService& service) override;

 private:
  struct Road;
  // One POST of the order (ordinary or algo) and what its answer means.
  QCoro::Task<OrderResult> place(OrderAccount account, OrderRequest request, QString requestId, bool algo);
  // The order the client id names, as OKX holds it; none when OKX holds no
  // such order or the look-up got no answer.
  QCoro::Task<std::optional<Value>> lookUpByClientId(OrderAccount account, QString instId, QString clientId,
                                                     bool algo);
  void registerOptimisticRow(const OrderAccount& account, const OrderRequest& request, const Value& answer);

  WebSocketService* ws_;
  RowLookup lookup_;
  QHash<QString, okx::OkxSpotSymbolMeta> metaCache_;
  OptimisticRowSink optimisticRowSink_;
};

namespace okx {
// The spot adapter the OKX registration hands the order service; none
// while no socket service is registered.
std::shared_ptr<OrderPlatformAdapter> makeOkxSpotAdapter();
}  // namespace okx

}  // namespace kw
