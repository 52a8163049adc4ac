#pragma once

#include "common/models/order_models.h"
#include "foundation/errors.h"
#include "foundation/value.h"

#include <QString>

#include <optional>
#include <vector>

// Bitget spot order bodies: the symbol's steps and decimals from the
// catalog, the cutting of prices and sizes, and the documented bodies of
// "/api/v2/spot/trade/place-order" and "/api/v2/spot/trade/place-plan-order".
namespace kw::bitget {

inline const QString kSpotPlacePath = QStringLiteral("/api/v2/spot/trade/place-order");
inline const QString kSpotPlacePlanPath = QStringLiteral("/api/v2/spot/trade/place-plan-order");
// Where a spot order is looked up: one order by orderId or clientOid, and
// the open plan orders of a symbol.
inline const QString kSpotOrderInfoPath = QStringLiteral("/api/v2/spot/trade/orderInfo");
inline const QString kSpotCurrentPlanPath = QStringLiteral("/api/v2/spot/trade/current-plan-order");

// A spot symbol's steps and decimals; every field may be absent.
struct SpotSymbolMeta {
  std::optional<double> sizeStep;
  std::optional<int> sizeScale;
  std::optional<double> minSize;
  std::optional<double> priceStep;
  std::optional<int> priceScale;
  std::optional<int> quoteScale;
  bool operator==(const SpotSymbolMeta&) const = default;
};

// The record of a catalog row: its "extra" (LOT_SIZE, MARKET_LOT_SIZE and
// PRICE_FILTER maps included) and its "price_place".
SpotSymbolMeta spotMetaOfRow(const Value& row);
// The record with a price scale of at least `hint` (a negative hint or none
// leaves it as it is).
SpotSymbolMeta withPriceScaleHint(const std::optional<SpotSymbolMeta>& meta, std::optional<int> hint);

double quantizeSpotPrice(const std::optional<SpotSymbolMeta>& meta, double price);
// A quote amount is cut to forceScale, else the quote scale, else the price
// scale, else 8 decimals; a base size to its step, then to forceScale or
// the size scale, and to 0 below the minimum.
double quantizeSpotSize(const std::optional<SpotSymbolMeta>& meta, bool quoteSized, double size,
                        std::optional<int> forceScale = std::nullopt);

// A spot limit order sent as a plan order (extra "spotLimitAsTrigger" or a
// trigger price above 0), and every stop-loss type.
bool isSpotPlanOrder(const OrderRequest& request);
// A market buy whose quantity the order service converted from a quote
// amount: that amount is sent, as a quote size.
bool usesQuoteSize(const OrderRequest& request);

// A body to post: its path and its keys in the order sent.
struct SpotRestOrder {
  QString path;
  Value body;
};
// A body that cannot be built (a missing or invalid price, trigger or
// size): nothing is sent.
class SpotBuildRefusal : public Error {
 public:
  using Error::Error;
};
// The body of the request with its clientOid; a build it cannot make
// raises SpotBuildRefusal with the reason.
SpotRestOrder buildSpotRestOrder(const OrderRequest& request, const std::optional<SpotSymbolMeta>& meta,
                                 const QString& clientOid, std::optional<int> forceSizeScale = std::nullopt);

// A refusal of the size's precision: code 40808 naming checkScale or
// precision.
bool isSizeScaleError(const Value& answer);
// The scales to try after such a refusal, in order and without repeats: the
// one the message names, the record's size and quote scales, then 8, 6, 4,
// 3, 2, 1, 0; empty for another answer.
std::vector<int> sizeRetryScales(const std::optional<SpotSymbolMeta>& meta, const Value& answer);

// "00000" or "0" as the trimmed "code".
bool isOkOrderAnswer(const Value& answer);

}  // namespace kw::bitget
