// An exchange's registration alone plugs its market-frame reader into the
// hub: the frames of that exchange's sockets reach its reader, and no other.
#include "services/market_data/web_socket_stream_service.h"

#include "services/market_data/market_hub_test_support.h"
#include "services/platform/market_frame_reader.h"
#include "services/platform/trade_platform_router.h"
#include "common/utils/trade_platform.h"

#include <gtest/gtest.h>

#include <memory>

namespace kw {
namespace {

using test::candleAt;
using test::MarketHubTest;

// Notes every frame it is handed under its exchange's name; each candle
// frame reads as one candle of FAKEUSDT.
class RecordingReader final : public MarketFrameReader {
 public:
  RecordingReader(QStringList& seen, QString exchange) : seen_(seen), exchange_(std::move(exchange)) {}

  market_frames::CandleSocketRecord readCandleSocketFrame(const WebSocketFrame& frame, const QString&) override {
    seen_ << exchange_ + QStringLiteral(" candle ") + std::get<QString>(frame);
    return market_frames::KlineUpdate{{QStringLiteral("FAKEUSDT"), QStringLiteral("15m"), candleAt(0, 7)}, false};
  }
  std::vector<SymbolTickerPayload> readTickerSocketFrame(const WebSocketFrame& frame, const QString&) override {
    seen_ << exchange_ + QStringLiteral(" ticker ") + std::get<QString>(frame);
    return {};
  }

 private:
  QStringList& seen_;
  QString exchange_;
};

class MarketFrameReaderRegistrationTest : public MarketHubTest {
 protected:
  void SetUp() override {
    MarketHubTest::SetUp();
    for (const char* name : {"Binance", "ByBit", "Bitget", "OKX", "HTX"}) {
      const QString exchange = QString::fromLatin1(name);
      frameReaders.install(exchange, [this, exchange] { return std::make_unique<RecordingReader>(seen, exchange); });
    }
    hub->klinePayloadStream().listen([this](const KlinePayload& p) { published.push_back(p); }, listener);
  }
  QStringList seen;
  std::vector<KlinePayload> published;
  Lifetime listener;
  // Outlives the hub, which the fixture's tear-down removes.
  std::unique_ptr<test::FakeExchange> fake;
};

TEST_F(MarketFrameReaderRegistrationTest, EachSocketsFramesReachTheReaderOfItsOwnExchangeOnly) {
  select("Bitget", "Futures");
  ASSERT_TRUE(test::launch(hub->initInBackground())->done);
  pushCandleFrame("Bitget", QStringLiteral("first"));
  ASSERT_TRUE(exchange("Bitget").futuresTicker());
  exchange("Bitget").futuresTicker()->add(QStringLiteral("second"));
  advance(60);
  EXPECT_EQ(seen, (QStringList{"Bitget candle first", "Bitget ticker second"}));
  EXPECT_EQ(published, (std::vector<KlinePayload>{{"FAKEUSDT", "15m", candleAt(0, 7), "Bitget"}}));

  // Another data source: its sockets' frames go to its own reader.
  select("OKX", "Futures");
  pushCandleFrame("OKX", QStringLiteral("third"));
  EXPECT_EQ(seen.last(), QStringLiteral("OKX candle third"));
  EXPECT_EQ(seen.filter(QStringLiteral("Binance")), QStringList{}) << seen.join(u'\n').toStdString();
}

TEST_F(MarketFrameReaderRegistrationTest, AnExchangeWhoseRegistrationInstallsNoReaderGivesNothing) {
  frameReaders.install(QStringLiteral("Bitget"), {});
  select("Bitget", "Futures");
  pushCandleFrame("Bitget", QStringLiteral("unread"));
  advance(60);
  EXPECT_EQ(seen, QStringList{});
  EXPECT_EQ(published, std::vector<KlinePayload>{});
  EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

// An exchange start-up knows nothing of, plugged in by its registration
// alone (its service and its reader): as the data source its frames reach
// its own reader and become its candles, and the hub closes its sockets with
// the others'.
TEST_F(MarketFrameReaderRegistrationTest, AFakeExchangeRegisteredAloneIsReadThroughItsOwnReader) {
  const QString fakex = QStringLiteral("Fakex");
  fake = std::make_unique<test::FakeExchange>(fakex);
  TradePlatformRegistration registration;
  registration.platform = fakex;
  registration.service = [this]() -> TradePlatformService* { return fake.get(); };
  registration.marketFrameReader = [this, fakex] { return std::make_unique<RecordingReader>(seen, fakex); };
  TradePlatformRouter::install(std::move(registration));
  ASSERT_TRUE(TradePlatform::isSupportedDataSource(fakex));

  select(fakex, "Futures");
  ASSERT_TRUE(test::launch(hub->initInBackground())->done);
  pushCandleFrame(*fake, QStringLiteral("first"));
  ASSERT_TRUE(fake->futuresTicker());
  fake->futuresTicker()->add(QStringLiteral("second"));
  advance(60);
  EXPECT_EQ(seen, (QStringList{"Fakex candle first", "Fakex ticker second"}));
  EXPECT_EQ(published, (std::vector<KlinePayload>{{"FAKEUSDT", "15m", candleAt(0, 7), "Fakex"}}));

  select("OKX", "Futures");
  pushCandleFrame("OKX", QStringLiteral("third"));
  EXPECT_EQ(seen.last(), QStringLiteral("OKX candle third"));
  EXPECT_GE(fake->callCount(QStringLiteral("closeFuturesKlineWs")), 1) << fake->calls.join(u' ').toStdString();
  EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

}  // namespace
}  // namespace kw
