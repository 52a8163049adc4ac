#pragma once

#include "jov_view_chart/core/k_line_entity.h"

#include <QByteArrayView>

#include <optional>
#include <vector>

// The candle answer of GET /v5/market/kline read straight from its bytes,
// without a value tree.
namespace kw::bybit {

// The candles of "result"."list" in the exchange's order (rows as
// candleFromRow takes them, the others dropped), when the answer is the
// plain form Bybit sends: an object whose "retCode" is 0 (or "0") and whose
// "result" object holds "list", an array of arrays of texts or numbers;
// any other member, at any depth outside the rows, is skipped. Any other
// text (a refusal, another shape, a row holding an array or an object, text
// that is no JSON) gives none: the caller then reads it through the tree,
// which decides.
std::optional<std::vector<KLineEntity>> readPlainCandles(QByteArrayView utf8);

}  // namespace kw::bybit
