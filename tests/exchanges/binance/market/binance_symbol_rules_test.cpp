#include "exchanges/binance/market/binance_futures_symbol_rules.h"
#include "exchanges/binance/market/binance_spot_symbol_rules.h"

#include "foundation/json_writer.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace kw {
namespace {

using namespace binance;

constexpr double kInf = std::numeric_limits<double>::infinity();

Value text(const char* value) { return Value(QString::fromLatin1(value)); }

// A catalog that answers one row per symbol and counts the questions.
struct Catalog {
  std::map<QString, Value> rows;
  int asked = 0;
  auto lookup() {
    return [this](const QString& symbol) -> std::optional<Value> {
      ++asked;
      const auto found = rows.find(symbol);
      if (found == rows.end()) return std::nullopt;
      return found->second;
    };
  }
};

OrderRequest request(OrderMarketType market, OrderTypeKind type, bool reduceOnly = false, bool closeAll = false) {
  OrderRequest r;
  r.marketType = market;
  r.type = type;
  r.reduceOnly = reduceOnly;
  if (closeAll) r.extra = Value::object({{QStringLiteral("closeAll"), text(" TRUE ")}});
  return r;
}

TEST(BinanceSymbolRules, FuturesMetaFromEachSource) {
  struct Case {
    const char* name;
    Value row;
    BinanceSymbolMeta meta;
  };
  const Case cases[] = {
      {"lot only gives both steps",
       Value::object({{QStringLiteral("extra"),
                       Value::object({{QStringLiteral("LOT_SIZE"),
                                       Value::object({{QStringLiteral("stepSize"), text("0.001")}})}})}}),
       {0.001, 0.001, std::nullopt}},
      {"JSON text extra, market step and tick",
       Value::object({{QStringLiteral("extra"),
                       text(R"({"LOT_SIZE":{"stepSize":"0.01"},"MARKET_LOT_SIZE":{"qtyStep":0.1},)"
                            R"("PRICE_FILTER":{"tickSize":"0.10"}})")}}),
       {0.01, 0.1, 0.1}},
      {"flat keys of extra",
       Value::object({{QStringLiteral("extra"), Value::object({{QStringLiteral("marketStepSize"), text("5")},
                                                                {QStringLiteral("tickSz"), Value(0.5)}})}}),
       {5.0, 5.0, 0.5}},
      {"price_place gives the tick",
       Value::object({{QStringLiteral("price_place"), Value(qint64(2))}}), {std::nullopt, std::nullopt, 0.01}},
      {"negative price_place gives none",
       Value::object({{QStringLiteral("price_place"), Value(qint64(-1))}}), {}},
      {"a first source that is not a number ends the search",
       Value::object({{QStringLiteral("extra"),
                       Value::object({{QStringLiteral("LOT_SIZE"), Value::object({{QStringLiteral("stepSize"),
                                                                                    text("abc")}})},
                                      {QStringLiteral("lotStepSize"), text("0.1")},
                                      {QStringLiteral("PRICE_FILTER"),
                                       Value::object({{QStringLiteral("tickSize"), text("0")}})}})}}),
       {}},
      {"infinite and negative steps are absent",
       Value::object({{QStringLiteral("extra"), Value::object({{QStringLiteral("lotStepSize"), text("Infinity")},
                                                                {QStringLiteral("tickSize"), Value(-0.1)}})}}),
       {}},
      {"extra neither map nor map text", Value::object({{QStringLiteral("extra"), text("[1]")}}), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Catalog catalog;
    catalog.rows[QStringLiteral("BTCUSDT")] = c.row;
    BinanceFuturesSymbolRules rules(catalog.lookup());
    EXPECT_EQ(rules.getSymbolMeta(QStringLiteral("BTCUSDT")), c.meta);
  }
}

TEST(BinanceSymbolRules, MetaIsCachedByTrimmedUpperSymbolAndMissingRowsAreAskedAgain) {
  Catalog catalog;
  catalog.rows[QStringLiteral("BTCUSDT")] = Value::object({{QStringLiteral("price_place"), Value(qint64(1))}});
  BinanceFuturesSymbolRules futures(catalog.lookup());
  ASSERT_TRUE(futures.getSymbolMeta(QStringLiteral("BTCUSDT")));
  catalog.rows[QStringLiteral("BTCUSDT")] = Value::object({{QStringLiteral("price_place"), Value(qint64(3))}});
  EXPECT_EQ(futures.getSymbolMeta(QStringLiteral("  btcusdt "))->tickSize, 0.1);
  EXPECT_FALSE(futures.getSymbolMeta(QStringLiteral("ETHUSDT")));
  EXPECT_FALSE(futures.getSymbolMeta(QStringLiteral("ETHUSDT")));
  EXPECT_EQ(catalog.asked, 3);

  // The request's own row comes before the catalog.
  const Value extra = Value::object(
      {{QStringLiteral("symbolMeta"), Value::object({{QStringLiteral("price_place"), Value(qint64(4))}})}});
  EXPECT_EQ(futures.getSymbolMeta(QStringLiteral("SOLUSDT"), extra)->tickSize, 0.0001);
  EXPECT_EQ(catalog.asked, 3);
  EXPECT_FALSE(BinanceFuturesSymbolRules::resolveSymbolMetaRowFromRequestExtra(
      Value::object({{QStringLiteral("symbolMeta"), text("{}")}})));

  BinanceSpotSymbolRules spot(catalog.lookup());
  ASSERT_TRUE(spot.getSymbolMeta(QStringLiteral("BTCUSDT")));
  catalog.rows.clear();
  EXPECT_TRUE(spot.getSymbolMeta(QStringLiteral(" BtcUsdt")));
  EXPECT_EQ(catalog.asked, 4);
}

TEST(BinanceSymbolRules, FuturesQuantitiesAndPrices) {
  const BinanceSymbolMeta meta{0.01, 0.001, 0.01};
  struct Case {
    const char* name;
    std::optional<BinanceSymbolMeta> meta;
    OrderRequest request;
    double quantity;
    std::optional<QString> text;
  };
  const Case cases[] = {
      {"market uses the market step", meta, request(OrderMarketType::futures, OrderTypeKind::market), 0.0123456,
       QStringLiteral("0.012")},
      {"close-all rounds up", meta, request(OrderMarketType::futures, OrderTypeKind::market, true, true), 0.0123456,
       QStringLiteral("0.013")},
      {"close-all needs reduce-only", meta, request(OrderMarketType::futures, OrderTypeKind::market, false, true),
       0.0123456, QStringLiteral("0.012")},
      {"limit uses the quantity step", meta, request(OrderMarketType::futures, OrderTypeKind::limit), 0.0123456,
       QStringLiteral("0.01")},
      {"below one step is 0", BinanceSymbolMeta{0.001, 0.001, {}},
       request(OrderMarketType::futures, OrderTypeKind::limit), 0.0009, QStringLiteral("0")},
      {"no metadata cuts to 4 decimals", std::nullopt, request(OrderMarketType::futures, OrderTypeKind::limit),
       1.234567, QStringLiteral("1.2345")},
      {"infinite is refused", meta, request(OrderMarketType::futures, OrderTypeKind::limit), kInf, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto number = BinanceFuturesSymbolRules::quantizeQuantity(c.meta, c.request, c.quantity);
    EXPECT_EQ(number ? std::optional<QString>(number->text) : std::nullopt, c.text);
  }

  struct Price {
    std::optional<BinanceSymbolMeta> meta;
    std::optional<double> price;
    std::optional<QString> text;
  };
  for (const Price& c : {Price{meta, 2.675, QStringLiteral("2.67")},
                         Price{BinanceSymbolMeta{{}, {}, 0.1}, 0.30000000000000004, QStringLiteral("0.3")},
                         Price{BinanceSymbolMeta{{}, {}, 0.1}, 65432.1, QStringLiteral("65432.1")},
                         Price{std::nullopt, 1.234567, QStringLiteral("1.2345")},
                         Price{meta, std::nullopt, QStringLiteral("0")}, Price{meta, -kInf, std::nullopt}}) {
    const auto number = BinanceFuturesSymbolRules::quantizePrice(c.meta, c.price);
    EXPECT_EQ(number ? std::optional<QString>(number->text) : std::nullopt, c.text) << c.price.value_or(0.0);
  }
}

TEST(BinanceSymbolRules, SpotMetaBoundsNotionalAndQuotePrecision) {
  struct Case {
    const char* name;
    Value row;
    std::optional<double> minQty, maxQty, minNotional;
    int quotePrecision;
  };
  const auto extra = [](Value filters) { return Value::object({{QStringLiteral("extra"), filters}}); };
  const Case cases[] = {
      {"exchange filters",
       extra(Value::object(
           {{QStringLiteral("LOT_SIZE"), Value::object({{QStringLiteral("minQty"), text("0.00001")},
                                                         {QStringLiteral("maxQty"), text("9000")}})},
            {QStringLiteral("NOTIONAL"), Value::object({{QStringLiteral("minNotional"), text("5.00")}})},
            {QStringLiteral("MIN_NOTIONAL"), Value::object({{QStringLiteral("minNotional"), text("10")}})},
            {QStringLiteral("quoteAssetPrecision"), Value(qint64(6))}})),
       0.00001, 9000.0, 5.0, 6},
      {"older filter and row fields",
       Value::object({{QStringLiteral("extra"),
                       Value::object({{QStringLiteral("MIN_NOTIONAL"),
                                       Value::object({{QStringLiteral("notional"), text("1")}})}})},
                      {QStringLiteral("min_qty"), Value(0.5)},
                      {QStringLiteral("max_qty"), text("100")}}),
       0.5, 100.0, 1.0, 8},
      {"min_trade is the last notional source", Value::object({{QStringLiteral("min_trade"), text("7")}}),
       std::nullopt, std::nullopt, 7.0, 8},
      {"a precision of 15 is passed over",
       extra(Value::object({{QStringLiteral("quoteOrderQtyPrecision"), Value(qint64(15))},
                            {QStringLiteral("quotePrecision"), text("4")}})),
       std::nullopt, std::nullopt, std::nullopt, 4},
      {"price_place comes first", Value::object({{QStringLiteral("price_place"), Value(2.9)}}), std::nullopt,
       std::nullopt, std::nullopt, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Catalog catalog;
    catalog.rows[QStringLiteral("BTCUSDT")] = c.row;
    BinanceSpotSymbolRules rules(catalog.lookup());
    const auto meta = rules.getSymbolMeta(QStringLiteral("BTCUSDT"));
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->minQty, c.minQty);
    EXPECT_EQ(meta->maxQty, c.maxQty);
    EXPECT_EQ(meta->minNotional, c.minNotional);
    EXPECT_EQ(meta->quotePrecision, c.quotePrecision);
  }
}

TEST(BinanceSymbolRules, SpotRoundsDownAndNeverEnlargesToTheMinimum) {
  BinanceSpotSymbolMeta meta;
  meta.quantityStep = 0.001;
  meta.marketStep = 0.01;
  meta.tickSize = 0.01;
  meta.minNotional = 10.0;
  meta.quotePrecision = 2;
  const std::optional<BinanceSpotSymbolMeta> known = meta;

  const auto market = request(OrderMarketType::spot, OrderTypeKind::market, true, true);
  EXPECT_EQ(BinanceSpotSymbolRules::quantizeQuantity(known, market, 1.23456)->text, QStringLiteral("1.23"));
  EXPECT_EQ(BinanceSpotSymbolRules::quantizeQuantity(known, request(OrderMarketType::spot, OrderTypeKind::limit),
                                                     1.2349)->text,
            QStringLiteral("1.234"));
  EXPECT_EQ(BinanceSpotSymbolRules::quantizePrice(known, 2.675)->text, QStringLiteral("2.67"));

  struct Quote {
    std::optional<BinanceSpotSymbolMeta> meta;
    double amount;
    std::optional<QString> text;
  };
  for (const Quote& c : {Quote{known, 25.129, QStringLiteral("25.12")}, Quote{known, 0.29, QStringLiteral("0.29")},
                         Quote{std::nullopt, 0.123456789, QStringLiteral("0.12345678")},
                         Quote{known, -1.0, QStringLiteral("-1")}, Quote{known, kInf, std::nullopt}}) {
    const auto number = BinanceSpotSymbolRules::quantizeQuoteOrderQty(c.meta, c.amount);
    EXPECT_EQ(number ? std::optional<QString>(number->text) : std::nullopt, c.text) << c.amount;
  }

  struct Notional {
    std::optional<BinanceSpotSymbolMeta> meta;
    double quantity, price;
    std::optional<double> unmet;
  };
  for (const Notional& c : {Notional{known, 0.1, 100.0, std::nullopt}, Notional{known, 0.099, 100.0, 10.0},
                            Notional{known, 1.0, 9.99, 10.0}, Notional{std::nullopt, 0.001, 1.0, std::nullopt}}) {
    EXPECT_EQ(BinanceSpotSymbolRules::unmetMinNotional(c.meta, c.quantity, c.price), c.unmet)
        << c.quantity << " x " << c.price;
  }
}

}  // namespace
}  // namespace kw
