#pragma once

#include "common/models/order_models.h"
#include "foundation/value.h"

#include <QString>

#include <optional>

// What an HTX spot order sends: the symbol's precision record, the number
// rules that cut and write amounts and prices, the client id HTX takes, the
// "create-order" parameters of the trade socket, which the REST placement
// ("/v1/order/orders/place") takes as its body unchanged.
namespace kw::htx {

// The precision of one spot symbol; each field may be absent.
struct SpotSymbolMeta {
  std::optional<double> amountStep;
  std::optional<int> amountPrecision;
  std::optional<double> valueStep;  // the quote value of a market buy
  std::optional<int> valuePrecision;
  std::optional<double> priceTick;
  std::optional<int> pricePrecision;
  bool operator==(const SpotSymbolMeta&) const = default;
};

// The record of a spot catalog row: its "extra" (LOT_SIZE, MARKET_LOT_SIZE
// and PRICE_FILTER included) and "price_place"; precisions above 12 read as
// 12, a missing step is 10^-precision, a missing precision the step's
// decimals.
SpotSymbolMeta readSpotSymbolMeta(const Value& catalogRow);

// The decimals of a step written with 12 decimals, trailing zeros dropped
// (0.01 is 2, 1 is 0, 0.00025 is 5).
int decimalsFromStep(double step);
// x cut toward zero to n decimals; n < 0 leaves x.
double truncateToScale(int n, double x);
// x floored to a whole number of steps. A count a hair under a whole one
// (within 1e-9 of a step, what binary fractions leave) counts as whole.
double floorToStep(double x, double step);
// Floored to the step when there is one, else cut to the precision (8
// when absent); x <= 0 unchanged.
double quantizeSpotNumber(std::optional<int> precision, std::optional<double> step, double x);
// x written with the step's decimals, else the precision's, else
// fallbackScale's, trailing zeros dropped ("0.1", "2", "100").
QString formatSpotNumber(std::optional<int> precision, std::optional<double> step, double x, int fallbackScale = 8);
QString spotFormatNumber(int decimals, double x);

// A client id of 1 to 18 digits as it is; any other non-blank id the
// current epoch ms followed by a 5-digit hash of it; blank stays blank.
QString normalizeSpotClientOrderId(const QString& id, qint64 nowMs);

// What "amount" means for the request: the base quantity, except for a
// market buy (stop-market included), whose amount is a quote value: the
// quote quantity the user gave, else quantity times reference price; 0
// when neither is known.
double resolveSpotOrderAmount(const OrderRequest& request);
bool isSpotMarketBuy(const OrderRequest& request);
// "buy-market" / "sell-market" for stop-market; "buy-stop-limit[-fok]" /
// "sell-stop-limit[-fok]" for stop-limit.
QString resolveSpotConditionalType(bool isBuy, bool isLimit, const std::optional<QString>& timeInForce);
// "gte" / "lte" from extra "htxOperator" or "operator", else from the
// trigger against the first reference above 0 (request's reference price,
// last candle close, request's price); "" without one.
QString resolveSpotTriggerOperator(const OrderRequest& request, double trigger, double lastClose);

// The scale an "order amount precision error" names ("scale: 4", or as
// HTX writes it "scale: `4`"), at most 12; none for another error.
std::optional<int> extractAmountScaleFromError(const QString& errorText);
// "data" as text or number, else "data"'s "order-id", "order_id", "id".
std::optional<QString> extractSpotOrderId(const Value& answer);

// The parameters of one placement and what was cut on the way.
struct SpotOrderParams {
  Value params;          // "create-order" parameters, keys in HTX's order
  QString failureKey;    // translation key of a local refusal; empty when fine
  double uncutAmount = 0;
  bool conditional = false;
};
// clientOrderId is the normalised id sent; accountId the spot account.
SpotOrderParams buildSpotNormalParams(const OrderRequest& request, const SpotSymbolMeta& meta,
                                      const QString& accountId, const QString& clientOrderId);
SpotOrderParams buildSpotConditionalParams(const OrderRequest& request, const SpotSymbolMeta& meta,
                                           const QString& accountId, const QString& clientOrderId, double lastClose);

}  // namespace kw::htx
