#include "jov_view_chart/widget/quick_trade/quick_trade_panel.h"

#include "jov_view_chart/kit/chart_button_widget.h"
#include "support/event_turns.h"
#include "support/golden_image.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace kw {
namespace {

using Side = QuickTradePanel::Side;

// Stands in for the chart's host: records every report.
struct PanelHost {
  std::vector<double> amounts;
  int buys = 0;
  int sells = 0;
};

class QuickTradePanelTest : public ::testing::Test {
 protected:
  QuickTradePanel::Params params(double amount = 0.15) {
    return {.style = std::make_shared<const JovChartStyle>(),
            .buyPrice = 65432.15,
            .sellPrice = 65431.5,
            .symbolSuffix = QStringLiteral(" btc "),
            .amount = amount,
            .onAmountChanged = [this](double a) { host_.amounts.push_back(a); },
            .onBuyTap = [this] { ++host_.buys; },
            .onSellTap = [this] { ++host_.sells; }};
  }

  QuickTradePanel& make(double amount = 0.15) {
    panel_ = std::make_unique<QuickTradePanel>(params(amount));
    return *panel_;
  }

  QString text() const { return panel_->amountEditor()->text(); }

  void type(const QString& keys) {
    panel_->amountEditor()->selectAll();
    if (keys.isEmpty()) {
      QTest::keyClick(panel_->amountEditor(), Qt::Key_Backspace);
    } else {
      QTest::keyClicks(panel_->amountEditor(), keys);
    }
  }

  // Focus leaves the field; the settling runs on the next turn of the loop.
  void leaveField() {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(panel_->amountEditor(), &out);
    QCoreApplication::sendPostedEvents(panel_.get(), QEvent::MetaCall);
  }

