#include "exchanges/binance/market/binance_kline_reader.h"

#include "exchanges/binance/market/binance_payload_decoding.h"

namespace kw::binance {

std::optional<std::vector<KLineEntity>> candlesFromRows(const ValueList& rows, QString& failure) {
  std::vector<KLineEntity> candles;
  candles.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const Value& row = rows[i];
    if (!row.isList()) {
      failure = QStringLiteral("row %1 is not an array").arg(i);
      return std::nullopt;
    }
    const ValueList& cells = row.asList();
    if (cells.empty() || !cells[0].isInt()) {
      failure = QStringLiteral("row %1 has no integer open time").arg(i);
      return std::nullopt;
    }
    const auto cell = [&](size_t at) { return at < cells.size() ? parseDouble(cells[at]).value_or(0.0) : 0.0; };
    KLineEntity candle;
    candle.timestamp = cells[0].toInt();
    candle.open = cell(1);
    candle.high = cell(2);
    candle.low = cell(3);
    candle.close = cell(4);
    candle.volume = cell(5);
    candles.push_back(candle);
  }
  return candles;
}

}  // namespace kw::binance
