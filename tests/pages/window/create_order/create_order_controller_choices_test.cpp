// The order window's choices: order types and time in force per exchange
// and market, the TP/SL offer, quantity units and their conversion, the
// percent slider both ways, the derived values and fee, the lever dialog,
// the spot TP/SL units and the trigger-price source.
#include "create_order_fixture.h"

namespace kw::test {
namespace {

const QString kBinance = QStringLiteral("Binance");
const QString kOkx = QStringLiteral("OKX");
const QString kHtx = QStringLiteral("HTX");

class CreateOrderChoicesTest : public CreateOrderFixture {
 protected:
  static QStringList values(const std::vector<Value>& options, const char* key) {
    QStringList out;
    for (const Value& o : options) out << o.value(QLatin1String(key)).toString();
    return out;
  }
  void typeQuantity(CreateOrderController& c, const QString& text) { c.quantityInput().setText(text); }
};

TEST_F(CreateOrderChoicesTest, OrderTypesAndTimeInForceComeFromTheDataSourcesRow) {
  const QStringList kinds{"MARKET", "LIMIT", "MARKET_STOP_LOSS", "LIMIT_STOP_LOSS"};
  const QStringList plain{"market_price", "limit_label", "market_take_profit_stop_loss_label",
                          "limit_take_profit_stop_loss_label"};
  const QStringList conditional{"market_price", "limit_label", "conditional_market_order_label",
                                "conditional_limit_order_label"};
  const struct {
    const char* source;
    const char* market;
    QStringList labels;
  } cases[] = {
      {"Binance", "Futures", plain}, {"OKX", "Futures", plain},       {"HTX", "Futures", conditional},
      {"HTX", "Spot", plain},        {"ByBit", "Spot", plain},        {"Bitget", "Futures", plain},
      {"Bybit", "Spot", {}},  // no row of that exact name
  };
  for (const auto& k : cases) {
    config->defaultDataSource().set(QString::fromLatin1(k.source));
    CreateOrderController& c = makeController(QString::fromLatin1(k.market), QStringLiteral("BTCUSDT"),
                                              QStringLiteral("BTC"), QStringLiteral("USDT"), 100.0);
    const std::vector<Value> options = c.resolveOrderTypeOptions();
    EXPECT_EQ(values(options, "name"), k.labels) << k.source << " " << k.market;
    if (k.labels.isEmpty()) {
      EXPECT_EQ(c.orderType().current(), std::nullopt);
      EXPECT_EQ(c.timeInForce().current(), std::nullopt);
      EXPECT_TRUE(c.resolveTimeInForceOptions().isEmpty());
      continue;
    }
    EXPECT_EQ(values(options, "value"), kinds);
    EXPECT_EQ(c.resolveTimeInForceOptions(), (QStringList{"GTC", "IOC", "FOK"}));
    EXPECT_EQ(c.orderType().current(), QStringLiteral("MARKET"));
    EXPECT_EQ(c.timeInForce().current(), QStringLiteral("GTC"));
  }
  EXPECT_EQ(tr(QStringLiteral("conditional_market_order_label")), QStringLiteral("Conditional market order"));
}

TEST_F(CreateOrderChoicesTest, ASelectionSurvivesAResyncWhileOfferedAndTheDataSourceIsFollowed) {
  login(kBinance);
  CreateOrderController& c = futures(100.0);
  c.setOrderType(QStringLiteral("LIMIT"));
  c.timeInForce().set(QStringLiteral("FOK"));
  config->defaultDataSource().set(kOkx);
  EXPECT_EQ(c.orderType().current(), QStringLiteral("LIMIT"));
  EXPECT_EQ(c.timeInForce().current(), QStringLiteral("FOK"));
  config->defaultDataSource().set(QStringLiteral("nowhere"));
  EXPECT_EQ(c.orderType().current(), std::nullopt);
  EXPECT_EQ(c.timeInForce().current(), std::nullopt);
  config->defaultDataSource().set(kBinance);
  EXPECT_EQ(c.orderType().current(), QStringLiteral("MARKET"));
  EXPECT_EQ(c.timeInForce().current(), QStringLiteral("GTC"));
}

TEST_F(CreateOrderChoicesTest, EnteringAStopTypeClearsTheTriggerInputsOnce) {
  login(kBinance);
  CreateOrderController& c = futures(100.0);
  const auto fill = [&c] {
    c.triggerPriceInput().setText(QStringLiteral("90"));
    c.takeProfitInput().setText(QStringLiteral("120"));
    c.stopLossInput().setText(QStringLiteral("80"));
    c.tpSlEnabled().set(true);
  };
  const auto filled = [&c] {
    return !c.triggerPriceInput().text().isEmpty() && !c.takeProfitInput().text().isEmpty() &&
           !c.stopLossInput().text().isEmpty() && c.tpSlEnabled().current();
  };
  c.setOrderType(QStringLiteral("LIMIT"));
  fill();
  c.setOrderType(QStringLiteral("LIMIT_STOP_LOSS"));
  EXPECT_TRUE(c.triggerPriceInput().text().isEmpty());
  EXPECT_TRUE(c.takeProfitInput().text().isEmpty());
  EXPECT_TRUE(c.stopLossInput().text().isEmpty());
  EXPECT_FALSE(c.tpSlEnabled().current());
  fill();
  c.setOrderType(QStringLiteral(" MARKET_STOP_LOSS "));
  EXPECT_EQ(c.orderType().current(), QStringLiteral("MARKET_STOP_LOSS"));
  EXPECT_TRUE(filled()) << "between stop types nothing is cleared";
  c.setOrderType(QStringLiteral("MARKET"));
  EXPECT_TRUE(filled()) << "leaving a stop type clears nothing";
  c.setOrderType(QStringLiteral("  "));
  c.setOrderType(std::nullopt);
  EXPECT_EQ(c.orderType().current(), QStringLiteral("MARKET"));
}

TEST_F(CreateOrderChoicesTest, TheTpSlCheckboxIsOfferedPerExchangeMarketAndOrderType) {
  const QStringList stop{"MARKET_STOP_LOSS", "LIMIT_STOP_LOSS"};
  // Columns: Binance, ByBit, Bitget, OKX, HTX, no current account.
  const QStringList platforms{"Binance", "ByBit", "Bitget", "OKX", "HTX", ""};
  const struct {
    const char* market;
    QStringList kinds;
    const char* offered;  // one letter per column
  } rows[] = {
      {"Spot", {"MARKET"}, "nnnynn"},
      {"Spot", {"LIMIT"}, "yyyyny"},
      {"Spot", stop, "nnnyny"},
      {"Futures", {"MARKET", "LIMIT"}, "yyyyyy"},
      {"Futures", stop, "yyyyny"},
  };
  for (const auto& row : rows) {
    for (int i = 0; i < platforms.size(); ++i) {
      if (platforms[i].isEmpty()) {
        config->defaultDataSource().set(kBinance);
        AppConstants::apiAccount().assign({});
      } else {
        login(platforms[i]);
      }
      CreateOrderController& c = makeController(QString::fromLatin1(row.market), QStringLiteral("BTCUSDT"),
                                                QStringLiteral("BTC"), QStringLiteral("USDT"), 100.0);
      for (const QString& kind : row.kinds) {
        c.setOrderType(kind);
        EXPECT_EQ(c.shouldShowTpSlCheckbox(), row.offered[i] == 'y')
            << row.market << " " << kind.toStdString() << " on " << platforms[i].toStdString();
      }
    }
  }
}

TEST_F(CreateOrderChoicesTest, ATickedCheckboxIsUntickedWhereItIsNotOffered) {
  login(kBinance);
  CreateOrderController& c = spot(100.0);
  c.setOrderType(QStringLiteral("LIMIT"));
  c.tpSlEnabled().set(true);
  EXPECT_TRUE(c.shouldShowSpotTpSlInputsSection());
  c.setOrderType(QStringLiteral("MARKET"));
  EXPECT_FALSE(c.tpSlEnabled().current());

  login(kOkx);
  CreateOrderController& okxSpot = spot(100.0);
  okxSpot.tpSlEnabled().set(true);
  okxSpot.syncTpSlAvailability();
  EXPECT_TRUE(okxSpot.tpSlEnabled().current()) << "OKX offers TP/SL on a spot market order";
  login(kHtx);
  EXPECT_FALSE(okxSpot.tpSlEnabled().current()) << "an account change resyncs the offer";
}

TEST_F(CreateOrderChoicesTest, TheSpotDefaultUnitFollowsTheContextUnlessTheUserPickedOne) {
  login(kBinance);
  CreateOrderController& c = spot(20000.0);
  const struct {
    int side;
    const char* kind;
    const char* unit;
    const char* label;
  } cases[] = {{0, "LIMIT", "USDT", "Turnover"},
               {1, "MARKET", "BTC", "Quantity"},
               {0, "MARKET", "USDT", "Turnover"},
               {1, "LIMIT_STOP_LOSS", "USDT", "Turnover"}};
  for (const auto& k : cases) {
    c.side().set(k.side);
    c.setOrderType(QString::fromLatin1(k.kind));
    EXPECT_EQ(c.quantityUnitLabel(), QString::fromLatin1(k.unit)) << k.kind << " " << k.side;
    EXPECT_EQ(c.spotQuantityMainLabel(), QString::fromLatin1(k.label));
  }
  c.setQuantityUnitMode(QStringLiteral("BTC"));
  c.side().set(1);
  c.setOrderType(QStringLiteral("LIMIT"));
  EXPECT_EQ(c.quantityUnitLabel(), QStringLiteral("BTC")) << "a unit picked by hand survives";
}

TEST_F(CreateOrderChoicesTest, SwitchingTheUnitConvertsTheQuantityAtTheOrderPrice) {
  login(kBinance);
  CreateOrderController& c = spot(20000.0);
  c.setOrderType(QStringLiteral("LIMIT"));
  c.priceInput().setText(QStringLiteral("25000"));
  typeQuantity(c, QStringLiteral("500"));
  EXPECT_EQ(c.quantity().current(), 500);
  EXPECT_EQ(c.spotEditSource(), CreateOrderController::SpotEditSource::quantity);
  c.setQuantityUnitMode(QStringLiteral("BTC"));
  EXPECT_DOUBLE_EQ(c.quantity().current(), 0.02);
  EXPECT_EQ(c.quantityInput().text(), QStringLiteral("0.02"));
  c.setQuantityUnitMode(QStringLiteral("USDT"));
  EXPECT_DOUBLE_EQ(c.quantity().current(), 500);
  EXPECT_EQ(c.quantityInput().text(), QStringLiteral("500"));
  c.setQuantityUnitMode(QStringLiteral("   "));
  EXPECT_EQ(c.quantityUnitLabel(), QStringLiteral("USDT"));

  EXPECT_EQ(c.unitToBaseQuantity(QStringLiteral("USDT"), 500, 25000), 0.02);
  EXPECT_EQ(c.unitToBaseQuantity(QStringLiteral("BTC"), 0.5, 0), 0.5);
  EXPECT_EQ(c.unitToBaseQuantity(QStringLiteral("USDT"), 500, 0), std::nullopt);
  EXPECT_EQ(c.unitToBaseQuantity(QStringLiteral("USDT"), 0, 25000), std::nullopt);
  EXPECT_EQ(c.notionalToQuantity(QStringLiteral("BTC"), 100, 0), std::nullopt);
}

TEST_F(CreateOrderChoicesTest, ThePercentSliderAndTheQuantityDriveEachOther) {
  login(kBinance, balances({{"USDT", 1000}, {"BTC", 0.5}}));
  CreateOrderController& c = spot(20000.0);  // a market buy, in USDT
  const struct {
    const char* unit;
    double percent;
    double quantity;
  } buys[] = {{"BTC", 25, 0.0125}, {"USDT", 25, 250}, {"USDT", 150, 1000}, {"USDT", -5, 0}};
  for (const auto& k : buys) {
    c.setQuantityUnitMode(QString::fromLatin1(k.unit));
    c.onQuantityPercentChanged(k.percent);
    EXPECT_DOUBLE_EQ(c.quantity().current(), k.quantity) << k.unit << " " << k.percent;
    EXPECT_EQ(c.spotEditSource(), CreateOrderController::SpotEditSource::percent);
  }
  c.side().set(1);  // a sell uses the base balance
  c.setQuantityUnitMode(QStringLiteral("BTC"));
  c.onQuantityPercentChanged(50);
  EXPECT_DOUBLE_EQ(c.quantity().current(), 0.25);
  c.setQuantityUnitMode(QStringLiteral("USDT"));
  EXPECT_DOUBLE_EQ(c.quantity().current(), 5000) << "the percent is recomputed in the new unit";

  typeQuantity(c, QStringLiteral("2500"));
  EXPECT_DOUBLE_EQ(c.quantityPercent().current(), 25);
  typeQuantity(c, QStringLiteral("99999"));
  EXPECT_DOUBLE_EQ(c.quantityPercent().current(), 100);
  typeQuantity(c, QStringLiteral("abc"));
  EXPECT_DOUBLE_EQ(c.quantityPercent().current(), 0);
  EXPECT_TRUE(c.hasQuantity().current());
  EXPECT_EQ(c.quantity().current(), 0);
}

TEST_F(CreateOrderChoicesTest, FuturesOpenQuantitiesFollowBalanceLeverAndPrice) {
  orderConfig->lever().set(20);
  login(kBinance, balances({{"USDT", 100}}));
  CreateOrderController& c = futures(50000.0);
  EXPECT_DOUBLE_EQ(c.maxOpenLong().current().value_or(0), 0.04);
  EXPECT_DOUBLE_EQ(c.maxOpenShort().current().value_or(0), 0.04);
  EXPECT_DOUBLE_EQ(c.toDisplayOpenQuantity(c.maxOpenLong().current()).value_or(0), 2000) << "shown in USDT";
  c.onQuantityPercentChanged(50);
  EXPECT_DOUBLE_EQ(c.quantity().current(), 1000);
  EXPECT_EQ(c.buyQuantity().current(), 1000);
  c.setQuantityUnitMode(QStringLiteral("BTC"));
  EXPECT_DOUBLE_EQ(c.quantity().current(), 0.02);
  EXPECT_EQ(c.toDisplayOpenQuantity(0.04), 0.04);

  // The slider drives: a new balance rewrites the quantity.
  AppConstants::apiAccount().assign({account(1, kBinance, true, balances({{"USDT", 200}}))});
  EXPECT_DOUBLE_EQ(c.quantity().current(), 0.04);
  orderConfig->lever().set(10);
  EXPECT_DOUBLE_EQ(c.quantity().current(), 0.02) << "a new lever too";
  // A typed quantity drives: the slider moves instead.
  typeQuantity(c, QStringLiteral("0.01"));
  EXPECT_DOUBLE_EQ(c.quantityPercent().current(), 25);
  AppConstants::apiAccount().assign({account(1, kBinance, true, balances({{"USDT", 100}}))});
  EXPECT_DOUBLE_EQ(c.quantity().current(), 0.01);
  EXPECT_DOUBLE_EQ(c.quantityPercent().current(), 50);

  AppConstants::apiAccount().assign({});
  EXPECT_EQ(c.maxOpenLong().current(), std::nullopt) << "no balance, no open quantity";
  typeQuantity(c, QString());
  EXPECT_EQ(c.buyQuantity().current(), std::nullopt);
}

TEST_F(CreateOrderChoicesTest, SpotTradableQuantityAndFee) {
  login(kBinance, balances({{"USDT", 1000}, {"BTC", 0.5}}));
  CreateOrderController& c = spot(20000.0);
  EXPECT_DOUBLE_EQ(c.resolveSpotMaxTradableBaseQuantity(), 0.05);
  EXPECT_DOUBLE_EQ(c.resolveSpotTradableDisplayQuantity(), 0.05);
  EXPECT_EQ(c.resolveSpotTradableDisplayAsset(), QStringLiteral("BTC"));
  c.side().set(1);
  EXPECT_DOUBLE_EQ(c.resolveSpotMaxTradableBaseQuantity(), 0.5);
  EXPECT_DOUBLE_EQ(c.resolveSpotTradableDisplayQuantity(), 10000);
  EXPECT_EQ(c.resolveSpotTradableDisplayAsset(), QStringLiteral("USDT"));

  c.side().set(0);
  c.setOrderType(QStringLiteral("LIMIT"));
  c.setQuantityUnitMode(QStringLiteral("BTC"));
  typeQuantity(c, QStringLiteral("0.5"));
  EXPECT_DOUBLE_EQ(c.resolveSpotEstimatedFee(), 10);
  EXPECT_EQ(c.spotEstimatedFeeRateLabel(), QStringLiteral("0.10%"));
  typeQuantity(c, QStringLiteral("0"));
  EXPECT_EQ(c.resolveSpotEstimatedFee(), 0);

  CreateOrderController& f = futures(20000.0);
  EXPECT_EQ(f.resolveSpotEstimatedFee(), 0);
  EXPECT_EQ(f.resolveSpotMaxTradableBaseQuantity(), 0);
}

TEST_F(CreateOrderChoicesTest, TheLeverIsClampedForUseWhileTheDialogShowsTheStoredValue) {
  login(kBinance);
  CreateOrderController& c = futures(100.0);
  const struct {
    qint64 stored;
    double used;
  } levers[] = {{0, 1}, {20, 20}, {200, 125}, {-3, 1}};
  for (const auto& k : levers) {
    orderConfig->lever().set(k.stored);
    EXPECT_EQ(c.resolveLever(), k.used);
    c.initLeverDialog();
    EXPECT_EQ(c.tempLever().current(), k.stored);
    EXPECT_EQ(c.leverInput().text(), QString::number(k.stored));
  }
  EXPECT_EQ(spot(100.0).resolveLever(), 1) << "spot trades without lever";

  CreateOrderController& d = futures(100.0);
  const struct {
    const char* text;
    qint64 temp;
  } typed[] = {{"300", 125}, {"abc", 125}, {" 7 ", 7}, {"0", 1}, {"", 1}};
  for (const auto& k : typed) {
    d.syncTempLeverFromInput(QString::fromLatin1(k.text));
    EXPECT_EQ(d.tempLever().current(), k.temp) << k.text;
  }
  d.updateTempLever(500);
  EXPECT_EQ(d.tempLever().current(), 125);
  EXPECT_EQ(d.leverInput().text(), QStringLiteral("125"));
}

TEST_F(CreateOrderChoicesTest, ConfirmingTheStoredLeverSendsNothing) {
  login(kBinance);
  orderConfig->lever().set(1);
  CreateOrderController& c = futures(100.0);
  c.initLeverDialog();
  bool confirmed = false;
  [](CreateOrderController& self, bool& out) -> QCoro::Task<void> {
    auto confirm = self.confirmLeverDialog(nullptr);
    out = co_await std::move(confirm);
  }(c, confirmed);
  EXPECT_TRUE(confirmed);
  EXPECT_FALSE(c.leverSubmitting().current());
  EXPECT_EQ(orderConfig->lever().current(), 1);

  c.leverSubmitting().set(true);
  bool second = true;
  [](CreateOrderController& self, bool& out) -> QCoro::Task<void> {
    auto confirm = self.confirmLeverDialog(nullptr);
    out = co_await std::move(confirm);
  }(c, second);
  EXPECT_FALSE(second) << "one confirmation at a time";
}

TEST_F(CreateOrderChoicesTest, SpotTpSlUnitsAndTheTriggerSource) {
  login(kBinance);
  CreateOrderController& c = spot(100.0);
  EXPECT_EQ(c.spotProfitUnitMode().current(), QStringLiteral("USDT")) << "both start as the quote asset";
  EXPECT_EQ(c.spotStopLossUnitMode().current(), QStringLiteral("USDT"));
  const struct {
    const char* unit;
    const char* normalized;
  } units[] = {{"%", "PERCENT"},   {"percent", "PERCENT"}, {" PERCENT ", "PERCENT"},
               {"Percent", "PERCENT"}, {"", "USDT"},        {"BTC", "USDT"}};
  for (const auto& k : units) {
    EXPECT_EQ(c.normalizeSpotTpSlUnit(QString::fromLatin1(k.unit)), QString::fromLatin1(k.normalized)) << k.unit;
  }
  c.setSpotProfitUnitMode(QStringLiteral("%"));
  EXPECT_EQ(c.spotProfitUnitLabel(), QStringLiteral("PERCENT"));
  EXPECT_TRUE(CreateOrderController::isSpotTpSlPercentUnit(c.spotProfitUnitLabel()));
  EXPECT_EQ(c.spotStopLossUnitLabel(), QStringLiteral("USDT"));

  const struct {
    const char* value;
    const char* stored;
  } sources[] = {{"mark", "mark"}, {"latest", "latest"}, {"Mark", "mark"}, {"x", "latest"}};
  c.setTriggerPriceType(QStringLiteral("mark"));
  c.setTriggerPriceType(QStringLiteral("  "));
  EXPECT_EQ(c.triggerPriceType().current(), QStringLiteral("mark")) << "a blank value is ignored";
  for (const auto& k : sources) {
    c.setTriggerPriceType(QString::fromLatin1(k.value));
    EXPECT_EQ(c.triggerPriceType().current(), QString::fromLatin1(k.stored)) << k.value;
  }
  CreateOrderController& bare =
      makeController(QStringLiteral("Spot"), QStringLiteral("BTC"), QStringLiteral("BTC"), QString());
  EXPECT_EQ(bare.normalizeSpotTpSlUnit(QString()), QStringLiteral("PERCENT"));
}

}  // namespace
}  // namespace kw::test
