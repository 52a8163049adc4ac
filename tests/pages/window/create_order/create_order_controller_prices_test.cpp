// The order window's window arguments, trade prices, reference prices, the
// spot limit-price auto-fill and number reading and formatting.
#include "create_order_fixture.h"

#include <cmath>
#include <limits>

namespace kw::test {
namespace {

using Controller = CreateOrderController;

class CreateOrderPricesTest : public CreateOrderFixture {
 protected:
  // Trades reach the limit field once a frame.
  void nextFrame() { time->advance(CreateOrderController::kSpotPriceFillFrameMs); }
};

TEST(CreateOrderTextTest, NumbersAreReadLenientlyAndFormattedWithoutTrailingZeros) {
  const struct {
    const char* text;
    std::optional<double> number;
  } reads[] = {{"1,234.5 USDT", 1234.5}, {"abc", std::nullopt}, {"", std::nullopt}, {"-0.25", -0.25},
               {"+3", 3},                {".5", 0.5},          {"x12y3", 12},        {"1,000,000", 1'000'000}};
  for (const auto& c : reads) EXPECT_EQ(Controller::parseNumeric(QString::fromUtf8(c.text)), c.number) << c.text;

  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    std::optional<double> value;
    int precision;
    const char* empty;
    const char* text;
  } formats[] = {{12.5, 6, "--", "12.5"},     {100, 6, "--", "100"},        {0, 6, "--", "0"},
                 {0.000000004, 6, "--", "0"}, {1.23456789, 6, "--", "1.234568"}, {2.5, 8, "", "2.5"},
                 {std::nullopt, 6, "--", "--"}, {nan, 8, "", ""},            {100, 0, "--", "100"},
                 {-0.0000001, 6, "--", "0"},  {25000, 8, "", "25000"}};
  for (const auto& c : formats) {
    EXPECT_EQ(Controller::formatValue(c.value, c.precision, QString::fromLatin1(c.empty)), QString::fromLatin1(c.text))
        << c.text;
  }
  EXPECT_EQ(Controller::formatValueWithUnit(0.04, QStringLiteral(" BTC ")), QStringLiteral("0.04 BTC"));
  EXPECT_EQ(Controller::formatValueWithUnit(std::nullopt, QStringLiteral("USDT")), QStringLiteral("--"));
  EXPECT_EQ(Controller::formatValueWithUnit(3, QStringLiteral(" ")), QStringLiteral("3"));
  // Shown figures are grouped as everywhere; a size at the lot step's decimals.
  EXPECT_EQ(Controller::formatValueWithUnit(10000, QStringLiteral("USDT")), QStringLiteral("10,000 USDT"));
  EXPECT_EQ(Controller::formatValueWithUnit(0.5, QStringLiteral("BTC"), 3), QStringLiteral("0.500 BTC"));
  EXPECT_EQ(Controller::formatValueWithUnit(-0.0000001, QStringLiteral("BTC")), QStringLiteral("0 BTC"));
  // Balances: the base asset at the lot step, a dollar asset in cents, another as it comes.
  const SymbolPrecision lot{.price = 2, .size = 5};
  EXPECT_EQ(Controller::formatBalanceWithUnit(10000, QStringLiteral("usdt"), QStringLiteral("BTC"), lot),
            QStringLiteral("10,000.00 USDT"));
  EXPECT_EQ(Controller::formatBalanceWithUnit(0.0186641, QStringLiteral("BTC"), QStringLiteral("BTC"), lot),
            QStringLiteral("0.01866 BTC"));
  EXPECT_EQ(Controller::formatBalanceWithUnit(0.0186641, QStringLiteral("ETH"), QStringLiteral("BTC"), lot),
            QStringLiteral("0.018664 ETH"));
  EXPECT_EQ(Controller::formatBalanceWithUnit(std::nullopt, QStringLiteral("USDT"), QStringLiteral("BTC"), lot),
            QStringLiteral("--"));
}

TEST_F(CreateOrderPricesTest, TheWindowArgumentsAreStoredAndTheQuoteBecomesTheUnit) {
  CreateOrderController& c = makeController(QStringLiteral("Futures"), QStringLiteral("BTCUSDT"), QStringLiteral("BTC"),
                                            QStringLiteral("USDT"), 100.0, QStringLiteral("USDT"));
  EXPECT_EQ(c.symbol().current(), QStringLiteral("BTCUSDT"));
  EXPECT_EQ(c.type().current(), QStringLiteral("Futures"));
  EXPECT_EQ(c.mode().current(), QStringLiteral("USDT"));
  EXPECT_EQ(c.quantityUnit().current(), QStringLiteral("USDT"));
  EXPECT_EQ(c.currentPrice().current(), 100);
  EXPECT_EQ(c.latestBuyPrice().current(), 100);
  EXPECT_EQ(c.latestSellPrice().current(), 100);
  EXPECT_EQ(c.managedWindowId(), QStringLiteral("w1"));

  CreateOrderController& none = spot(std::nullopt);
  EXPECT_EQ(none.currentPrice().current(), 0);
  EXPECT_EQ(none.latestBuyPrice().current(), std::nullopt);
  EXPECT_EQ(none.resolveEffectivePrice(), 0);
}

TEST_F(CreateOrderPricesTest, TradesOfTheSymbolAndModeSetTheLatestPriceOfTheirSide) {
  CreateOrderController& c = futures(std::nullopt, QStringLiteral("USDT"));
  const struct {
    const char* symbol;
    std::optional<QString> mode;
    double price;
    bool sold;
    std::optional<double> buy, sell;
  } trades[] = {
      {"ETHUSDT", std::nullopt, 5, false, std::nullopt, std::nullopt},         // another symbol
      {"btcusdt", std::nullopt, 101, false, 101, std::nullopt},                // any case, no contract kind
      {"BTCUSDT", QStringLiteral("COIN"), 90, true, 101, std::nullopt},        // another contract kind
      {"BTCUSDT", QStringLiteral("USDT"), 99, true, 101, 99},                  // the buyer was the maker
      {"BTCUSDT", QStringLiteral(""), 102, false, 102, 99},                    // an empty kind is none
      {"BTCUSDT", std::nullopt, std::numeric_limits<double>::quiet_NaN(), false, 102, 99},
  };
  for (const auto& t : trades) {
    feedTrade(QString::fromLatin1(t.symbol), t.price, t.sold, t.mode);
    EXPECT_EQ(c.latestBuyPrice().current(), t.buy) << t.symbol << " " << t.price;
    EXPECT_EQ(c.latestSellPrice().current(), t.sell) << t.symbol << " " << t.price;
  }
  c.onClose();
  feedTrade(QStringLiteral("BTCUSDT"), 500, false);
  EXPECT_EQ(c.latestBuyPrice().current(), 102) << "a closed window follows no more trades";
}

TEST_F(CreateOrderPricesTest, TheReferencePriceIsTheLatestTradeOfTheOrdersSide) {
  const struct {
    std::optional<double> opening, buy, sell;
    std::optional<int> side;
    double expected;
  } cases[] = {
      {100, 101, 99, 0, 101},                            // a buy: the latest buy trade
      {100, 101, 99, 1, 99},                             // a sell: the latest sell trade
      {100, std::nullopt, 98, 0, 98},                    // none of its side: the other side
      {100, std::nullopt, std::nullopt, 1, 100},         // no trade: the opening price
      {std::nullopt, std::nullopt, std::nullopt, 0, 0},  // nothing known
      {100, 0.0, 97, 0, 97},                             // a zero price counts as none
  };
  for (const auto& k : cases) {
    CreateOrderController& c = futures(k.opening);
    c.latestBuyPrice().set(k.buy);
    c.latestSellPrice().set(k.sell);
    EXPECT_EQ(c.resolveEffectivePrice(k.side), k.expected);
  }
  // The opening price seeds both sides, yet a fresh trade of the other side
  // outranks a side that has seen no trade since.
  CreateOrderController& seeded = futures(100.0);
  feedTrade(QStringLiteral("BTCUSDT"), 99, true);
  EXPECT_EQ(seeded.resolveEffectivePrice(0), 99);
  EXPECT_EQ(seeded.latestBuyPrice().current(), 100) << "the tag still shows the opening price";
  // Without a side: the spot form's side, the futures button last used.
  CreateOrderController& s = spot(100.0);
  s.latestBuyPrice().set(101.0);
  s.latestSellPrice().set(99.0);
  s.side().set(1);
  EXPECT_EQ(s.resolveEffectivePrice(), 99);
  CreateOrderController& f = futures(100.0);
  f.latestBuyPrice().set(101.0);
  f.latestSellPrice().set(99.0);
  EXPECT_EQ(f.resolveEffectivePrice(), 101);
  f.rememberFuturesSubmitDirection(1);
  EXPECT_EQ(f.resolveEffectivePrice(), 99);
}

TEST_F(CreateOrderPricesTest, TheLimitPriceFollowsTradesUntilTheUserTypes) {
  login(QStringLiteral("Binance"));
  CreateOrderController& c = spot(100.0);
  c.setOrderType(QStringLiteral("LIMIT"));
  EXPECT_EQ(c.priceInput().text(), QStringLiteral("100"));

  feedTrade(QStringLiteral("BTCUSDT"), 98, true);
  feedTrade(QStringLiteral("BTCUSDT"), 99, true);
  EXPECT_EQ(c.priceInput().text(), QStringLiteral("100")) << "the field follows trades once a frame";
  nextFrame();
  EXPECT_EQ(c.priceInput().text(), QStringLiteral("99")) << "a buy defaults to the last price a seller took";
  feedTrade(QStringLiteral("BTCUSDT"), 101, false);
  nextFrame();
  EXPECT_EQ(c.priceInput().text(), QStringLiteral("99")) << "a buyer's trade leaves the buy form's price";
  c.priceInput().setSelection(0, 0);
  feedTrade(QStringLiteral("BTCUSDT"), 98.5, true);
  nextFrame();
  EXPECT_EQ(c.priceInput().text(), QStringLiteral("98.5")) << "a caret move is no edit";

  c.priceInput().setText(QStringLiteral("99.5"));
  feedTrade(QStringLiteral("BTCUSDT"), 97, true);
  nextFrame();
  EXPECT_EQ(c.priceInput().text(), QStringLiteral("99.5")) << "a typed price stays";

  c.side().set(1);
  EXPECT_EQ(c.priceInput().text(), QStringLiteral("101")) << "a new side writes its own default price";
  EXPECT_EQ(c.spotEditSource(), CreateOrderController::SpotEditSource::none);

  c.setOrderType(QStringLiteral("MARKET"));
  c.priceInput().setText(QString());
  feedTrade(QStringLiteral("BTCUSDT"), 120, false);
  nextFrame();
  EXPECT_EQ(c.priceInput().text(), QString()) << "a market order has no price to fill";
}

TEST_F(CreateOrderPricesTest, TheLimitPriceIsFilledAtTheSymbolsTick) {
  login(QStringLiteral("Binance"));
  Value row = catalogRow(QStringLiteral("Binance"), QStringLiteral("BTCUSDT"));
  row.insert(QStringLiteral("extra"), QStringLiteral(R"({"PRICE_FILTER":{"tickSize":"0.01"}})"));
  config->spotSymbolCatalog().assign({row});
  CreateOrderController& c = spot(61692.9);
  c.setOrderType(QStringLiteral("LIMIT"));
  // Not grouped: the field's text is read back as the order's price.
  EXPECT_EQ(c.priceInput().text(), QStringLiteral("61692.90"));
  feedTrade(QStringLiteral("BTCUSDT"), 60000, true);
  nextFrame();
  EXPECT_EQ(c.priceInput().text(), QStringLiteral("60000.00"));
  EXPECT_EQ(c.resolveSymbolPrecision().price, 2);
}

TEST_F(CreateOrderPricesTest, WithoutAnyPriceTheLimitFieldStaysEmpty) {
  login(QStringLiteral("Binance"));
  CreateOrderController& c = spot(std::nullopt);
  c.setOrderType(QStringLiteral("LIMIT"));
  EXPECT_EQ(c.priceInput().text(), QString());
  EXPECT_EQ(c.resolveOrderPrice(), 0);
}

TEST_F(CreateOrderPricesTest, TheWindowRebuildsWhenReadyAndHearsNothingAfterClosing) {
  login(QStringLiteral("Binance"), balances({{"USDT", 100}}));
  CreateOrderController& c = futures(50000.0);
  QStringList updates;
  Lifetime listening;
  c.updates().subscribe([&updates](const QString& id) { updates << id; }, listening);
  c.onReady();
  EXPECT_EQ(updates, QStringList{CreateOrderController::kUpdateId});

  c.quantityInput().setText(QStringLiteral("0.01"));
  EXPECT_EQ(c.quantity().current(), 0.01);
  c.onClose();
  c.quantityInput().setText(QStringLiteral("0.02"));
  orderConfig->lever().set(50);
  AppConstants::apiAccount().assign({});
  EXPECT_EQ(c.quantity().current(), 0.01) << "the inputs are no longer heard";
  EXPECT_DOUBLE_EQ(c.maxOpenLong().current().value_or(0), 0.02) << "nor the lever or the accounts";
}

}  // namespace
}  // namespace kw::test
