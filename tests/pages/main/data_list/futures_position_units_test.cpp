// The positions list's units memo: each row's units as resolving them
// afresh gives them, asked by row or by place, over rows that differ in any
// one of the fields the catalog is read by, fields that are no texts, and a
// catalog that changes.
#include "pages/main/home/data_list/view/futures_position_units.h"

#include "foundation/service_registry.h"
#include "services/settings/config_service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kw {
namespace {

namespace units = futures_position_units;

Value catalogRow(const char* platform, const char* symbol, const char* mode, const char* base, const char* quote) {
  return Value::object({{QStringLiteral("platform"), QString::fromLatin1(platform)},
                        {QStringLiteral("symbol"), QString::fromLatin1(symbol)},
                        {QStringLiteral("mode"), QString::fromLatin1(mode)},
                        {QStringLiteral("base_asset"), QString::fromLatin1(base)},
                        {QStringLiteral("quote_asset"), QString::fromLatin1(quote)}});
}

std::string show(const units::Units& u) {
  return (u.base + u8" / " + u.quote + u8" / " + (u.quantityStep ? QString::number(*u.quantityStep) : u8"-") +
          (u.inContracts ? u8" / contracts" : u8""))
      .toStdString();
}

TEST(FuturesPositionUnitsTest, TheMemoAnswersAsResolvingAfresh) {
  ServiceRegistry::instance().reset();
  auto* config = &ServiceRegistry::instance().put(std::make_unique<ConfigService>());
  const auto catalog = [&](const char* coinQuote) {
    config->futuresSymbolCatalog().assign({catalogRow("Binance", "BTCUSDT", "USDT", "BTC", "USDT"),
                                           catalogRow("Binance", "BTCUSD", "COIN", "BTC", coinQuote),
                                           catalogRow("Binance", "BTCUSD", "USDC", "BTC", "USDC"),
                                           catalogRow("Bitget", "BTCUSDT", "USDT-FUTURES", "BTC", "USDT"),
                                           catalogRow("Bitget", "BTCUSDT", "COIN-FUTURES", "XBT", "USD"),
                                           catalogRow("OKX", "BTC-USDT-SWAP", "USDT", "BTC", "USDT")});
  };
  catalog("USD");
  const auto row = [](Value platform, Value symbol, Value mode, Value productType) {
    Value out = Value::object({{QStringLiteral("platform"), platform}, {QStringLiteral("symbol"), symbol}});
    if (!mode.isNull()) out.insert(QStringLiteral("mode"), mode);
    if (!productType.isNull()) out.insert(QStringLiteral("productType"), productType);
    return out;
  };
  const std::vector<Value> rows = {
      row("Binance", "BTCUSDT", "USDT", {}),
      row("Binance", "BTCUSD", "COIN", {}),
      row("Binance", "BTCUSD", "USDC", {}),
      row("Bitget", "BTCUSDT", {}, "USDT-FUTURES"),
      row("Bitget", "BTCUSDT", {}, "COIN-FUTURES"),
      row("Bitget", "BTCUSDT", "COIN-FUTURES", "USDT-FUTURES"),
      row("Bitget", "BTCUSDT", "", "COIN-FUTURES"),
      row("Binance", "BTCUSD", "USDT", {}),
      row("OKX", "BTC-USDT-SWAP", "USDT", {}),
      row(" okx ", "btc-usdt-swap", "usdt", {}),
      row("Binance", Value(42), "USDT", {}),
      row("Binance", "ETHUSDC", Value(7), Value(true)),
      row({}, "XRPUSDT", {}, {}),
  };
  units::UnitsMemo memo;
  std::vector<std::string> seen;
  // Each row twice over, and all of them again under a changed catalog;
  // by place, the rows in their order, in it again, reversed (each place
  // meeting another row) and in it once more.
  const size_t n = rows.size();
  for (const char* coinQuote : {"USD", "USD", "BTC"}) {
    catalog(coinQuote);
    for (size_t i = 0; i < n; ++i) {
      const units::Units fresh = units::resolve(rows[i]);
      for (int ask = 0; ask < 2; ++ask) {
        const units::Units& kept = memo.of(rows[i]);
        EXPECT_EQ(show(kept), show(fresh)) << coinQuote << " #" << i << " ask " << ask;
      }
      if (std::string(coinQuote) == "USD") seen.push_back(show(fresh));
    }
    for (const bool reversed : {false, false, true, false}) {
      for (size_t place = 0; place < n; ++place) {
        const Value& r = rows[reversed ? n - 1 - place : place];
        EXPECT_EQ(show(memo.ofPlaced(place, r)), show(units::resolve(r)))
            << coinQuote << " place " << place << (reversed ? " reversed" : "");
      }
    }
  }
  // The rows above read different units where only one field differs.
  EXPECT_NE(seen[1], seen[2]);  // the mode
  EXPECT_NE(seen[3], seen[4]);  // the product type
  EXPECT_NE(seen[0], seen[7]);  // the platform
  ServiceRegistry::instance().reset();
}

}  // namespace
}  // namespace kw
