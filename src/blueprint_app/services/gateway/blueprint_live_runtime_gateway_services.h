#pragma once
// Everything the trading gateway reaches, each member looking its service up
// in the registry at the moment of the call (a service that is not
// registered is absent). Tests replace members with recording fakes.
#include "common/models/symbol_model.h"
#include "services/database/database_service.h"
#include "common/models/order_models.h"
#include "services/order/order_service.h"
#include "foundation/value.h"
#include "jov_view_chart/core/k_line_entity.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace kw {

struct GatewayHttpAnswer {
  int statusCode = 0;
  Value body;  // the decoded JSON body, null when there was none
};

class BlueprintLiveRuntimeGatewayServices {
 public:
  virtual ~BlueprintLiveRuntimeGatewayServices() = default;

  // ---- Settings: none without the settings service --------------------
  virtual bool hasSettings() const;
  virtual std::optional<bool> autoTradingEnabled() const;
  virtual std::optional<QString> marketMode() const;
  virtual std::optional<QString> defaultInterval() const;
  virtual std::optional<QString> defaultDataSource() const;
  virtual std::optional<Value> findFuturesSymbolCatalogItem(const QString& platform, const QString& symbol,
                                                            const QString& mode) const;

  // ---- Accounts and market data ----------------------------------------
  virtual ValueList accounts() const;
  // The market list's rows; none without the market list service.
  virtual std::optional<std::vector<SymbolModel>> marketRows() const;
  // The stream hub's last candle close; none without the hub or a close.
  virtual std::optional<double> lastKlineClose(const QString& symbol) const;
  // The default data source's candles (not the step account's exchange).
  virtual QCoro::Task<std::vector<KLineEntity>> fetchKline(QString symbol, QString interval, int limit, QString mode,
                                                           QString marketType) const;

  // ---- Order service ------------------------------------------------------
  virtual bool hasOrderService() const;
  virtual ValueList futuresPositions() const;
  virtual ValueList spotOpenOrders() const;
  virtual ValueList futuresOpenOrders() const;
  virtual QCoro::Task<OrderResult> submitOrder(QString accountKey, OrderRequest request) const;
  virtual QCoro::Task<OrderResult> cancelSpotOrder(QString accountKey, Value order) const;
  virtual QCoro::Task<OrderResult> cancelFuturesOrder(QString accountKey, Value order) const;
  virtual QCoro::Task<OrderResult> closeFuturesPosition(QString accountKey,
                                                        OrderService::FuturesPositionClose close) const;
  virtual QCoro::Task<OrderResult> updateFuturesPositionTpSl(QString accountKey, Value position,
                                                             QString positionSide,
                                                             std::optional<double> stopLossPrice, QString symbol,
                                                             std::optional<double> takeProfitPrice) const;
  virtual void markRecentFuturesPositionClose(const QString& accountKey, const QString& positionSide,
                                              const QString& side, const QString& symbol) const;
  // Removes the position rows `drop` accepts in one write; observers hear
  // of it only when a row went.
  virtual void removeFuturesPositions(const std::function<bool(const Value&)>& drop) const;

  // ---- Database -------------------------------------------------------------
  virtual bool hasDatabase() const;
  virtual QCoro::Task<void> upsertLiveOrder(BlueprintLiveOrderWrite order) const;
  // None without the database service or a matching row.
  virtual QCoro::Task<std::optional<Value>> findLiveOrderIdentity(BlueprintLiveOrderLookup lookup) const;

  // ---- OKX public instruments --------------------------------------------------
  // OKX's REST base address from the exchange table (throws when missing).
  virtual QString okxRestBase() const;
  // GET through the HTTP client; throws without it.
  virtual QCoro::Task<GatewayHttpAnswer> httpGet(QString url, Value query) const;
};

}  // namespace kw
