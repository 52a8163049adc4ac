#pragma once

#include "exchanges/shared/candle_answer_reader.h"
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

// The answer's form for reading it straight from its bytes: one array of
// rows, each opening with an integer time, prices and volume as numbers or
// texts, anything after them; a row candlesFromRows refuses, or whose cells
// need the tree's own reading, leaves the answer to the tree, which decides.
inline constexpr exchange_shared::CandleEnvelope kCandleEnvelope{{}, {}, {}, {}, false, true, true};

}  // namespace kw::binance
