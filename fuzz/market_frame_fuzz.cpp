// Feeds arbitrary frames to the candle socket's hot Binance path and to
// Binance's rules, and to the other exchanges' rules. Wherever the hot path answers, the rules must give the very same
// record, and no error; and nothing but MarketFrameError ever leaves the
// rules. Half of the inputs are spliced into a real Binance frame first, so
// that the fuzzer starts near the hot path's forms.
#include "exchanges/binance/market/binance_market_frames.h"
#include "exchanges/binance/market/hot_binance_frames.h"
#include "exchanges/bitget/market/bitget_market_frames.h"
#include "exchanges/bybit/market/bybit_market_frames.h"
#include "exchanges/htx/market/htx_market_frames.h"
#include "exchanges/okx/market/okx_market_frames.h"
#include "services/market_data/market_frame_rules.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <initializer_list>

namespace {

using namespace kw::market_frames;

const char* const kTemplates[] = {
    R"({"e":"kline","E":1672515782136,"s":"BNBBTC","k":{"t":1672515780000,"T":1672515839999,"s":"BNBBTC","i":"1m","f":100,"L":200,"o":"0.0010","c":"0.0020","h":"0.0025","l":"0.0015","v":"1000","n":100,"x":false,"q":"1.0000","V":"500","Q":"0.500","B":"123456"}})",
    R"({"stream":"ethusdt@kline_1M","data":{"e":"kline","E":1672515782136,"s":"ETHUSDT","k":{"t":1672531200000,"i":"1M","o":"1196.13","c":"1201.50","h":"1215.00","l":"1190.00","v":"250000.1","x":true}}})",
    R"({"e":"aggTrade","E":123456789,"s":"BTCUSDT","a":5933014,"p":"0.001","q":"100","nq":"100","f":100,"l":105,"T":123456785,"m":true})",
    R"({"stream":"btcusdc@aggTrade","data":{"e":"aggTrade","E":1700000000100,"s":"BTCUSDC","a":26129,"p":"37512.40","q":"0.015","f":100,"l":101,"T":1700000000099,"m":false,"M":true}})",
    R"({"e":"depthUpdate","E":123456789,"T":123456788,"s":"BTCUSDT","U":157,"u":160,"pu":149,"b":[["0.0024","10"],["0.0023","0"]],"a":[["0.0026","100"]]})",
    R"({"stream":"btcusdt@depth@100ms","data":{"e":"depthUpdate","E":1700000000123,"s":"BTCUSDT","U":40000000001,"u":40000000004,"b":[],"a":[["37500.20","0.40000000"]]}})",
};

[[noreturn]] void fail(const char* what, const QString& text) {
  std::fprintf(stderr, "%s\n%s\n", what, text.toUtf8().constData());
  std::abort();
}

void check(const kw::WebSocketFrame& frame, const QString& mode) {
  CandleSocketRecord rules;
  bool raised = false;
  const std::optional<kw::Value> decoded = decodeFrame(frame);
  try {
    if (decoded) {
      rules = readDecodedCandles(binanceFrameRules(), *decoded, mode);
      (void)readDecodedTickers(binanceFrameRules(), *decoded, mode);
    }
  } catch (const MarketFrameError&) {
    raised = true;
  } catch (...) {
    fail("the rules raised something other than MarketFrameError", kw::describeException(std::current_exception()));
  }
  // The other exchanges' rules, which the hub hands only their own frames,
  // raise nothing else either.
  for (const ExchangeFrameRules* others :
       {&okxFrameRules(), &bybitFrameRules(), &bitgetFrameRules(), &htxFrameRules()}) {
    if (!decoded) break;
    try {
      (void)readDecodedCandles(*others, *decoded, mode);
      (void)readDecodedTickers(*others, *decoded, mode);
    } catch (const MarketFrameError&) {
    } catch (...) {
      fail("the rules raised something other than MarketFrameError", kw::describeException(std::current_exception()));
    }
  }
  const std::optional<CandleSocketRecord> hot = readHotBinanceFrame(frame, mode);
  if (!hot) return;
  const QString text = std::holds_alternative<QString>(frame) ? std::get<QString>(frame)
                                                              : QString::fromUtf8(std::get<QByteArray>(frame));
  if (raised) fail("the hot path answered where the rules raised", text);
  if (!(*hot == rules)) fail("the hot path and the rules differ", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const QString mode = (data[0] & 1) ? QStringLiteral("Futures") : QStringLiteral("Spot");
  QByteArray input(reinterpret_cast<const char*>(data + 4), static_cast<qsizetype>(size - 4));
  if (data[0] & 2) {
    // Replace a stretch of a real frame with the input.
    QByteArray frame(kTemplates[data[1] % std::size(kTemplates)]);
    const qsizetype at = data[2] % (frame.size() + 1);
    const qsizetype cut = qMin<qsizetype>(data[3] % 8, frame.size() - at);
    input = frame.replace(at, cut, input);
  }
  check(kw::WebSocketFrame(input), mode);
  check(kw::WebSocketFrame(QString::fromUtf8(input)), mode);
  return 0;
}
