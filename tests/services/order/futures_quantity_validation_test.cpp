/*
 * Checks the futures quantity validator with one market record per case, then the texts built from
 * its results. The rules differ by exchange and come from the platform registrations, which have
 * to be installed before the first check. A check gives either an empty result, meaning the
 * quantity passes, or an error kind with the numbers its message needs. The last two tests cover
 * rejection texts sent back for an order and the wording shown for each kind.
 */
#include "services/order/futures_quantity_validation.h"

#include "exchanges/binance/binance_service.h"
#include "exchanges/bitget/bitget_service.h"
#include "exchanges/bybit/bybit_service.h"
#include "exchanges/htx/htx_service.h"
#include "exchanges/okx/okx_service.h"
#include "services/platform/scoped_registrations.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using Kind = FuturesQuantityValidationErrorKind;

// Without a minimum the object has no minQty key at all, so just the step is given.
Value lot(double step, std::optional<double> min = std::nullopt) {
  Value m = Value::object({{QStringLiteral("stepSize"), step}});
  if (min) m.insert(QStringLiteral("minQty"), *min);
  return m;
}

// The extra part may be an object or JSON text, while fields in "more", such as symbol or
// min_trade, sit beside it at the top level.
Value record(Value extra, std::initializer_list<std::pair<QString, Value>> more = {}) {
  Value r = Value::object(more);
  r.insert(QStringLiteral("extra"), std::move(extra));
  return r;
}

struct Case {
  const char* name;
  FuturesQuantityCheck check;
  FuturesQuantityValidationResult expected;
};

// Sets the kind alone; a case whose result carries numbers must fill them in, because the whole
// result is compared.
FuturesQuantityValidationResult fail(Kind kind) { return FuturesQuantityValidationResult{kind}; }