  PanelHost host_;
  std::unique_ptr<QuickTradePanel> panel_;
};

TEST_F(QuickTradePanelTest, BuyAndSellAreReportedOnlyForACompletedPress) {
  const struct {
    const char* name;
    QPoint press;
    QPoint release;
    Qt::MouseButton button;
    int buys;
    int sells;
  } rows[] = {
      {"buy surface", {40, 45}, {60, 50}, Qt::LeftButton, 1, 0},
      {"sell surface", {150, 45}, {120, 30}, Qt::LeftButton, 0, 1},
      {"buy label passes to the surface", {20, 10}, {20, 10}, Qt::LeftButton, 1, 0},
      {"sell label passes to the surface", {170, 10}, {170, 10}, Qt::LeftButton, 0, 1},
      {"released over the other side", {40, 45}, {150, 45}, Qt::LeftButton, 0, 0},
      {"released off the panel", {150, 45}, {150, 120}, Qt::LeftButton, 0, 0},
      {"the amount field is no surface", {60, 10}, {60, 10}, Qt::LeftButton, 0, 0},
      {"the divider is no surface", {95, 45}, {95, 45}, Qt::LeftButton, 0, 0},
      {"secondary button", {40, 45}, {40, 45}, Qt::RightButton, 0, 0},
  };
  for (const auto& row : rows) {
    host_ = {};
    QuickTradePanel& panel = make();
    QTest::mousePress(&panel, row.button, {}, row.press);
    QTest::mouseMove(&panel, row.release);
    EXPECT_EQ(host_.buys + host_.sells, 0) << row.name << ": reported on the way down";
    QTest::mouseRelease(&panel, row.button, {}, row.release);
    EXPECT_EQ(host_.buys, row.buys) << row.name;
    EXPECT_EQ(host_.sells, row.sells) << row.name;
    EXPECT_EQ(panel.pressedSide(), Side::none) << row.name;
  }
}

TEST_F(QuickTradePanelTest, APressShowsItsColoursOnlyWhileOverItsSurfaceAndHidingCancelsIt) {
  QuickTradePanel& panel = make();
  QTest::mousePress(&panel, Qt::LeftButton, {}, QPoint(40, 45));
  EXPECT_EQ(panel.pressedSide(), Side::buy);
  const QImage down = panel.grab().toImage();
  QTest::mouseMove(&panel, QPoint(150, 45));
  const QImage off = panel.grab().toImage();
  EXPECT_NE(down.pixel(10, 40), off.pixel(10, 40));
  EXPECT_EQ(off.pixel(10, 40), make().grab().toImage().pixel(10, 40));  // the normal colours

  QuickTradePanel& again = make();
  again.show();
  QTest::mousePress(&again, Qt::LeftButton, {}, QPoint(150, 45));
  again.hide();
  QTest::mouseRelease(&again, Qt::LeftButton, {}, QPoint(150, 45));
  EXPECT_EQ(host_.sells, 0);
  EXPECT_EQ(again.pressedSide(), Side::none);
}

TEST_F(QuickTradePanelTest, TypingReportsReadableAmountsAndFocusLossShowsTheAmountInForce) {
  const struct {
    const char* typed;
    std::vector<double> reported;  // after the last key
    double inForce;
    const char* settled;
  } rows[] = {
      {"1,250.5", {1250.5}, 1250.5, "1,250.5"},
      {"1,000", {1000}, 1000, "1,000"},
      {"0.123", {0.123}, 0.123, "0.123"},
      {"0.0005", {0.0005}, 0.0005, "0.0005"},
      {"", {0}, 0, "0"},
      {"abc", {}, 0.15, "0.15"},
      {"1,5", {1}, 1, "1"},  // "1" reads on the way, "1,5" does not
  };
  for (const auto& row : rows) {
    host_ = {};
    make(0.15);
    type(QString::fromUtf8(row.typed));
    if (!row.reported.empty()) {
      ASSERT_FALSE(host_.amounts.empty()) << row.typed;
      EXPECT_EQ(host_.amounts.back(), row.reported.back()) << row.typed;
    } else {
      EXPECT_TRUE(host_.amounts.empty()) << row.typed;
    }
    EXPECT_EQ(text(), QString::fromUtf8(row.typed)) << "typing rewrote the text";
    const size_t reports = host_.amounts.size();
    leaveField();
    EXPECT_EQ(panel_->amount(), row.inForce) << row.typed;
    EXPECT_EQ(text(), QString::fromUtf8(row.settled)) << row.typed;
    EXPECT_EQ(host_.amounts.size(), reports) << row.typed << ": focus loss reported";
  }
}

TEST_F(QuickTradePanelTest, ArrowsStepByAHundredthAndReportTheSumAsComputed) {
  const struct {
    double amount;
    int direction;
    double reported;
    const char* shown;
  } rows[] = {
      {0.15, +1, 0.15 + 0.01, "0.16"},
      {0.005, -1, 0, "0"},
      {0.0005, +1, 0.0005 + 0.01, "0.0105"},
  };
  for (const auto& row : rows) {
    host_ = {};
    QuickTradePanel& panel = make(row.amount);
    ChartButtonWidget* arrow = panel.stepButton(row.direction);
    const QPoint centre = arrow->rect().center();
    QTest::mousePress(arrow, Qt::LeftButton, {}, centre);
    QTest::mouseRelease(arrow, Qt::LeftButton, {}, centre);
    ASSERT_EQ(host_.amounts.size(), 1u) << row.amount;
    EXPECT_EQ(host_.amounts[0], row.reported);
    EXPECT_EQ(text(), row.shown);
  }
}

TEST_F(QuickTradePanelTest, TheHostsAmountShowsUnlessTheUserIsTyping) {
  QuickTradePanel& panel = make(0.15);
  EXPECT_EQ(text(), "0.15");
  panel.setParams(params(0.0005));
  EXPECT_EQ(text(), "0.0005");
  EXPECT_TRUE(host_.amounts.empty());

  panel.show();
  panel.activateWindow();
  panel.amountEditor()->setFocus();
  ASSERT_TRUE(testing::pumpUntil([&] { return panel.amountEditor()->hasFocus(); }));
  type(QStringLiteral("2"));
  panel.setParams(params(3));
  EXPECT_EQ(text(), "2");
  panel.amountEditor()->clearFocus();
  testing::pumpEvents();
  EXPECT_EQ(text(), "2");
  panel.setParams(params(4));
  EXPECT_EQ(text(), "4");
}

TEST(QuickTradePriceTest, PricesSplitIntoASmallLeadAndTheLastTwoDecimals) {
  const struct {
    const char* text;
    const char* leading;
    const char* trailing;
  } rows[] = {
      {"65,432.15", "65,432.", "15"}, {"0.012345", "0.0123", "45"}, {"100", "100.", "00"},
      {"1.5", "1.", "50"},            {"--", "--", ""},
  };
  for (const auto& row : rows) {
    const QuickTradePanel::PriceParts parts = QuickTradePanel::splitPriceParts(QString::fromUtf8(row.text));
    EXPECT_EQ(parts.leading, row.leading) << row.text;
    EXPECT_EQ(parts.trailing, row.trailing) << row.text;
  }
}

TEST_F(QuickTradePanelTest, GoldenPanel) {
  QuickTradePanel::Params p = params(0.0005);
  p.sellPrice.reset();  // "--" twice on the sell side
  QuickTradePanel panel(p);
  QImage picture(QuickTradePanel::kWidth * 2, QuickTradePanel::kHeight * 2, QImage::Format_ARGB32_Premultiplied);
  picture.setDevicePixelRatio(2);
  picture.fill(QColor::fromRgba(0xFF161616));
  panel.render(&picture);
  EXPECT_TRUE(testing::matchesGoldenIn(picture, QStringLiteral("jov_view_chart/golden"),
                                       QStringLiteral("quick_trade_panel")));
}

}  // namespace
}  // namespace kw
