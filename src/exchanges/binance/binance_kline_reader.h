#pragma once

#include "foundation/value.h"
#include "jov_view_chart/core/k_line_entity.h"

#include <QByteArrayView>
#include <QString>

#include <optional>
#include <vector>

// The candle history answer of GET /api/v3/klines and /fapi/v1/klines: an
// array of rows, each [open time, open, high, low, close, volume, ...].
namespace kw::binance {

// Candles of the answer's rows in the exchange's order; none, with the
// reason in failure, when a row is no array or its open time no integer.
// An unreadable price or volume is 0.
std::optional<std::vector<KLineEntity>> candlesFromRows(const ValueList& rows, QString& failure);

// The same candles read straight from the answer's bytes, without a value
// tree, when the answer is the plain form the exchange sends: one array of
// rows, each an array opening with an integer time, prices and volume as
// numbers or texts, anything after them. Any other text (another JSON
// shape, an error object, a row candlesFromRows refuses or whose cells
// need the tree's own reading, text that is no JSON) gives none: the
// caller then reads it through the tree, which decides.
std::optional<std::vector<KLineEntity>> readPlainCandles(QByteArrayView utf8);

}  // namespace kw::binance
