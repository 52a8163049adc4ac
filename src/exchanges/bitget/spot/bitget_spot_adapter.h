#pragma once

#include "exchanges/bitget/spot/bitget_order_write.h"
#include "exchanges/bitget/spot/bitget_spot_orders.h"
#include "foundation/observable.h"
#include "exchanges/bitget/modify/bitget_order_changes.h"
#include "services/platform/order_platform_adapter.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace kw {

// Bitget spot orders over signed REST: market, quote-sized, limit and plan
// orders, each with a clientOid (the caller's, else one made here), each
// sent by the order road (bitget_order_write.h). A size
// refused for its precision is sent again cut to other decimals; any other
// refusal is reported as it is (a limit order refused for its price band
// stays refused). An answer that never came, came unreadable, or refused
// the clientOid as a duplicate is settled by looking the order up by that
// clientOid, never by placing it again. A placed limit or plan order shows
// at once as an optimistic open-order row, refreshed once 1200 ms later if
// no push replaced it.
class BitgetSpotAdapter : public OrderPlatformAdapter, public BitgetSpotOrderChanges {
 public:
  // The catalog row of a spot symbol; the settings' Bitget spot catalog
  // when none is given.
  using RowLookup = std::function<std::optional<Value>(const QString& symbol)>;
  static constexpr qint64 kConvergeRefreshMs = 1200;

  explicit BitgetSpotAdapter(RowLookup lookup = {});
  ~BitgetSpotAdapter() override;

  QString platform() const override { return QStringLiteral("Bitget"); }
  QCoro::Task<OrderResult> submitOrder(OrderAccount account, OrderRequest request) override;
  QCoro::Task<Value> cancelOrderByContext(OrderAccount account, Value order, TradePlatformService& service) override;
  // Resolves the symbol's record into the cache; opens no connection.
  QCoro::Task<void> preloadOrderContext(OrderAccount account, std::optional<double> leverage,
                                        OrderMarketType marketType, QString symbol) override;

  // The record of the symbol (trimmed, upper-cased key), cached once found;
  // none for a symbol the catalog does not know.
  std::optional<bitget::SpotSymbolMeta> resolveSymbolMeta(const QString& symbol);
  // Forgets the records; runs each time the settings' spot catalog is
  // loaded again, so a changed step or scale is read anew.
  void clearSymbolMeta() { metaCache_.clear(); }
  size_t cachedSymbolCount() const { return metaCache_.size(); }

  // "Bitget-spot-" + epoch ms + "-" + a random number below 2^20; never sent.
  static QString makeRequestId();

  // An open limit order replaced in one request by one of a new price and
  // size and new preset take-profit and stop-loss prices, under a new
  // clientOid ("jv_spot_mod_" + epoch ms + "_" + a random number). The raw
  // map of an answer carries "__localNewClientOid", "__localNewPrice" and
  // "__localNewSize". A lost answer is settled by looking that clientOid up.
  // Whatever came back, the account's spot open orders are refreshed.
  using CancelReplace = BitgetSpotReplace;
  QCoro::Task<OrderResult> cancelReplaceSpotOpenOrderPresetTpSl(OrderAccount account, CancelReplace replace) override;
  QCoro::Task<QString> spotOrderState(OrderAccount account, QString orderId, QString clientOid) override;
  static QString makeReplaceClientOid();

 private:
  QCoro::Task<OrderResult> place(OrderAccount account, OrderRequest request, QString clientOid, QString requestId);
  // One form of the order by the order road, looked up by its clientOid
  // when its answer leaves the outcome open.
  static QCoro::Task<bitget::WriteOutcome> sendOnce(OrderAccount account, OrderRequest request,
                                                    bitget::SpotRestOrder order, QString clientOid, QString requestId);
  OrderResult placed(const OrderAccount& account, const OrderRequest& request, Value answer, const QString& clientOid,
                     const QString& requestId);
  void writeOptimisticRow(const OrderAccount& account, const OrderRequest& request, const QString& orderId,
                          const QString& clientOid);
  QCoro::Task<OrderResult> sendCancelReplace(OrderAccount account, CancelReplace replace, QString requestId);
  static void refreshOpenOrders(const OrderAccount& account);
  static QCoro::Task<void> convergeLater(LifetimeGuard guard, OrderAccount account, QString symbol, QString orderId,
                                         QString clientOid);

  RowLookup lookup_;
  std::map<QString, bitget::SpotSymbolMeta> metaCache_;
  Lifetime catalogReloads_;
  Lifetime lifetime_;
};

namespace bitget {
// The spot adapter the Bitget registration installs.
std::shared_ptr<OrderPlatformAdapter> makeBitgetSpotAdapter();
}  // namespace bitget

}  // namespace kw
