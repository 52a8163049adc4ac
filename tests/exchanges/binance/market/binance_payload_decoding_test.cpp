#include "exchanges/binance/market/binance_payload_decoding.h"

#include "foundation/json_writer.h"
#include "support/gzip.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace kw {
namespace {

using namespace binance;

TEST(BinancePayloadDecoding, ParseDoubleReadsNumbersAndDecimalTexts) {
  const struct {
    Value in;
    std::optional<double> out;
  } cases[] = {
      {Value(), std::nullopt},
      {Value(qint64(3)), 3.0},
      {Value(0.25), 0.25},
      {Value(QStringLiteral("37000.10")), 37000.1},
      {Value(QStringLiteral("1e-8")), 1e-8},
      {Value(QStringLiteral(" +2.5 ")), 2.5},
      {Value(QStringLiteral("-Infinity")), -std::numeric_limits<double>::infinity()},
      {Value(QStringLiteral("inf")), std::nullopt},
      {Value(QStringLiteral("0x10")), std::nullopt},
      {Value(QStringLiteral("12,5")), std::nullopt},
      {Value(QStringLiteral("")), std::nullopt},
      {Value(true), std::nullopt},
      {Value::map(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseDouble(c.in), c.out) << json::writeText(c.in).toStdString();
}

TEST(BinancePayloadDecoding, SocketMessagesDecodeOrComeBackAsTheyWere) {
  const QByteArray packed = test::gzip(R"({"e":"kline"})");
  const struct {
    const char* name;
    WebSocketFrame raw;
    WsPayload decoded;
    std::optional<Value> event;
  } cases[] = {
      {"text object", QString(R"({"e":"kline","s":"BTCUSDT"})"), Value::object({{"e", "kline"}, {"s", "BTCUSDT"}}),
       Value::object({{"e", "kline"}, {"s", "BTCUSDT"}})},
      {"text list", QString(R"([1,"2"])"), Value(ValueList{1, "2"}), std::nullopt},
      {"text not json", QString("pong"), Value("pong"), std::nullopt},
      {"bytes object", QByteArray(R"({"e":"aggTrade"})"), Value::object({{"e", "aggTrade"}}),
       Value::object({{"e", "aggTrade"}})},
      {"bytes not utf-8", QByteArray("{\"e\":\"\xff\"}"), QByteArray("{\"e\":\"\xff\"}"), std::nullopt},
      {"bytes not json", QByteArray("ping"), QByteArray("ping"), std::nullopt},
      // Binance sends no gzip: such bytes are not inflated here.
      {"gzip bytes", packed, packed, std::nullopt},
      {"wrapped user event", QString(R"({"subscriptionId":0,"event":{"e":"outboundAccountPosition"}})"),
       Value::object({{"subscriptionId", 0}, {"event", Value::object({{"e", "outboundAccountPosition"}})}}),
       Value::object({{"e", "outboundAccountPosition"}})},
      {"event that is no object", QString(R"({"event":"x","e":"y"})"), Value::object({{"event", "x"}, {"e", "y"}}),
       Value::object({{"event", "x"}, {"e", "y"}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeWsPayload(c.raw), c.decoded);
    EXPECT_EQ(binanceUserEventPayload(c.raw), c.event);
  }
}

}  // namespace
}  // namespace kw
