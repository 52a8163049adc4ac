#pragma once

#include "exchanges/shared/client_id_fit.h"

#include <QString>

#include <optional>

// The number, id and symbol texts OKX order requests carry: prices and
// sizes cut down to an instrument's step, never raised; client ids in
// OKX's pattern; request ids that never repeat; instrument ids made from a
// symbol.
namespace kw::okx {

// A whole value as an integer (5, -3); anything else in the shortest text
// that reads back the same (0.1, 12.345; 1e-7 below 1e-6).
QString plainNumberText(double value);

// The decimals of a step: the exponent of "1e-7" (7), else the digits
// after the point of its shortest text (0.001 gives 3, 1.0 and 100.0 give
// 1).
int stepDecimals(double step);

// The value floored to a multiple of the step. A quotient within a
// billionth below a whole number counts as that number, so 100.12 on a
// step of 0.01 stays 100.12 though 100.12 / 0.01 reads 10011.999... in
// doubles. A step at or below 0 leaves the value as it is.
double floorToStep(double value, double step);

// floorToStep printed with the step's decimals, trailing zeros and a
// trailing point removed (0.00100 gives 0.001, 12.0 gives 12, never "-0");
// a step at or below 0 gives plainNumberText(value).
QString formatByStep(double value, double step);

// OKX's clOrdId: 1 to 32 ASCII letters and digits.
inline constexpr exchange_shared::ClientIdRule kClOrdIdRule{32, ""};
// A client id as OKX takes it (exchange_shared::fitClientId): its letters
// and digits, an over-long one cut and told apart by a hash of the whole.
QString normalizeClientId(const QString& id);

// The prefix, the epoch milliseconds, then the millisecond within the
// second (0-999, unpadded); a second id of the same millisecond gets "n1",
// a third "n2" ...: an id matches replies and makes client ids, so it is
// never repeated within one millisecond.
QString makeRequestId(const QString& prefix);

struct SymbolParts {
  QString base, quote;
  bool operator==(const SymbolParts&) const = default;
};
// The trimmed, upper-cased text as a base and the known quote ("USDT",
// "USDC", "USD", "BTC", "ETH", "OKB") that ends it; none when no quote
// ends it or nothing is left before it.
std::optional<SymbolParts> splitSymbol(const QString& symbol);
// The first two parts of "BTC-USDT-SWAP", upper-cased; none without a "-".
std::optional<SymbolParts> splitInstId(const QString& instId);

// Trimmed and upper-cased; a text without "-" that splits becomes
// base-quote ("btcusdt" gives BTC-USDT).
QString normalizeSpotInstId(const QString& text);

}  // namespace kw::okx