TEST(FuturesQuantityValidationTest, StepsMinimumsAndContractsByExchange) {
  // Each exchange checks by the rule its registration installs.
  test::ScopedRegistrations registrations;
  registrations.installQuantityRulesOf(
      {BinanceService::platformRegistration(), BitGetService::platformRegistration(), OkxService::platformRegistration(),
       HtxService::platformRegistration(), ByBitService::platformRegistration()});
  FuturesQuantityValidationResult belowMin = fail(Kind::quantityBelowMinBase);
  belowMin.minBaseQuantity = 0.002;
  // 0.0005 BTC divided by a contract size of 0.001 gives 0.5 contracts.
  FuturesQuantityValidationResult halfContract = fail(Kind::lessThanOneContractApprox);
  halfContract.approxContracts = 0.5;
  // One contract of minimum size times a contract value of 0.01 gives 0.01 BTC. The asset is
  // expected in capitals although the case passes "btc".
  FuturesQuantityValidationResult okxMin = fail(Kind::okxMinContract);
  okxMin.minContracts = 1;
  okxMin.minContractsBase = 0.01;
  okxMin.asset = QStringLiteral("BTC");
  FuturesQuantityValidationResult bybitMin = fail(Kind::quantityBelowMinBase);
  bybitMin.minBaseQuantity = 10;

  const Value binanceLot = record(Value::object({{QStringLiteral("LOT_SIZE"), lot(0.001, 0.001)}}));
  // Market order types use the market lot: 0.0015 is below its step of 0.01 and fails, while a
  // limit order cuts it to 0.001 by the plain lot and passes.
  const Value binanceBoth = record(Value::object(
      {{QStringLiteral("LOT_SIZE"), lot(0.001, 0.001)}, {QStringLiteral("MARKET_LOT_SIZE"), lot(0.01, 0.002)}}));
  const Value htx = record(Value::object({{QStringLiteral("contract_size"), 0.001}}));
  const Value okx = record(Value::object({{QStringLiteral("ctVal"), 0.01}, {QStringLiteral("lotSz"), 1},
                                          {QStringLiteral("minSz"), 1}}));
  // An inverse symbol counts in quote-sized contracts: 0.0001 BTC at 50000 is 5, which is below
  // the minimum of 10.
  const Value bybitInverse =
      record(Value::object({{QStringLiteral("lotSizeFilter"),
                             Value::object({{QStringLiteral("qtyStep"), 1}, {QStringLiteral("minOrderQty"), 10}})}}),
             {{QStringLiteral("symbol"), QStringLiteral("BTCUSD")}});
  // The same filter under a linear symbol is read in base units, so 0.0001 is below one step of 1
  // and fails on precision before the minimum matters.
  const Value bybitLinear =
      record(bybitInverse.value(QStringLiteral("extra")), {{QStringLiteral("symbol"), QStringLiteral("BTCUSDT")}});
  // The extra text cannot be parsed, and each platform reacts in its own way: HTX reports a
  // missing contract size, Bitget passes, and a platform with no rule installed here still applies
  // min_trade, so 4 is below 5.
  const Value brokenExtra = record(QStringLiteral("{not json"), {{QStringLiteral("min_trade"), 5}});
  // As text the limits still apply: 0.0015 is cut to 0.001, below the minimum of 0.002, while 100
  // USDT at 50000 gives exactly 0.002 and passes.
  const Value asText = record(QStringLiteral(R"({"LOT_SIZE":{"stepSize":0.001,"minQty":0.002}})"));

  using enum OrderTypeKind;
  using enum OrderQuantityUnit;
  // The last two numbers of a check are quantity and price. A quantity of 0 passes because nothing
  // has been entered, but a quote amount of 100 with price 0 cannot be converted and fails.
  const Case cases[] = {
      {"nothing entered yet", {limit, "BINANCE", "BTC", base, "USDT", binanceLot, 0, 0}, {}},
      {"quote without a price", {limit, "BINANCE", "BTC", quote, "USDT", binanceLot, 100, 0}, fail(Kind::quantityPrecisionInvalid)},
      {"no record", {limit, "BINANCE", "BTC", base, "USDT", Value(), 0.0001, 0}, {}},
      {"cut to the step passes", {limit, "BINANCE", "BTC", base, "USDT", binanceLot, 0.0015, 0}, {}},
      {"below one step", {limit, "binance", "BTC", base, "USDT", binanceLot, 0.0005, 0}, fail(Kind::quantityPrecisionInvalid)},
      {"market lot first", {market, "BINANCE", "BTC", base, "USDT", binanceBoth, 0.0015, 0}, fail(Kind::quantityPrecisionInvalid)},
      {"market minimum", {marketStopLoss, "BINANCE", "BTC", base, "USDT", binanceBoth, 0.01, 0}, {}},
      {"limit ignores the market lot", {limit, "BINANCE", "BTC", base, "USDT", binanceBoth, 0.0015, 0}, {}},
      {"extra as JSON text", {limit, "BINANCE", "BTC", base, "USDT", asText, 0.0015, 0}, belowMin},
      {"quote converted by price", {limit, "BINANCE", "BTC", quote, "USDT", asText, 100, 50000}, {}},
      {"htx half a contract", {limit, "HTX", "BTC", base, "USDT", htx, 0.0005, 0}, halfContract},
      {"htx one and a half", {limit, "HTX", "BTC", base, "USDT", htx, 0.0015, 0}, {}},
      {"htx broken extra", {limit, "HTX", "BTC", base, "USDT", brokenExtra, 1, 0}, fail(Kind::contractSizeUnavailable)},
      {"okx below one contract", {limit, "OKX", "btc", base, "USDT", okx, 0.005, 0}, okxMin},
      {"okx one contract", {limit, "OKX", "BTC", base, "USDT", okx, 0.01, 0}, {}},
      {"bybit inverse in contracts", {limit, "BYBIT", "BTC", base, "USD", bybitInverse, 0.0001, 50000}, bybitMin},
      {"bybit linear in base", {limit, "BYBIT", "BTC", base, "USDT", bybitLinear, 0.0001, 50000}, fail(Kind::quantityPrecisionInvalid)},
      {"other platform holds min_trade", {limit, "KRAKEN", "BTC", base, "USD", brokenExtra, 4, 0},
       [] { auto r = fail(Kind::quantityBelowMinBase); r.minBaseQuantity = 5; return r; }()},
      {"bitget broken extra passes", {limit, "BITGET", "BTC", base, "USDT", brokenExtra, 4, 0}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(validateFuturesOrderQuantity(c.check), c.expected) << c.name;
}

TEST(FuturesQuantityValidationTest, PlainFloatingPointCutsThreeTenthsToTwoSteps) {
  // In doubles 0.3 / 0.1 is slightly below 3, so rounding down leaves two steps, 0.2, which is
  // under the minimum of 0.3. A tolerance added to the step cut would change this result.
  const Value r = record(Value::object({{QStringLiteral("LOT_SIZE"), lot(0.1, 0.3)}}));
  const auto result = validateFuturesOrderQuantity({OrderTypeKind::limit, "BINANCE", "BTC", OrderQuantityUnit::base,
                                                    "USDT", r, 0.3, 0});
  EXPECT_EQ(result.errorKind, Kind::quantityBelowMinBase);
}

TEST(FuturesQuantityValidationTest, RejectionTextsThatReadAsABadQuantity) {
  const struct {
    const char* text;
    bool quantity;
  } cases[] = {{"Quantity Precision is over the maximum defined", true},
               {"Parameter sz error", true},
               {"Order qty will be truncated to zero.", true},
               {"Margin is insufficient.", false},
               {"   ", false}};
  for (const auto& c : cases) EXPECT_EQ(looksLikeFuturesQuantityInvalidMessage(c.text), c.quantity) << c.text;
}

TEST(FuturesQuantityValidationTest, MessagesAndNumbersOfEachKind) {
  // The expected texts are English, so the locale must stay set until the last message is built.
  test::ScopedLocale locale{kLocaleEnUs};
  // A value too small to show becomes "0", whereas a missing or infinite one becomes "--", so the
  // two can be told apart.
  const struct {
    std::optional<double> value;
    const char* text;
  } numbers[] = {{1.5, "1.5"}, {100, "100"}, {0, "0"}, {0.000000001, "0"}, {std::nullopt, "--"},
                 {std::numeric_limits<double>::infinity(), "--"}};
  for (const auto& n : numbers) EXPECT_EQ(formatOrderValue(n.value), QString::fromLatin1(n.text)) << n.text;

  FuturesQuantityValidationResult belowMin = fail(Kind::quantityBelowMinBase);
  belowMin.minBaseQuantity = 0.002;
  FuturesQuantityValidationResult okxMin = fail(Kind::okxMinContract);
  okxMin.minContracts = 1;
  okxMin.minContractsBase = 0.01;
  // A default result has no kind of its own to describe and falls back to the general text.
  const struct {
    FuturesQuantityValidationResult result;
    const char* text;
  } messages[] = {
      {belowMin, "Quantity is less than the minimum order amount 0.002 BTC"},
      {okxMin, "Quantity is too small, OKX minimum order is 1 contracts (about 0.01 BTC)"},
      {fail(Kind::contractSizeUnavailable), "Failed to fetch contract face value, unable to calculate contract volume"},
      {{}, "Order quantity is invalid"},
  };
  for (const auto& m : messages) {
    // okxMin sets no asset here, so the BTC in its text comes from the first argument.
    EXPECT_EQ(futuresQuantityValidationMessage(QStringLiteral("BTC"), m.result), QString::fromUtf8(m.text)) << m.text;
  }
}

}  // namespace
}  // namespace kw
