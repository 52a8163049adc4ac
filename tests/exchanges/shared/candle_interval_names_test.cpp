// Every candle interval the terminal offers, on every venue, market and
// road (the REST candle request and the candle socket's channel), against
// the name the venue's published API documentation gives it; and the
// socket name read back to the interval by the push rules. An interval a
// venue documents no name for asks nothing and subscribes nothing.

#include "exchanges/binance/binance_service.h"
#include "exchanges/bitget/bitget_service.h"
#include "exchanges/bybit/bybit_service.h"
#include "exchanges/bybit/market/bybit_market_frames.h"
#include "exchanges/htx/htx_service.h"
#include "exchanges/htx/market/htx_market_frames.h"
#include "exchanges/okx/okx_service.h"
#include "exchanges/shared/arg_channel_candles.h"
#include "services/market_data/market_frame_rules.h"
#include "support/binance/binance_imitation.h"
#include "support/bitget/bitget_imitation.h"
#include "support/bybit/bybit_imitation.h"
#include "support/htx/htx_imitation.h"
#include "support/imitation_rest_test.h"
#include "support/okx/okx_imitation.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace kw {
namespace {

using namespace market_frames;

// The intervals the terminal offers (the exchange table's "interval" list).
constexpr std::array<const char*, 15> kIntervals = {"1m", "3m", "5m", "15m", "30m", "1h", "2h", "4h",
                                                    "6h", "8h", "12h", "1d", "3d", "1w", "1M"};

// A venue's documented name of each interval above, in its order; nullptr
// where the venue documents none.
using Names = std::array<const char*, 15>;

enum class Road { Rest, Socket };

// What a road shows for an interval it has no name for.
constexpr const char* kNone = "(none)";

struct Row {
  const char* market;  // "Spot" or "Futures"
  Road road;
  Names names;
};

// The symbol and margin mode the candles of one market are asked for.
struct Market {
  const char* symbol;
  const char* mode;
};

// Binance: spot /api/v3/klines and futures /fapi/v1/klines "interval", the
// streams "<symbol>@kline_<interval>".
constexpr Names kBinance = {"1m", "3m", "5m", "15m", "30m", "1h", "2h", "4h", "6h", "8h",
                            "12h", "1d", "3d", "1w", "1M"};
// OKX: /api/v5/market/history-candles "bar", the channels "candle<bar>".
constexpr Names kOkx = {"1m", "3m", "5m", "15m", "30m", "1H", "2H", "4H", "6H", nullptr,
                        "12H", "1D", "3D", "1W", "1M"};
// Bybit: /v5/market/kline "interval", the topics "kline.<interval>.<symbol>".
constexpr Names kBybit = {"1", "3", "5", "15", "30", "60", "120", "240", "360", nullptr,
                          "720", "D", nullptr, "W", "M"};
// Bitget: /api/v2/spot/market/candles "granularity".
constexpr Names kBitgetSpotRest = {"1min", nullptr, "5min", "15min", "30min", "1h", nullptr, "4h", "6h", nullptr,
                                   "12h", "1day", "3day", "1week", "1M"};
// Bitget: /api/v2/mix/market/candles "granularity", and the v2 public
// socket's channels "candle<name>" of both markets.
constexpr Names kBitget = {"1m", nullptr, "5m", "15m", "30m", "1H", nullptr, "4H", "6H", nullptr,
                           "12H", "1D", "3D", "1W", "1M"};
// HTX: spot /market/history/kline and swap .../market/history/kline
// "period", the topics "market.<symbol>.kline.<period>".
constexpr Names kHtx = {"1min", nullptr, "5min", "15min", "30min", "60min", nullptr, "4hour", nullptr, nullptr,
                        nullptr, "1day", nullptr, "1week", "1mon"};

// The same names on both markets and both roads.
std::vector<Row> onEveryRoad(const Names& names) {
  return {{"Spot", Road::Rest, names}, {"Futures", Road::Rest, names},
          {"Spot", Road::Socket, names}, {"Futures", Road::Socket, names}};
}

// BTC/USDT as the venues that take "BTCUSDT" on both markets ask for it.
struct BtcUsdt {
  static Market market(bool futures) { return futures ? Market{"BTCUSDT", "USDT"} : Market{"BTCUSDT", ""}; }
};

// The channels "candle<name>" of OKX and Bitget, read back by one rule.
struct CandleChannels {
  static QString channel(const QString& name, bool) { return QStringLiteral("candle") + name; }
  static QString readBack(const QString& name) { return normalizeBitgetWsInterval(QStringLiteral("candle") + name); }
};

// Each venue: its imitation and service, the REST parameter that carries
// the name, the documented socket channel of a name, the push rule that
// reads a channel's name back, its markets and its rows.
struct BinanceVenue : BtcUsdt {
  using Imitation = test::BinanceImitation;
  using Service = BinanceService;
  static constexpr const char* kParam = "interval";
  static QString channel(const QString& name, bool) { return QStringLiteral("btcusdt@kline_") + name; }
  static QString readBack(const QString& name) { return knownInterval(name); }
  static std::vector<Row> rows() { return onEveryRoad(kBinance); }
};

struct OkxVenue : BtcUsdt, CandleChannels {
  using Imitation = test::OkxImitation;
  using Service = OkxService;
  static constexpr const char* kParam = "bar";
  static std::vector<Row> rows() { return onEveryRoad(kOkx); }
};

struct BybitVenue : BtcUsdt {
  using Imitation = test::BybitImitation;
  using Service = ByBitService;
  static constexpr const char* kParam = "interval";
  static QString channel(const QString& name, bool) { return QStringLiteral("kline.") + name + QStringLiteral(".BTCUSDT"); }
  static QString readBack(const QString& name) { return normalizeBybitWsInterval(name); }
  static std::vector<Row> rows() { return onEveryRoad(kBybit); }
};

struct BitgetVenue : BtcUsdt, CandleChannels {
  using Imitation = test::BitgetImitation;
  using Service = BitGetService;
  static constexpr const char* kParam = "granularity";
  static std::vector<Row> rows() {
    return {{"Spot", Road::Rest, kBitgetSpotRest}, {"Futures", Road::Rest, kBitget},
            {"Spot", Road::Socket, kBitget}, {"Futures", Road::Socket, kBitget}};
  }
};

struct HtxVenue {
  using Imitation = test::HtxImitation;
  using Service = HtxService;
  static constexpr const char* kParam = "period";
  static QString channel(const QString& name, bool futures) {
    return (futures ? QStringLiteral("market.BTC-USDT.kline.") : QStringLiteral("market.btcusdt.kline.")) + name;
  }
  static QString readBack(const QString& name) { return normalizeHtxWsInterval(name); }
  static Market market(bool futures) { return futures ? Market{"BTC-USDT", "USDT"} : Market{"btcusdt", ""}; }
  static std::vector<Row> rows() { return onEveryRoad(kHtx); }
};

// The channel or topic a subscribe frame names: the first of "params" (a
// text or a map's "channel"), of "args" (the same) or "sub"; "" for none.
QString subscribedName(const Value& frame) {
  if (!frame.isMap()) return {};
  for (const char* listKey : {"params", "args"}) {
    const Value list = frame.value(QString::fromLatin1(listKey));
    if (!list.isList() || list.size() == 0) continue;
    const Value first = list.asList().front();
    return first.isMap() ? first.value(QStringLiteral("channel")).toString() : first.toString();
  }
  return frame.value(QStringLiteral("sub")).toString();
}

template <class Venue>
class CandleIntervalNamesTest : public test::ImitationRestTest<typename Venue::Imitation> {
 protected:
  // The name the candle request of `market` carries for the interval;
  // kNone when no request with the parameter went out.
  std::string restName(typename Venue::Service& service, bool futures, const QString& interval) {
    test::LoopbackHttpServer& server = this->imitation.http();
    const qsizetype before = server.requests().size();
    const Market market = Venue::market(futures);
    this->run(service.fetchKline(QString::fromLatin1(market.symbol), interval, 10, QString::fromLatin1(market.mode),
                                 futures ? QStringLiteral("Futures") : QStringLiteral("Spot"), std::nullopt,
                                 std::nullopt));
    const QString param = QString::fromLatin1(Venue::kParam);
    for (qsizetype i = server.requests().size() - 1; i >= before; --i) {
      const test::RecordedRequest& request = server.requests().at(i);
      if (request.query.hasQueryItem(param)) return request.query.queryItemValue(param).toStdString();
    }
    return kNone;
  }
  // The channel the candle subscription of `market` names; kNone when the
  // service builds no frame.
  std::string socketName(typename Venue::Service& service, bool futures, const QString& interval) {
    this->config->marketMode().set(futures ? QStringLiteral("Futures") : QStringLiteral("Spot"));
    const Value frame =
        service.buildKlineSubscribe(interval, QStringLiteral("1"), QString::fromLatin1(Venue::market(futures).symbol));
    if (frame.isNull()) return kNone;
    return subscribedName(frame).toStdString();
  }
};

using Venues = ::testing::Types<BinanceVenue, OkxVenue, BybitVenue, BitgetVenue, HtxVenue>;
TYPED_TEST_SUITE(CandleIntervalNamesTest, Venues);

TYPED_TEST(CandleIntervalNamesTest, EveryIntervalGoesByTheVenuesDocumentedName) {
  typename TypeParam::Service service;
  for (const Row& row : TypeParam::rows()) {
    const bool futures = QLatin1String(row.market) == QLatin1String("Futures");
    for (size_t i = 0; i < kIntervals.size(); ++i) {
      const QString interval = QString::fromLatin1(kIntervals[i]);
      const char* documented = row.names[i];
      SCOPED_TRACE(std::string(row.market) + (row.road == Road::Rest ? " REST " : " socket ") + kIntervals[i]);
      if (row.road == Road::Rest) {
        EXPECT_EQ(this->restName(service, futures, interval), documented ? documented : kNone);
        continue;
      }
      const std::string produced = this->socketName(service, futures, interval);
      if (!documented) {
        EXPECT_EQ(produced, kNone);
        continue;
      }
      const QString name = QString::fromLatin1(documented);
      EXPECT_EQ(produced, TypeParam::channel(name, futures).toStdString());
      EXPECT_EQ(TypeParam::readBack(name).toStdString(), kIntervals[i]);
    }
  }
}

}  // namespace
}  // namespace kw
