// The order form's order controls: a press on a price tag submits at once,
// Enter in each field submits, the spot button only while the account may
// trade, and one submission at a time whatever the user presses.
#include "create_order_view_fixture.h"

#include "create_order_submit_fixture.h"

namespace kw::test {
namespace {

class CreateOrderFormSubmitTest : public CreateOrderViewFixture {
 protected:
  void loginOnOkx() {
    login(QStringLiteral("OKX"));
    config->futuresSymbolCatalog().assign({catalogRow(QStringLiteral("OKX"), QStringLiteral("BTCUSDT"), QStringLiteral("USDT"), 125)});
    config->spotSymbolCatalog().assign({catalogRow(QStringLiteral("OKX"), QStringLiteral("BTCUSDT"))});
  }
  CreateOrderController& futuresOrder(const QString& orderType, bool tpSl = false) {
    CreateOrderController& c = futures(10000);
    c.setOrderType(orderType);
    c.quantityInput().setText(QStringLiteral("0.01"));
    c.priceInput().setText(QStringLiteral("9990"));
    c.triggerPriceInput().setText(QStringLiteral("9900"));
    c.tpSlEnabled().set(tpSl);
    showPage(c);
    frame();
    return c;
  }
  // What the submissions have done so far: orders sent and alerts shown.
  size_t outcomes(const RecordingOrderAdapter& adapter) const { return adapter.requests.size() + alerts->shown.size(); }
};

TEST_F(CreateOrderFormSubmitTest, APressOnATagSubmitsAtOnceAndOnlyOneAtATime) {
  loginOnOkx();
  auto held = std::make_shared<HeldOrderAdapter>(QStringLiteral("OKX"));
  held->hold = true;
  orders->registerAdapter(held, OrderMarketType::futures);
  CreateOrderController& c = futuresOrder(QStringLiteral("MARKET"));
  FuturesPriceTags* tags = form().futuresTags();
  const int w = tags->width();

  // The slanted gap between the tags.
  QTest::mousePress(tags, Qt::LeftButton, {}, QPoint(w / 2, 21));
  advance(5);
  EXPECT_FALSE(c.submitting().current());
  EXPECT_TRUE(held->requests.empty());
  EXPECT_TRUE(alerts->shown.empty());
  QTest::mouseRelease(tags, Qt::LeftButton, {}, QPoint(w / 2, 21));

  // The sell tag, pressed and not released.
  QTest::mousePress(tags, Qt::LeftButton, {}, QPoint(w - 20, 21));
  EXPECT_TRUE(c.submitting().current()) << "on the press itself";
  EXPECT_EQ(c.lastFuturesSubmitDirection(), 1);
  advance(5);
  ASSERT_EQ(held->requests.size(), 1u);
  EXPECT_EQ(held->requests[0].side, OrderSide::sell);
  frame();
  EXPECT_FALSE(tags->options().enabled);

  // Neither the buy tag nor Enter starts another while it runs.
  QTest::mouseRelease(tags, Qt::LeftButton, {}, QPoint(w - 20, 21));
  QTest::mousePress(tags, Qt::LeftButton, {}, QPoint(20, 21));
  QTest::mouseRelease(tags, Qt::LeftButton, {}, QPoint(20, 21));
  enter(form().quantityField());
  advance(5);
  EXPECT_EQ(held->requests.size(), 1u);
  EXPECT_EQ(c.lastFuturesSubmitDirection(), 1);

  held->release();
  advance(5);
  EXPECT_FALSE(c.submitting().current());
  EXPECT_EQ(held->requests.size(), 1u);
  EXPECT_EQ(closes, 1);
  frame();
  EXPECT_TRUE(tags->options().enabled);

  // The buy tag now submits direction 0.
  QTest::mousePress(tags, Qt::LeftButton, {}, QPoint(20, 21));
  EXPECT_EQ(c.lastFuturesSubmitDirection(), 0);
  held->release();
  advance(5);
  ASSERT_EQ(held->requests.size(), 2u);
  EXPECT_EQ(held->requests[1].side, OrderSide::buy);
}

// Enter in every field of the rows submits the order once.
TEST_F(CreateOrderFormSubmitTest, EnterInEachFieldSubmits) {
  loginOnOkx();
  RecordingOrderAdapter& okxFutures = adapter(QStringLiteral("OKX"), OrderMarketType::futures);
  futuresOrder(QStringLiteral("LIMIT_STOP_LOSS"), true);
  const std::vector<InputWidget*> fields = form().textFields();
  ASSERT_EQ(fields.size(), 5u) << "trigger, price, quantity, take profit, stop loss";
  size_t seen = outcomes(okxFutures);
  for (InputWidget* field : fields) {
    SCOPED_TRACE(field->objectName().toStdString());
    enter(field);
    advance(5);
    EXPECT_EQ(outcomes(okxFutures), seen + 1);
    seen = outcomes(okxFutures);
  }
  EXPECT_GE(okxFutures.requests.size(), 1u);
}

// While the account may not trade, the spot button sends nothing and says
// why; once it may, the order goes.
TEST_F(CreateOrderFormSubmitTest, TheSpotButtonSaysWhyItSendsNothingWhileTheAccountMayNotTrade) {
  RecordingOrderAdapter& okxSpot = adapter(QStringLiteral("OKX"), OrderMarketType::spot);
  CreateOrderController& c = spot(100);
  c.setOrderType(QStringLiteral("MARKET"));
  c.quantityInput().setText(QStringLiteral("1"));
  showPage(c);
  frame();
  ASSERT_FALSE(c.canSubmitSpotOrder());
  click(form().spotOrderButton());
  advance(5);
  EXPECT_TRUE(okxSpot.requests.empty());
  ASSERT_EQ(alerts->shown.size(), 1u);
  EXPECT_EQ(alerts->shown[0].alert.type, AppAlertType::warning);
  alerts->shown.clear();

  loginOnOkx();
  frame();
  ASSERT_TRUE(c.canSubmitSpotOrder());
  click(form().spotOrderButton());
  advance(5);
  EXPECT_EQ(outcomes(okxSpot), 1u);
}

}  // namespace
}  // namespace kw::test
