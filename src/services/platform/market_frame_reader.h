#pragma once

#include "common/models/market_frame_records.h"
#include "common/models/symbol_ticker_payload.h"
#include "foundation/value.h"
#include "services/transport/web_socket_frame.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace kw {

// How one exchange's market-socket frames become the hub's records. The hub
// keeps one reader per exchange and hands it only the frames of that
// exchange's own sockets; a reader may keep state across them (book
// checksums). `marketMode` is "Futures" or anything else for spot.
class MarketFrameReader {
 public:
  virtual ~MarketFrameReader() = default;

  // One candle-socket frame: nothing recognised, a candle, a trade or a
  // depth update. Throws market_frames::MarketFrameError for a recognised
  // frame that cannot be read, and nothing else.
  virtual market_frames::CandleSocketRecord readCandleSocketFrame(const WebSocketFrame& frame,
                                                                  const QString& marketMode) = 0;
  // The tickers of one ticker-socket frame; empty when it holds none or does
  // not decode. Throws as readCandleSocketFrame does.
  virtual std::vector<SymbolTickerPayload> readTickerSocketFrame(const WebSocketFrame& frame,
                                                                 const QString& marketMode) = 0;
  // The tickers of the exchange's REST 24-hour ticker rows, which the hub
  // reads while a ticker socket is silent; none where it reads no such rows.
  // Throws as readCandleSocketFrame does.
  virtual std::vector<SymbolTickerPayload> readTickerRows(const ValueList& /*rows*/) { return {}; }
};

// Makes an exchange's reader; what a registration installs.
using MarketFrameReaderFactory = std::function<std::unique_ptr<MarketFrameReader>()>;

}  // namespace kw
