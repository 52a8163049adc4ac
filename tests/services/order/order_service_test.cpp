/*
 * Tests OrderService through its public calls: submitting by account key, preparing and checking
 * quantities, finding adapters, repricing positions, suppressing cancelled trade lines and naming
 * the strategy mount on events. In the main fixture a submit starts from the account row in
 * AppConstants, passes the checks and ends at a FakeAdapter that records it, so an empty record
 * shows that a refusal came earlier. The account list and the service registry are shared by the
 * whole program, so the tests that fill them clear them at the end.
 */
#include "services/order/order_service.h"
#include "services/platform/trade_platform_router.h"

#include "common/values/app_constants.h"
#include "exchanges/binance/binance_service.h"
#include "exchanges/bitget/bitget_service.h"
#include "exchanges/bybit/bybit_service.h"
#include "exchanges/htx/htx_service.h"
#include "exchanges/okx/okx_service.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"
#include "services/platform/scoped_registrations.h"
#include "services/platform/unavailable_order_adapter.h"
#include "services/settings/config_service.h"
#include "support/await_sync.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace kw {
namespace {

using test::awaitSync;

// Long, distinctive texts, because the fixture's destructor searches the captured diagnostics for
// them and a short value could turn up there by chance.
const QString kKey = QStringLiteral("test-api-key-3f9a");
const QString kSecret = QStringLiteral("test-api-secret-77c1");

// Records what reaches it and answers as told.
class FakeAdapter : public OrderPlatformAdapter {
 public:
  // Without an answer function a submit succeeds with order id 42 and request id "req-1". The
  // platform name is kept exactly as given, spaces and case included, which the lookup test relies
  // on.
  FakeAdapter(QString platform, std::function<OrderResult(const OrderRequest&)> answer = {})
      : platform_(std::move(platform)), answer_(std::move(answer)) {}
  QString platform() const override { return platform_; }
  // The request is recorded before the answer runs, so a submit whose answer throws is still seen
  // to have reached the adapter. The error leaves through the coroutine and surfaces where the
  // service awaits it.
  QCoro::Task<OrderResult> submitOrder(OrderAccount account, OrderRequest request) override {
    accounts.push_back(account);
    requests.push_back(request);
    if (answer_) co_return answer_(request);
    co_return OrderResult::ok(platform_, Value::object({{QStringLiteral("orderId"), 42}}), QStringLiteral("req-1"));
  }
  QCoro::Task<Value> cancelOrderByContext(OrderAccount, Value, TradePlatformService&) override { co_return Value(); }
  // The text carries the raw platform name and the market, so a caller can tell which adapter was
  // warmed up.
  QCoro::Task<std::optional<QString>> warmupConnection(OrderAccount, OrderMarketType market) override {
    co_return QStringLiteral("order_ws_") + platform_ + u'_' + name(market);
  }

  // Filled together with requests, one entry per submit. Some tests clear requests alone, after
  // which the two can no longer be paired by index.
  std::vector<OrderAccount> accounts;
  std::vector<OrderRequest> requests;

 private:
  QString platform_;
  std::function<OrderResult(const OrderRequest&)> answer_;
};

// The platform is lowercase on purpose: the account is called " Binance ", so a submit through the
// account has to correct the spelling. No price is set, which is why a quote amount built here
// needs one added before it can be converted.
OrderRequest order(OrderMarketType market, OrderTypeKind type, double quantity,
                   OrderQuantityUnit unit = OrderQuantityUnit::base) {
  return OrderRequest{.platform = QStringLiteral("binance"), .symbol = QStringLiteral("BTCUSDT"), .marketType = market,
                      .type = type, .quantity = quantity, .quantityUnit = unit};
}

class OrderServiceTest : public ::testing::Test {
 protected:
  // The row's id 1 gives the account key "id:1", and its platform carries spaces that must be
  // trimmed before an adapter can be matched.
  OrderServiceTest() {
    AppConstants::apiAccount().assign({Value::object({{QStringLiteral("id"), 1},
                                                      {QStringLiteral("platform"), QStringLiteral(" Binance ")},
                                                      {QStringLiteral("name"), QStringLiteral("main")},
                                                      {QStringLiteral("apiKey"), kKey},
                                                      {QStringLiteral("apiSecret"), kSecret}})});
    // As start-up registers them: which exchanges read the lists again after a submit.
    registrations.installRulesOf({BinanceService::platformRegistration(), ByBitService::platformRegistration(),
                                  OkxService::platformRegistration(), BitGetService::platformRegistration(),
                                  HtxService::platformRegistration()});
    service.onInit();
    // This has to follow onInit, which registers adapters of its own for the known exchanges. The
    // latest registration for a platform and market wins, so in the other order the fakes would be
    // replaced.
    service.registerAdapter(futures, OrderMarketType::futures);
    service.registerAdapter(spot, OrderMarketType::spot);
  }
  ~OrderServiceTest() override {
    service.onClose();  // as the registry ends it: the refreshes after the orders end too
    AppConstants::apiAccount().clear();
    // No line of the road may carry a credential.
    EXPECT_FALSE(diagnostics.joined().contains(kKey));
    EXPECT_FALSE(diagnostics.joined().contains(kSecret));
  }
  // Runs the coroutine to its end and returns its result, so the tests can read as plain calls.
  OrderResult submit(const OrderRequest& request, const QString& key = QStringLiteral("id:1")) {
    return awaitSync(service.submitOrderByAccountKey(key, request));
  }

  // Members are built in this order and destroyed in reverse, so the manual time, the locale, the
  // capture and the registrations are in place before the service exists and outlast it.
  ScopedManualTime time;
  test::ScopedLocale locale{kLocaleEnUs};
  CapturedDiagnostics diagnostics;
  test::ScopedRegistrations registrations;
  OrderService service;
  // Both fakes bear the same name and differ only in the market they are registered for, so the
  // one that holds a request shows which market the order took.
  std::shared_ptr<FakeAdapter> futures = std::make_shared<FakeAdapter>(QStringLiteral("Binance"));
  std::shared_ptr<FakeAdapter> spot = std::make_shared<FakeAdapter>(QStringLiteral("Binance"));
};

TEST_F(OrderServiceTest, TheRoadsFailureCodes) {
  const double inf = std::numeric_limits<double>::infinity();
  // A catalog row carried by the request itself, with a step of 0.001 and a minimum of 0.002. The
  // quantity 0.0015 used with it is under the minimum.
  Value lot = Value::object({{QStringLiteral("symbolMeta"),
                              Value::object({{QStringLiteral("base_asset"), QStringLiteral("BTC")},
                                             {QStringLiteral("extra"),
                                              Value::object({{QStringLiteral("LOT_SIZE"),
                                                              Value::object({{QStringLiteral("stepSize"), 0.001},
                                                                             {QStringLiteral("minQty"), 0.002}})}})}})}});
  OrderRequest nanPrice = order(OrderMarketType::spot, OrderTypeKind::limit, 1);
  nanPrice.price = std::nan("");
  OrderRequest infTrigger = order(OrderMarketType::futures, OrderTypeKind::marketStopLoss, 1);
  infTrigger.triggerPrice = inf;
  OrderRequest tooSmall = order(OrderMarketType::futures, OrderTypeKind::limit, 0.0015).copyWith({.extra = lot});
  OrderRequest kraken = order(OrderMarketType::spot, OrderTypeKind::market, 1).copyWith({.platform = QStringLiteral("Kraken")});

  // A failure raised by the service puts its code into requestId, while message holds the
  // localized text for the user. The "quote market" case fails because 100 in quote units cannot
  // be turned into base without a price.
  const struct {
    const char* name;
    OrderRequest request;
    const char* accountKey;
    const char* code;
    const char* message;
  } cases[] = {
      {"unknown account", order(OrderMarketType::spot, OrderTypeKind::market, 1), "id:404", "account-not-found",
       "Account not found: id:404"},
      {"infinite quantity", order(OrderMarketType::spot, OrderTypeKind::market, inf), "id:1", "order-value-invalid",
       "Price or quantity is invalid"},
      {"NaN price", nanPrice, "id:1", "order-value-invalid", "Price or quantity is invalid"},
      {"infinite trigger", infTrigger, "id:1", "order-value-invalid", "Price or quantity is invalid"},
      {"zero quantity", order(OrderMarketType::spot, OrderTypeKind::market, 0), "id:1", "quantity-normalize-failed",
       "Quantity normalization failed. Check the price and quantity unit settings"},
      {"quote market without a price", order(OrderMarketType::spot, OrderTypeKind::market, 100, OrderQuantityUnit::quote),
       "id:1", "quantity-normalize-failed", "Quantity normalization failed. Check the price and quantity unit settings"},
      {"futures below the minimum", tooSmall, "id:1", "futures-quantity-validation",
       "Quantity is less than the minimum order amount 0.002 BTC"},
  };
  for (const auto& c : cases) {
    const OrderResult result = submit(c.request, QString::fromLatin1(c.accountKey));
    EXPECT_FALSE(result.success) << c.name;
    EXPECT_EQ(result.requestId, QString::fromLatin1(c.code)) << c.name;
    EXPECT_EQ(result.message, QString::fromUtf8(c.message)) << c.name;
  }
  // These refusals all have to happen before anything is sent, on both markets.
  EXPECT_TRUE(futures->requests.empty());
  EXPECT_TRUE(spot->requests.empty());

  // The account's platform names the exchange; an unknown one has no adapter.
  const OrderResult missing = awaitSync(service.submitOrder(OrderAccount{QStringLiteral("Kraken")}, kraken));
  EXPECT_EQ(missing, OrderResult::fail(QStringLiteral("Kraken spot adapter is unavailable"), QStringLiteral("Kraken"),
                                       QStringLiteral("adapter-missing")));
}

TEST_F(OrderServiceTest, AdapterFailuresAndErrorsComeBackAsResults) {
  const Value raw = Value::object({{QStringLiteral("code"), 51000}, {QStringLiteral("msg"), QStringLiteral("Parameter sz error")}});
  // On futures, a complaint about the quantity is put into words the user can act on, while the
  // exchange's code and raw answer stay for diagnosis. Spot passes the same words through. A
  // thrown Error becomes a failed result with a code of the service's own, so the caller never has
  // to catch it.
  const struct {
    const char* name;
    OrderMarketType market;
    std::function<OrderResult(const OrderRequest&)> answer;
    OrderResult expected;
  } cases[] = {
      {"futures quantity words", OrderMarketType::futures,
       [&](const OrderRequest&) { return OrderResult::fail(QStringLiteral("Parameter sz error"), QStringLiteral("Binance"), QStringLiteral("-4003"), raw); },
       OrderResult::fail(QStringLiteral("Quantity precision is invalid, please adjust the order quantity"),
                         QStringLiteral("Binance"), QStringLiteral("-4003"), raw)},
      {"spot keeps the exchange's words", OrderMarketType::spot,
       [&](const OrderRequest&) { return OrderResult::fail(QStringLiteral("Parameter sz error"), QStringLiteral("Binance"), QStringLiteral("-4003"), raw); },
       OrderResult::fail(QStringLiteral("Parameter sz error"), QStringLiteral("Binance"), QStringLiteral("-4003"), raw)},
      {"futures quantity error", OrderMarketType::futures,
       [](const OrderRequest&) -> OrderResult { throw Error(QStringLiteral("quantity precision too high")); },
       OrderResult::fail(QStringLiteral("Quantity precision is invalid, please adjust the order quantity"),
                         QStringLiteral("Binance"), QStringLiteral("futures-quantity-invalid"))},
      {"any other error", OrderMarketType::spot,
       [](const OrderRequest&) -> OrderResult { throw Error(QStringLiteral("socket exploded")); },
       OrderResult::fail(QStringLiteral("socket exploded"), QStringLiteral("Binance"), QStringLiteral("order-exception"))},
  };
  for (const auto& c : cases) {
    // Registering again replaces the previous case's adapter for that market, so each case is
    // answered by its own function.
    service.registerAdapter(std::make_shared<FakeAdapter>(QStringLiteral("Binance"), c.answer), c.market);
    // The results are compared whole, so a changed platform, code or raw answer fails the case
    // just as a changed message does.
    EXPECT_EQ(submit(order(c.market, OrderTypeKind::limit, 1)), c.expected) << c.name;
  }
}

TEST_F(OrderServiceTest, QuoteAmountsBecomeBaseWithTheReferenceOrLimitPrice) {
  // The base amount is the quote amount divided by the chosen price: 100 / 50000 = 0.002 and 100 /
  // 40000 = 0.0025. The reference price comes first, then the limit price for types that have one.
  // A trigger does not stand in for either, and a market order does not use a limit price that
  // happens to be set.
  const struct {
    const char* name;
    OrderTypeKind type;
    std::optional<double> reference, price, trigger;
    std::optional<double> base;  // none: refused before the adapter
  } cases[] = {
      {"market by reference", OrderTypeKind::market, 50000, std::nullopt, std::nullopt, 0.002},
      {"limit by its price", OrderTypeKind::limit, std::nullopt, 40000, std::nullopt, 0.0025},
      {"reference beats the limit price", OrderTypeKind::limit, 50000, 40000, std::nullopt, 0.002},
      {"stop limit by its price", OrderTypeKind::limitStopLoss, std::nullopt, 20000, 21000, 0.005},
      {"market stop never uses its trigger", OrderTypeKind::marketStopLoss, std::nullopt, std::nullopt, 21000, std::nullopt},
      {"market ignores a limit price", OrderTypeKind::market, std::nullopt, 40000, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // One adapter serves the whole loop, so without this the size check below would count the
    // earlier cases too.
    spot->requests.clear();
    OrderRequest request = order(OrderMarketType::spot, c.type, 100, OrderQuantityUnit::quote);
    request.referencePrice = c.reference;
    request.price = c.price;
    request.triggerPrice = c.trigger;
    const OrderResult result = submit(request);
    // With no usable price the order must be refused and not sent with a quote amount that would
    // be read as base.
    if (!c.base) {
      EXPECT_EQ(result.requestId, QStringLiteral("quantity-normalize-failed")) << c.name;
      EXPECT_TRUE(spot->requests.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(spot->requests.size(), 1u) << c.name;
    const OrderRequest& sent = spot->requests[0];
    EXPECT_DOUBLE_EQ(sent.quantity, *c.base) << c.name;
    // The unit has to change together with the number: 0.002 still marked as quote would be a
    // different order. The amount the caller entered travels along in extra.
    EXPECT_EQ(sent.quantityUnit, OrderQuantityUnit::base) << c.name;
    EXPECT_EQ(sent.extra.value(QStringLiteral("normalizedFromQuote")), Value(true)) << c.name;
    EXPECT_EQ(sent.extra.value(QStringLiteral("normalizedOriginalQuantity")), Value(100.0)) << c.name;
    EXPECT_TRUE(std::as_const(request.extra).asMap().empty()) << "the caller's extra stays as it was";
  }
}

// A quote amount without any price is normally refused. A coin-margined ByBit order is the
// exception: its 100 goes to the adapter as it is, still in quote units.
TEST_F(OrderServiceTest, ACoinMarginedBybitQuoteAmountPassesInQuoteUnits) {
  auto bybit = std::make_shared<FakeAdapter>(QStringLiteral("ByBit"));
  service.registerAdapter(bybit, OrderMarketType::futures);
  OrderRequest request = order(OrderMarketType::futures, OrderTypeKind::market, 100, OrderQuantityUnit::quote);
  // This mode is what marks the order as coin-margined; neither the symbol nor the price is
  // changed for it.
  request.mode = QStringLiteral("COIN-FUTURES");
  ASSERT_TRUE(awaitSync(service.submitOrder(OrderAccount{QStringLiteral("ByBit")}, request)).success);
  ASSERT_EQ(bybit->requests.size(), 1u);
  EXPECT_EQ(bybit->requests[0].quantityUnit, OrderQuantityUnit::quote);
  // The flag records that the conversion was left out on purpose, so an adapter can tell this
  // amount from one that was converted.
  EXPECT_EQ(bybit->requests[0].extra.value(QStringLiteral("skipQuoteQuantityNormalization")), Value(true));
}

TEST_F(OrderServiceTest, TheAdapterGetsTheAccountsPlatformAndCredentials) {
  const OrderResult result = submit(order(OrderMarketType::futures, OrderTypeKind::market, 1));
  EXPECT_TRUE(result.success);
  ASSERT_EQ(futures->requests.size(), 1u);
  // The request said "binance" and the account " Binance "; the adapter sees the account's
  // spelling without its spaces.
  EXPECT_EQ(futures->requests[0].platform, QStringLiteral("Binance"));
  // The credentials sit in a wrapper that has to be opened with reveal. The fixture's destructor
  // then checks that neither text reached the diagnostics.
  EXPECT_EQ(futures->accounts[0].apiKey.reveal(), kKey);
  EXPECT_EQ(futures->accounts[0].apiSecret.reveal(), kSecret);
  EXPECT_EQ(futures->accounts[0].accountKey, QStringLiteral("id:1"));
  // A case difference is corrected silently; another exchange is named.
  EXPECT_EQ(diagnostics.count(QStringLiteral("[OrderService][platform-normalized]")), 0);
  // The account decides where an order goes: a request that says OKX is sent to Binance, because
  // the credentials belong to that account.
  submit(order(OrderMarketType::futures, OrderTypeKind::market, 1).copyWith({.platform = QStringLiteral("OKX")}));
  EXPECT_EQ(diagnostics.count(QStringLiteral("[OrderService][platform-normalized] requestPlatform=OKX accountPlatform=Binance")), 1);
  // Both submits above went to Binance futures, so the line saying that no immediate refresh
  // follows appears twice.
  EXPECT_EQ(diagnostics.count(QStringLiteral("[OrderService][submit][skip-immediate-refresh] platform=BINANCE marketType=futures")), 2);
}

TEST_F(OrderServiceTest, ASuccessfulSpotSubmitStartsARefreshOfTheAccountsSpotLists) {
  EXPECT_TRUE(submit(order(OrderMarketType::spot, OrderTypeKind::market, 1)).success);
  // The submit has already returned while the refresh is still waiting in the scheduler, so its
  // result does not depend on how the refresh ends.
  EXPECT_TRUE(service.isRefreshDraining(QStringLiteral("id:1|S")));
  time->runPending();
  // No exchange service is registered here: the refresh says so and ends.
  EXPECT_FALSE(service.isRefreshDraining(QStringLiteral("id:1|S")));
  EXPECT_EQ(diagnostics.count(QStringLiteral("[OrderService] 拉取订单异常: Service not found: exchange service Binance")), 1);
}

// Adapter lookup ignores case and outer spaces in the platform name but is strict about the
// market.
TEST_F(OrderServiceTest, AdaptersAreFoundByPlatformAndExactMarketOnly) {
  OrderService fresh;
  auto onlyFutures = std::make_shared<FakeAdapter>(QStringLiteral(" okx "));
  fresh.registerAdapter(onlyFutures, OrderMarketType::futures);
  auto first = std::make_shared<FakeAdapter>(QStringLiteral("Binance"));
  auto second = std::make_shared<FakeAdapter>(QStringLiteral("binance"));
  fresh.registerAdapter(first, OrderMarketType::spot);
  // The names differ only in case, so this counts as the same platform and market and takes the
  // place of first.
  fresh.registerAdapter(second, OrderMarketType::spot);

  const struct {
    const char* platform;
    OrderMarketType market;
    OrderPlatformAdapter* expected;
  } cases[] = {
      {"OKX", OrderMarketType::futures, onlyFutures.get()},
      {"okx", OrderMarketType::spot, nullptr},  // never a futures adapter for a spot order
      {" BINANCE ", OrderMarketType::spot, second.get()},
      {"Binance", OrderMarketType::futures, nullptr},
      {"HTX", OrderMarketType::spot, nullptr},
      {"", OrderMarketType::spot, nullptr},
  };
  // The pointers are compared, which tells second from first although both answer to the same
  // platform.
  for (const auto& c : cases) {
    EXPECT_EQ(fresh.adapterOf(QString::fromLatin1(c.platform), c.market).get(), c.expected) << c.platform;
  }
  // The spaces in the expected text come from the fake's own name " okx ". The lookup evens out
  // names for matching and leaves the adapter as it is.
  EXPECT_EQ(awaitSync(fresh.warmupOrderWs(OrderAccount{QStringLiteral("OKX")}, OrderMarketType::futures)),
            QStringLiteral("order_ws_ okx _futures"));
  // A platform without an adapter has nothing to warm up, which is reported as no value and not as
  // an error.
  EXPECT_EQ(awaitSync(fresh.warmupOrderWs(OrderAccount{QStringLiteral("HTX")}, OrderMarketType::futures)), std::nullopt);
}

// A futures order without its own catalog row takes the settings' one,
// found under the request's mode candidates.
TEST_F(OrderServiceTest, TheFuturesCheckReadsTheSettingsCatalogUnlessReduceOnlyOrSkipped) {
  auto& registry = ServiceRegistry::instance();
  // Starts from an empty registry, so a service put there by another test cannot supply a
  // different catalog.
  registry.reset();
  ConfigService& config = registry.put(std::make_unique<ConfigService>());
  // Here extra is JSON text with its numbers as strings, while other tests pass it as an object
  // with plain numbers. The check has to read both forms.
  const Value row = Value::object(
      {{QStringLiteral("platform"), QStringLiteral("Binance")}, {QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
       {QStringLiteral("mode"), QStringLiteral("USDT")}, {QStringLiteral("prefix"), QStringLiteral("BTC")},
       {QStringLiteral("extra"), QStringLiteral(R"({"LOT_SIZE":{"stepSize":"0.001","minQty":"0.002"}})")}});
  config.futuresSymbolCatalog().assign({row});

  OrderRequest request = order(OrderMarketType::futures, OrderTypeKind::limit, 0.0015);
  // The row's mode is "USDT". The request's "USDT-M" still finds it, because the quote asset read
  // off BTCUSDT is tried as a candidate too.
  request.mode = QStringLiteral("USDT-M");
  // Spells the platform as the catalog row does, since the direct call that follows has no account
  // to take the name from.
  request = request.copyWith({.platform = QStringLiteral("Binance")});
  const std::optional<Value> meta = service.prepareFuturesOrderRequest(request).extra.value(QStringLiteral("symbolMeta"));
  EXPECT_EQ(meta.value_or(Value()).value(QStringLiteral("symbol")), Value(QStringLiteral("BTCUSDT")));

  const OrderResult refused = submit(request);
  EXPECT_EQ(refused.requestId, QStringLiteral("futures-quantity-validation"));
  EXPECT_EQ(refused.message, QStringLiteral("Quantity is less than the minimum order amount 0.002 BTC"));
  // A refusal by the quantity check brings structured details besides the message, so a caller can
  // tell the kind of violation without reading localized text.
  ASSERT_TRUE(refused.raw.has_value());
  EXPECT_EQ(refused.raw->value(QStringLiteral("validationKind")), Value(QStringLiteral("quantityBelowMinBase")));
  EXPECT_TRUE(futures->requests.empty());

  OrderRequest reduceOnly = request;
  // An order that only reduces may be smaller than the minimum; holding it to 0.002 would leave a
  // small remainder of a position that could not be closed.
  reduceOnly.reduceOnly = true;
  EXPECT_TRUE(submit(reduceOnly).success);
  // The flag in extra turns the check off for this request alone; the quantity is still 0.0015.
  const OrderRequest skipped = request.copyWith(
      {.extra = Value::object({{QStringLiteral("skipFuturesQuantityValidation"), true}})});
  EXPECT_TRUE(submit(skipped).success);
  // The refused order is not among them: the two that arrived are the reduce-only one and the one
  // that skipped the check.
  EXPECT_EQ(futures->requests.size(), 2u);
  // Ends the ConfigService, so config must not be used after this.
  registry.reset();
}

// A catalog row that names no base or quote asset has them read off the
// symbol (USDT, USDC or USD at its end); a named one, or the extra's
// settlement coin for the quote, wins. The base shows in the refusal, the
// quote decides whether Bybit counts the order in contracts of an inverse.
TEST_F(OrderServiceTest, TheFuturesCheckGuessesOnlyTheAssetsTheRowLeavesOut) {
  // Builds a row that has a minimum of 0.002 but names no asset unless the case adds one, which
  // makes the guess visible in the message.
  const auto binanceRow = [](std::initializer_list<std::pair<QString, Value>> fields) {
    Value row = Value::object(fields);
    row.insert(QStringLiteral("extra"),
               Value::object({{QStringLiteral("LOT_SIZE"), Value::object({{QStringLiteral("minQty"), 0.002}})}}));
    return row;
  };
  // "eth-usdt-swap" shows that case, dashes and the swap ending do not disturb the guess. ETHEUR
  // ends in none of the known quotes, so the message ends with a blank where the base would stand.
  // The given prefix " xbt " is trimmed, put in capitals and preferred to the ETH of the symbol.
  const struct {
    const char* symbol;
    Value row;
    const char* message;
  } refusals[] = {
      {"eth-usdt-swap", binanceRow({}), "Quantity is less than the minimum order amount 0.002 ETH"},
      {"ETHUSDC", binanceRow({}), "Quantity is less than the minimum order amount 0.002 ETH"},
      {"BTC-USD", binanceRow({}), "Quantity is less than the minimum order amount 0.002 BTC"},
      {"ETHEUR", binanceRow({}), "Quantity is less than the minimum order amount 0.002 "},
      {"ETHUSDT", binanceRow({{QStringLiteral("prefix"), QStringLiteral(" xbt ")}}),
       "Quantity is less than the minimum order amount 0.002 XBT"},
  };
  for (const auto& c : refusals) {
    OrderRequest request = order(OrderMarketType::futures, OrderTypeKind::limit, 0.0015);
    request = request.copyWith(
        {.symbol = QString::fromLatin1(c.symbol), .extra = Value::object({{QStringLiteral("symbolMeta"), c.row}})});
    // Called directly, the check returns no value for an order it accepts and a failed result for
    // one it refuses.
    const std::optional<OrderResult> refused = service.validateFuturesOrderRequest(request);
    ASSERT_TRUE(refused.has_value()) << c.symbol;
    EXPECT_EQ(refused->message, QString::fromLatin1(c.message)) << c.symbol;
  }

  // 0.0015 BTC at 60000 is 90 one-dollar contracts of an inverse, over its
  // minimum of 50; counted in base it stays under it.
  const auto bybitRow = [](std::initializer_list<std::pair<QString, Value>> fields, Value settleCcy = Value()) {
    Value extra =
        Value::object({{QStringLiteral("lotSizeFilter"), Value::object({{QStringLiteral("minOrderQty"), 50}})}});
    // The key is left out when no coin is given, so those cases test the guess and not the
    // handling of a null.
    if (!settleCcy.isNull()) extra.insert(QStringLiteral("settleCcy"), settleCcy);
    Value row = Value::object(fields);
    row.insert(QStringLiteral("extra"), extra);
    return row;
  };
  // The quote comes from the row's own field first, then from the settlement coin, and last from
  // the symbol. The last case sets the first two against each other: suffix USDT beats settlement
  // coin USD, so the order is counted in base.
  const struct {
    const char* name;
    const char* symbol;
    Value row;
    bool inverse;
  } quotes[] = {
      {"guessed USD", "BTCUSD", bybitRow({}), true},
      {"guessed USDT", "BTCUSDT", bybitRow({}), false},
      {"the row's quote over the guess", "BTCUSD", bybitRow({{QStringLiteral("quote_asset"), QStringLiteral("usdt")}}),
       false},
      {"the settlement coin over the guess", "BTCUSDT", bybitRow({}, QStringLiteral("USD")), true},
      {"the row's quote over the settlement coin", "BTCUSDT",
       bybitRow({{QStringLiteral("suffix"), QStringLiteral("USDT")}}, QStringLiteral("USD")), false},
  };
  for (const auto& c : quotes) {
    const OrderRequest request{.platform = QStringLiteral("Bybit"),
                               .symbol = QString::fromLatin1(c.symbol),
                               .marketType = OrderMarketType::futures,
                               .type = OrderTypeKind::limit,
                               .quantity = 0.0015,
                               .price = 60000.0,
                               .extra = Value::object({{QStringLiteral("symbolMeta"), c.row}})};
    // Counted as an inverse, the order is 90 contracts and passes the minimum of 50. Counted in
    // base it is 0.0015 and is refused, so having a refusal is the opposite of inverse.
    EXPECT_EQ(service.validateFuturesOrderRequest(request).has_value(), !c.inverse) << c.name;
  }
}

// A symbol its exchange lists as not trading takes no new order, on either
// market, and says which state it is in; an order that only reduces goes.
TEST_F(OrderServiceTest, ASymbolNotTradingTakesNoNewOrderButAReducingOne) {
  auto& registry = ServiceRegistry::instance();
  registry.reset();
  ConfigService& config = registry.put(std::make_unique<ConfigService>());
  // The row carries a trading state and no quantity rules, so a refusal in this test can only come
  // from the state. Its mode "USDT" matches the quote of BTCUSDT, which finds the row although the
  // request sets no mode.
  const auto rowIn = [](const char* state) {
    return Value::object({{QStringLiteral("platform"), QStringLiteral("Binance")},
                          {QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
                          {QStringLiteral("mode"), QStringLiteral("USDT")},
                          {QStringLiteral("extra"), Value::object({{QStringLiteral("tradingState"), QString::fromLatin1(state)}})}});
  };
  struct Case {
    const char* state;
    const char* message;  // empty: the order goes
  };
  const Case cases[] = {
      {"halted", "Trading of BTCUSDT is halted on Binance; nothing was sent"},
      {"delisted", "BTCUSDT is no longer listed on Binance; nothing was sent"},
      {"prelaunch", "BTCUSDT is not open for trading on Binance yet; nothing was sent"},
      {"trading", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    // Both catalogs get the same state, because a futures order and a spot order are each checked
    // against their own.
    config.futuresSymbolCatalog().assign({rowIn(c.state)});
    config.spotSymbolCatalog().assign({rowIn(c.state)});
    futures->requests.clear();
    spot->requests.clear();
    for (const OrderMarketType market : {OrderMarketType::futures, OrderMarketType::spot}) {
      const OrderRequest request = order(market, OrderTypeKind::limit, 1).copyWith({.platform = QStringLiteral("Binance")});
      const OrderResult result = submit(request);
      // Tests the first character: an empty message marks the state in which orders go through.
      if (*c.message) {
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.requestId, QStringLiteral("symbol-not-trading"));
        EXPECT_EQ(result.message, QString::fromUtf8(c.message));
      } else {
        EXPECT_TRUE(result.success) << result.message.value_or(QString()).toStdString();
      }
    }
    // Two requests mean one on each market; for the other states neither adapter may have seen
    // anything.
    EXPECT_EQ(futures->requests.size() + spot->requests.size(), *c.message ? 0u : 2u);
  }
  // The loop ended with the state "trading", so the halt has to be set again for the reduce-only
  // order to prove anything.
  config.futuresSymbolCatalog().assign({rowIn("halted")});
  OrderRequest reduceOnly = order(OrderMarketType::futures, OrderTypeKind::limit, 1).copyWith({.platform = QStringLiteral("Binance")});
  reduceOnly.reduceOnly = true;
  EXPECT_TRUE(submit(reduceOnly).success) << "closing a position is the exchange's to refuse";
  registry.reset();
}

TEST(OrderServiceStandInsTest, TenStandInsAnswerAdapterMissingAndOpenNothing) {
  test::ScopedLocale locale{kLocaleEnUs};
  // Without any exchange registered (other tests of this program may have
  // installed theirs), every market has its stand-in.
  const std::vector<TradePlatformRegistration> installed = TradePlatformRouter::registrations();
  for (const TradePlatformRegistration& registration : installed) TradePlatformRouter::uninstall(registration.platform);
  struct Reinstall {
    const std::vector<TradePlatformRegistration>& registrations;
    // Putting the exchanges back in a destructor also covers an early return from the test. It
    // holds a reference to installed, which is declared earlier and so lives longer.
    ~Reinstall() {
      for (const TradePlatformRegistration& registration : registrations) TradePlatformRouter::install(registration);
    }
  } reinstall{installed};
  OrderService service;
  service.onInit();
  EXPECT_EQ(service.adapterNames(),
            (std::vector<QString>{"Binance futures", "Binance spot", "ByBit futures", "ByBit spot", "OKX futures",
                                  "OKX spot", "Bitget futures", "Bitget spot", "HTX futures", "HTX spot"}));
  for (const char* platform : {"Binance", "ByBit", "OKX", "Bitget", "HTX"}) {
    for (const OrderMarketType market : {OrderMarketType::futures, OrderMarketType::spot}) {
      const QString p = QString::fromLatin1(platform);
      OrderRequest request{.platform = p, .symbol = QStringLiteral("BTCUSDT"), .marketType = market, .quantity = 1,
                           .reduceOnly = true};
      const OrderResult result = awaitSync(service.submitOrder(OrderAccount{p}, request));
      const QString text = p + (market == OrderMarketType::futures ? QStringLiteral(" futures adapter is unavailable")
                                                                   : QStringLiteral(" spot adapter is unavailable"));
      EXPECT_EQ(result, OrderResult::fail(text, p, QStringLiteral("adapter-missing"))) << platform;
      EXPECT_EQ(awaitSync(service.warmupOrderWs(OrderAccount{p}, market)), std::nullopt) << platform;
    }
  }
  // The message is looked up when it is asked for, so changing the locale now is enough to get the
  // Chinese text. The English scope is still open beneath this one.
  test::ScopedLocale chinese{kLocaleZhCn};
  EXPECT_EQ(UnavailableOrderAdapter::unavailableMessage(QStringLiteral("OKX"), OrderMarketType::spot),
            QStringLiteral("OKX 现货适配器不可用"));
}

TEST(OrderServicePreparationTest, ModeCandidatesAndPlatformNormalisation) {
  // Candidates run from the most specific to the least: the mode as written, the mode in capitals,
  // the quote asset read off the symbol, and an empty mode last. Repeats are dropped, so "USDT-M"
  // appears once while "usdt-m" also brings its capital form.
  const struct {
    const char* symbol;
    const char* mode;
    std::vector<QString> candidates;
  } cases[] = {
      {"BTCUSDT", "USDT-M", {"USDT-M", "USDT", ""}},
      {"BTCUSD", "usdt-m", {"usdt-m", "USDT-M", "USD", ""}},
      {"BTC-USDC", "", {"USDC", ""}},
  };
  for (const auto& c : cases) {
    OrderRequest request{.symbol = QString::fromLatin1(c.symbol), .marketType = OrderMarketType::futures,
                         .mode = QString::fromLatin1(c.mode)};
    EXPECT_EQ(OrderService::resolveFuturesOrderModeCandidates(request), c.candidates) << c.symbol;
  }
  // Without a mode the product type in extra takes its place and is tried as written and in
  // capitals. USDT is listed once, although both the margin coin and the symbol give it.
  OrderRequest withExtra{.symbol = QStringLiteral("XRPUSDT"),
                         .extra = Value::object({{QStringLiteral("productType"), QStringLiteral("usdt-futures")},
                                                 {QStringLiteral("marginCoin"), QStringLiteral("USDT")}})};
  EXPECT_EQ(OrderService::resolveFuturesOrderModeCandidates(withExtra),
            (std::vector<QString>{"usdt-futures", "USDT-FUTURES", "USDT", ""}));

  // Platform and key lose their outer spaces, and a credential may arrive as a secret value or as
  // plain text. The missing apiSecret becomes an empty secret and not an error.
  const OrderAccount account = OrderService::toOrderAccount(
      QStringLiteral("id:3"), Value::object({{QStringLiteral("platform"), QStringLiteral(" OKX ")},
                                             {QStringLiteral("apiKey"), Value::secret(QStringLiteral(" k "))},
                                             {QStringLiteral("apiPassphrase"), QStringLiteral("p")}}));
  EXPECT_EQ(account, (OrderAccount{QStringLiteral("OKX"), SecretText(QStringLiteral("k")), SecretText(),
                                   SecretText(QStringLiteral("p")), QStringLiteral("id:3")}));
  OrderRequest spot{.platform = QStringLiteral("okx")};
  // The account's spelling replaces the request's even when the two differ only in case.
  EXPECT_EQ(OrderService::normalizeRequestPlatform(account, spot).platform, QStringLiteral("OKX"));
  OrderService service;
  EXPECT_EQ(service.prepareFuturesOrderRequest(spot), spot);
}

TEST(OrderServicePositionPriceTest, ACloseRepricesOnlyItsExchangesRowsOfThatSymbolAndNotifiesOnce) {
  // The name has spaces around it and the balance is text with a unit, so the label and balance
  // checks at the end cover trimming and reading the number.
  AppConstants::apiAccount().assign({Value::object({{QStringLiteral("id"), 1},
                                                    {QStringLiteral("name"), QStringLiteral(" main ")},
                                                    {QStringLiteral("balance"), QStringLiteral("1000 USDT")}})});
  OrderService service;
  const auto position = [](const char* platform, const char* symbol) {
    return Value::object({{QStringLiteral("platform"), QString::fromLatin1(platform)},
                          {QStringLiteral("accountKey"), QStringLiteral("id:1")},
                          {QStringLiteral("symbol"), QString::fromLatin1(symbol)},
                          {QStringLiteral("side"), QStringLiteral("BUY")}, {QStringLiteral("qty"), 2},
                          {QStringLiteral("openAvgPrice"), 100}, {QStringLiteral("maintMargin"), 5}});
  };
  // Just the first and the last row are Binance BTCUSDT. The second and third have the symbol on
  // another exchange, the fourth is Binance but a swap symbol, and the fifth is a different coin.
  service.futuresPositions.assign({position("Binance", "BTCUSDT"), position("OKX", "BTCUSDT"),
                                   position("HTX", "BTCUSDT"), position("Binance", "BTC-USDT-SWAP"),
                                   position("Binance", "ETHUSDT"), position("Binance", "BTCUSDT")});
  int notifications = 0;
  Lifetime lifetime;
  // Counts the list's announcements, not the rows changed: two repriced rows must still be
  // announced together, or each price tick would redraw once per position.
  service.futuresPositions.changes([&](const std::vector<Value>&) { ++notifications; }, lifetime);

  // The symbol is passed in lowercase and must still match the rows.
  service.updatePositionPrice(QStringLiteral("btcusdt"), 110, QStringLiteral("Binance"));
  EXPECT_EQ(notifications, 1);
  const std::vector<bool> repriced{true, false, false, false, false, true};
  for (size_t i = 0; i < repriced.size(); ++i) {
    const Value& row = service.futuresPositions.at(i);
    EXPECT_EQ(row.contains(QStringLiteral("currentPrice")), repriced[i]) << i;
  }
  // 5 / (1000 + 20)
  EXPECT_DOUBLE_EQ(service.futuresPositions.at(0).value(QStringLiteral("marginRatio")).toDouble(), 5.0 / 1020);
  // The last price is also kept by symbol, together with the exchange it came from.
  EXPECT_EQ(service.positionPrice(QStringLiteral("BTCUSDT")), (OrderService::PositionPrice{110, QStringLiteral("Binance")}));

  // No position holds SOLUSDT, and a price of 0 is not accepted, so neither call may announce a
  // change.
  service.updatePositionPrice(QStringLiteral("SOLUSDT"), 5, QStringLiteral("Binance"));
  service.updatePositionPrice(QStringLiteral("BTCUSDT"), 0, QStringLiteral("Binance"));
  EXPECT_EQ(notifications, 1);

  EXPECT_EQ(OrderService::resolveAccountLabel(QStringLiteral("id:1")), QStringLiteral("main"));
  // An unknown account has no name to show, so its key is returned in place of a label.
  EXPECT_EQ(OrderService::resolveAccountLabel(QStringLiteral("id:5")), QStringLiteral("id:5"));
  EXPECT_EQ(OrderService::resolveAccountBalance(QStringLiteral("id:1")), 1000);
  EXPECT_EQ(OrderService::currentAccountOrders(service.futuresPositions, QStringLiteral("id:1")).size(), 6u);
  EXPECT_FALSE(OrderService::hasAccountItems(service.futuresPositions, QStringLiteral("id:2")));
  // Account "id:5" does not exist and so has no balance. The ratio is left out of the row, where a
  // 0 would look like a real figure.
  Value noBalance = position("Binance", "BTCUSDT");
  OrderService::applyEquityMarginRatio(noBalance, QStringLiteral("id:5"));
  EXPECT_FALSE(noBalance.contains(QStringLiteral("marginRatio")));
  AppConstants::apiAccount().clear();
}

TEST(OrderServiceTradeLineTest, ACancelledLinesOverrideIsSuppressedForTwelveSeconds) {
  ScopedManualTime time;
  AppConstants::apiAccount().assign({Value::object({{QStringLiteral("id"), 1}, {QStringLiteral("status"), 1}})});
  OrderService service;
  const std::optional<QString> account = OrderService::resolveCurrentLoginAccountKey();
  ASSERT_TRUE(account.has_value());

  // USDC goes under the same token as USDT, and "coin-m" shares one with "Inverse". A mode outside
  // these groups, such as swap, is only trimmed and put in capitals.
  const struct {
    const char* mode;
    const char* token;
  } tokens[] = {{" usdt-m ", "USDT"}, {"USDC", "USDT"}, {"coin-m", "COIN"}, {"Inverse", "COIN"}, {" swap ", "SWAP"}, {"", ""}};
  for (const auto& t : tokens) {
    EXPECT_EQ(OrderService::normalizeTradeLineModeToken(QString::fromLatin1(t.mode)), QString::fromLatin1(t.token)) << t.mode;
  }
  // The parts are account, market, mode token, symbol, line type and label. Each is evened out
  // first: "btc-usdt-swap" becomes BTCUSDT and "USDT-M" becomes USDT, so different spellings of
  // one line give one key.
  EXPECT_EQ(OrderService::resolveCanceledTradeLineOverrideKey(QStringLiteral("id:1"), QStringLiteral(" TP "),
                                                              JovTradeLineType::takeProfit, QStringLiteral(" futures "),
                                                              QStringLiteral("USDT-M"), QStringLiteral("btc-usdt-swap")),
            QStringLiteral("id:1::FUTURES::USDT::BTCUSDT::takeProfit::TP"));
  // A spot key leaves the mode part blank even when a mode is passed in, so a leftover futures
  // mode cannot split one spot line into two keys.
  EXPECT_EQ(OrderService::resolveCanceledTradeLineOverrideKey(QStringLiteral("id:1"), QStringLiteral("L"),
                                                              JovTradeLineType::limitOrder, QStringLiteral("spot"),
                                                              QStringLiteral("USDT-M"), QStringLiteral("BTCUSDT")),
            QStringLiteral("id:1::SPOT::::BTCUSDT::limitOrder::L"));
  // A label of blanks cannot name a line, so the key is empty.
  EXPECT_EQ(OrderService::resolveCanceledTradeLineOverrideKey(QStringLiteral("id:1"), QStringLiteral("  "),
                                                              JovTradeLineType::entry, QStringLiteral("spot"), {},
                                                              QStringLiteral("BTCUSDT")),
            QString());

  JovTradeLine line;
  line.type = JovTradeLineType::stopLoss;
  line.label = QStringLiteral("SL");
  // Remembered with "FUTURES" and "USDT-M" and asked for below with "futures" and "usdt". The two
  // meet only because both sides build the same evened-out key.
  service.rememberRecentCanceledTradeLine(OrderService::resolveCanceledTradeLineOverrideKey(
      *account, line.label, line.type, QStringLiteral("FUTURES"), QStringLiteral("USDT-M"), QStringLiteral("BTCUSDT")));
  // The limit itself still counts: the line is suppressed at 12 000 ms and free again at 12 001.
  time->advance(12000);
  EXPECT_TRUE(service.shouldSuppressPendingTradeLineOverride(line, QStringLiteral("usdt"), QStringLiteral("BTCUSDT"),
                                                             QStringLiteral("futures")));
  time->advance(1);
  EXPECT_FALSE(service.shouldSuppressPendingTradeLineOverride(line, QStringLiteral("usdt"), QStringLiteral("BTCUSDT"),
                                                              QStringLiteral("futures")));
  // Without a logged-in account there is no account part for the key, and the question is answered
  // with no.
  AppConstants::apiAccount().clear();
  EXPECT_FALSE(service.shouldSuppressPendingTradeLineOverride(line, QStringLiteral("usdt"), QStringLiteral("BTCUSDT"),
                                                              QStringLiteral("futures")));
}

TEST(OrderServicePositionPriceTest, WithoutTheHubTheLastAppliedPriceIsTheCloseAndNothingIsSubscribed) {
  OrderService service;
  EXPECT_EQ(service.lastKlineClose(QStringLiteral("BTCUSDT")), std::nullopt);
  // There is no position row at all here, yet the price is kept and can be read back under the
  // capital spelling.
  service.updatePositionPrice(QStringLiteral("btcusdt"), 64000, QStringLiteral("Binance"));
  EXPECT_EQ(service.lastKlineClose(QStringLiteral("BTCUSDT")), 64000);
  service.ensurePositionKlineSubscribed(QStringLiteral("Binance"), QStringLiteral("BTCUSDT"));  // no hub: no-op
}

// Events name the strategy that placed their order by platform, account and
// id; the entry goes when its order ends.
class OrderServiceAttributionTest : public ::testing::Test {
 protected:
  OrderServiceAttributionTest() {
    service.runtimeEventStream().listen([this](const OrderServiceRuntimeEvent& e) { events.push_back(e); }, lifetime);
    const OrderAccount account{QStringLiteral("Binance"), {}, {}, {}, QStringLiteral("id:1")};
    // The mount id has spaces around it; the events are expected to carry "m1" without them.
    OrderRequest request{.platform = QStringLiteral("Binance"), .clientOrderId = QStringLiteral("c1"),
                         .extra = Value::object({{QStringLiteral("blueprintMountId"), QStringLiteral(" m1 ")}})};
    // The result adds two more ids to the client id "c1": the order id 42 and the request id
    // "req-9". An event that brings any one of the three can then be traced back to the mount.
    const OrderResult result = OrderResult::ok(
        QStringLiteral("Binance"), Value::object({{QStringLiteral("orderId"), 42}}), QStringLiteral("req-9"));
    service.rememberBlueprintOrderAttribution(account, request, &result);
  }
  // Returns the payload that listeners saw, not the one passed in. This works because the listener
  // has run by the time emitRuntimeEvent returns.
  Value emit(OrderServiceRuntimeEventKind kind, const Value& payload, const char* platform = "Binance",
             const char* accountKey = "id:1") {
    service.emitRuntimeEvent(QString::fromLatin1(accountKey), kind, OrderMarketType::futures, payload,
                             QString::fromLatin1(platform));
    return events.back().payload;
  }

  ScopedManualTime time;
  OrderService service;
  Lifetime lifetime;
  std::vector<OrderServiceRuntimeEvent> events;
};

TEST_F(OrderServiceAttributionTest, EventsCarryTheMountOfTheirOwnOrderOnly) {
  // The loop wraps the id five times, which is the deepest the search goes; one more wrap puts it
  // out of reach. The limit bounds the work done on a payload of unknown shape.
  Value nested = Value::object({{QStringLiteral("orderId"), QStringLiteral("42")}});
  for (int i = 0; i < 5; ++i) nested = Value::object({{QStringLiteral("o"), nested}});
  Value tooDeep = Value::object({{QStringLiteral("o"), nested}});

  // Ids are matched by value and as text: the number 42 equals the stored id, and "req-9" is found
  // even under clOrdId. Platform and account have to match as well, since two exchanges or two
  // accounts may use the same order id. A mount already in the payload is not overwritten.
  const struct {
    const char* name;
    Value payload;
    const char* platform;
    const char* accountKey;
    const char* mount;  // "" for none
  } cases[] = {
      {"order id as number", Value::object({{QStringLiteral("orderId"), 42}}), "Binance", "id:1", "m1"},
      {"client id", Value::object({{QStringLiteral("clientOrderId"), QStringLiteral("c1")}}), "BINANCE", "id:1", "m1"},
      {"request id", Value::object({{QStringLiteral("clOrdId"), QStringLiteral("req-9")}}), "Binance", "id:1", "m1"},
      {"five levels down", nested, "Binance", "id:1", "m1"},
      {"six levels down", tooDeep, "Binance", "id:1", ""},
      {"same id, another account", Value::object({{QStringLiteral("orderId"), 42}}), "Binance", "id:2", ""},
      {"same id, another exchange", Value::object({{QStringLiteral("orderId"), 42}}), "OKX", "id:1", ""},
      {"own mount kept", Value::object({{QStringLiteral("orderId"), 42}, {QStringLiteral("mountId"), QStringLiteral("m9")}}),
       "Binance", "id:1", "m9"},
  };
  for (const auto& c : cases) {
    const Value payload = emit(OrderServiceRuntimeEventKind::orderUpdate, c.payload, c.platform, c.accountKey);
    EXPECT_EQ(payload.value(QStringLiteral("mountId")).toString(), QString::fromLatin1(c.mount)) << c.name;
  }
}

TEST_F(OrderServiceAttributionTest, ThePayloadIsACompletedCopy) {
  const Value row = Value::object({{QStringLiteral("orderId"), 42}, {QStringLiteral("platform"), QStringLiteral("Own")},
                                   {QStringLiteral("extra"), QStringLiteral("text")}});
  const Value payload = emit(OrderServiceRuntimeEventKind::orderSnapshot, row);
  // Missing fields are filled in and present ones kept, so the platform stays "Own" although the
  // event was emitted for Binance. The mount is written both at the top and inside extra, whose
  // text has to give way to an object.
  EXPECT_EQ(payload, Value::object({{QStringLiteral("orderId"), 42},
                                    {QStringLiteral("platform"), QStringLiteral("Own")},
                                    {QStringLiteral("extra"), Value::object({{QStringLiteral("mountId"), QStringLiteral("m1")}})},
                                    {QStringLiteral("accountKey"), QStringLiteral("id:1")},
                                    {QStringLiteral("marketType"), QStringLiteral("futures")},
                                    {QStringLiteral("mountId"), QStringLiteral("m1")}}));
  // The row may also be held by a list, so completing the payload must not change it.
  EXPECT_EQ(row.value(QStringLiteral("extra")), Value(QStringLiteral("text")));
  EXPECT_EQ(events.back().eventTimeMs, time->nowMs());
  EXPECT_EQ(events.back().kind, OrderServiceRuntimeEventKind::orderSnapshot);
}

TEST_F(OrderServiceAttributionTest, AnEndedOrderIsForgottenAfterItsLastEvent) {
  // A removal ends the order whatever its status says, here still "NEW". For updates and snapshots
  // the status decides, in either case of letters.
  const struct {
    OrderServiceRuntimeEventKind kind;
    const char* status;
  } endings[] = {{OrderServiceRuntimeEventKind::orderRemoved, "NEW"},
                 {OrderServiceRuntimeEventKind::orderUpdate, "filled"},
                 {OrderServiceRuntimeEventKind::orderSnapshot, "CANCELED"}};
  for (const auto& ending : endings) {
    const OrderAccount account{QStringLiteral("Binance"), {}, {}, {}, QStringLiteral("id:1")};
    // Noted again for each ending, because the previous round has just made the service forget it.
    // This also shows that an attribution can be noted without a result, under the client id
    // alone.
    service.rememberBlueprintOrderAttribution(
        account, OrderRequest{.platform = QStringLiteral("Binance"), .clientOrderId = QStringLiteral("c1"),
                              .extra = Value::object({{QStringLiteral("mountId"), QStringLiteral("m1")}})});
    // The closing event must still name its strategy, so the entry may be dropped only after the
    // payload has been completed.
    const Value last = emit(ending.kind, Value::object({{QStringLiteral("clientOrderId"), QStringLiteral("c1")},
                                                        {QStringLiteral("status"), QString::fromLatin1(ending.status)}}));
    EXPECT_EQ(last.value(QStringLiteral("mountId")).toString(), QStringLiteral("m1")) << ending.status;
    // A trade arriving after the end finds no entry any more and goes out without a mount.
    const Value later = emit(OrderServiceRuntimeEventKind::tradeUpdate,
                             Value::object({{QStringLiteral("clientOrderId"), QStringLiteral("c1")}}));
    EXPECT_TRUE(later.value(QStringLiteral("mountId")).isNull()) << ending.status;
  }
  // A request without a mount notes nothing.
  const size_t before = service.attributionCount();
  service.rememberBlueprintOrderAttribution(OrderAccount{}, OrderRequest{.clientOrderId = QStringLiteral("x")});
  EXPECT_EQ(service.attributionCount(), before);
}

}  // namespace
}  // namespace kw
