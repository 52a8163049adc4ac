#include "kit/components/chart/depth/depth_chart_widget.h"

#include "foundation/scheduler.h"
#include "kit/components/chart/depth/depth_chart_canvas.h"
#include "kit/widgets/kit_test_support.h"
#include "support/golden_image.h"

#include <QApplication>
#include <QPainter>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace kw {
namespace {

using detail::DepthChartPainter;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A side from (price, quantity) levels, best first, with running totals.
DepthPointList side(std::initializer_list<std::pair<double, double>> levels) {
  auto points = std::make_shared<std::vector<DepthPoint>>();
  double sum = 0;
  for (const auto& [price, quantity] : levels) {
    sum += quantity;
    points->push_back({price, quantity, sum});
  }
  return points;
}

DepthPointList bookSide(int levels, double best, double step, double quantity) {
  auto points = std::make_shared<std::vector<DepthPoint>>();
  double sum = 0;
  for (int i = 0; i < levels; ++i) {
    const double q = quantity * (1 + (i * 7 % 5) * 0.4);
    sum += q;
    points->push_back({best + step * i, q, sum});
  }
  return points;
}

const DepthPointList kBids = side({{43250.5, 1.2}, {43250, 0.8}, {43249.5, 2.5}, {43249, 0.5}, {43248.5, 3}});
const DepthPointList kAsks = side({{43251, 0.6}, {43251.5, 1.9}, {43252.25, 1.1}});

// A canvas of 400 x 200: the plot is (48, 18) to (388, 172), its centre at x = 218.
constexpr QSizeF kCanvas(400, 200);
constexpr double kCx = 218;

// The frame painted for a canvas of size onto a 400 x 200 picture.
QImage paintedFrame(const DepthChartPainter& painter, QSizeF size) {
  QImage image(kCanvas.toSize(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  painter.paint(p, size);
  return image;
}

bool blank(const QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(image.pixel(x, y)) != 0) return false;
    }
  }
  return true;
}

class DepthChartWidgetTest : public ::testing::Test {
 protected:
  DepthChartWidget* shown(DepthPointList bids, DepthPointList asks, double height = 200) {
    widget_ = std::make_unique<DepthChartWidget>(DepthChartWidgetOptions{bids, asks, height});
    widget_->resize(424, widget_->sizeHint().height());
    widget_->show();
    QApplication::processEvents();
    return widget_.get();
  }
  void hoverAt(QPointF at) {
    QWidget* canvas = widget_->canvas();
    QMouseEvent move(QEvent::MouseMove, at, canvas->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &move);
  }
  QImage rendered(qreal ratio = 1) {
    QImage image(widget_->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(QColor(0xFF222222));
    widget_->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
  }
  static ::testing::AssertionResult matches(const QImage& image, const char* name) {
    return testing::matchesGoldenIn(image, QStringLiteral("kit/components/golden"), QString::fromLatin1(name));
  }

  ScopedManualTime time_;
  std::unique_ptr<DepthChartWidget> widget_;
};

TEST_F(DepthChartWidgetTest, MatchesItsGoldenPictures) {
  shown(side({}), side({}));
  EXPECT_EQ(widget_->bidTotalText(), "0");
  EXPECT_EQ(widget_->askTotalText(), "0");
  EXPECT_EQ(widget_->canvas()->painter().qtyAxisLabels(), QStringList({"1.00", "0.67", "0.33", "0.00"}));
  EXPECT_EQ(widget_->canvas()->painter().priceAxisLabels(), QStringList(7, "--"));
  EXPECT_TRUE(matches(rendered(), "depth_chart_empty"));

  shown(nullptr, kAsks);
  EXPECT_EQ(widget_->canvas()->painter().priceAxisLabels(),
            QStringList({"--", "--", "--", "--", "43,251.42", "43,251.83", "43,252.25"}));
  EXPECT_TRUE(matches(rendered(), "depth_chart_asks_only"));

  shown(kBids, kAsks);
  hoverAt({150, 120});
  EXPECT_TRUE(matches(rendered(), "depth_chart_hover"));

  shown(bookSide(60, 43250.5, -0.5, 0.8), bookSide(60, 43251, 0.5, 0.9));
  EXPECT_TRUE(matches(rendered(2), "depth_chart_ratio_2"));
}

// The chart's colours are palette roles, their values unchanged in the dark
// palette; a palette switch repaints the chart in the new ones.
TEST_F(DepthChartWidgetTest, ItsColoursFollowThePalette) {
  const KitPalette dark = KitPalette::dark();
  const std::pair<KitColorRole, QRgb> shipped[] = {
      {KitColorRole::depthBid, 0xFF19C37D},      {KitColorRole::depthAsk, 0xFFFF4D4F},
      {KitColorRole::depthBidText, 0xFFA7E4B5},  {KitColorRole::depthAskText, 0xFFF0A7A8},
      {KitColorRole::depthHoverBox, 0xFF1B1F26}, {KitColorRole::depthHoverText, 0xFFE6EAF2}};
  for (const auto& [role, value] : shipped) EXPECT_EQ(dark[role], QColor::fromRgba(value)) << KitPalette::roleName(role);
  shown(kBids, kAsks);
  EXPECT_EQ(widget_->canvas()->painter().colors.bid, dark[KitColorRole::depthBid]);
  KitPalette other = dark;
  other[KitColorRole::depthBid] = Qt::cyan;
  other[KitColorRole::depthHoverBox] = Qt::magenta;
  const testing::ScopedKitPalette switched(other);
  QApplication::processEvents();
  EXPECT_EQ(widget_->canvas()->painter().colors.bid, QColor(Qt::cyan));
  EXPECT_EQ(widget_->canvas()->painter().colors.hoverBox, QColor(Qt::magenta));
}

TEST_F(DepthChartWidgetTest, TheReadOutMarksTheNearestLevelOfTheSideUnderThePointer) {
  struct Case {
    const char* what;
    DepthPointList bids;
    DepthPointList asks;
    QPointF hover;
    std::optional<bool> bidSide;  // absent: no read-out
    int index;
  };
  const DepthPointList holed =
      std::make_shared<std::vector<DepthPoint>>(std::vector<DepthPoint>{{10, 1, 1}, {9, 1, kNaN}, {8, 1, 3}});
  for (const Case& c : {
           // Bids lie at x 218, 175.5, 133, 90.5 and 48; asks (and the holed bids) at 218, 303 and 388.
           Case{"exactly at the centre: bids", kBids, kAsks, {kCx, 100}, true, 0},
           Case{"just right of it: asks", kBids, kAsks, {kCx + 1, 100}, false, 0},
           Case{"nearer the second bid", kBids, kAsks, {160, 100}, true, 1},
           Case{"midway between two bids: the lower index", kBids, kAsks, {154.25, 100}, true, 1},
           Case{"the far bid", kBids, kAsks, {50, 30}, true, 4},
           Case{"nearer the middle ask", kBids, kAsks, {300, 160}, false, 1},
           Case{"the left margin", kBids, kAsks, {20, 100}, std::nullopt, 0},
           Case{"the top margin", kBids, kAsks, {150, 5}, std::nullopt, 0},
           Case{"the bottom margin", kBids, kAsks, {150, 190}, std::nullopt, 0},
           Case{"no bids", nullptr, kAsks, {100, 100}, std::nullopt, 0},
           Case{"one bid: at the centre line", side({{5, 1}}), kAsks, {60, 100}, true, 0},
           Case{"a level that is no number is passed over", holed, kAsks, {175.5, 100}, true, 0},
       }) {
    SCOPED_TRACE(c.what);
    const DepthChartPainter painter{.bids = c.bids, .asks = c.asks, .hover = c.hover};
    const auto mark = painter.hoverMark(kCanvas);
    ASSERT_EQ(mark.has_value(), c.bidSide.has_value());
    if (!mark) continue;
    EXPECT_EQ(mark->bidSide, *c.bidSide);
    EXPECT_EQ(mark->index, c.index);
    const DepthPointList& list = *c.bidSide ? c.bids : c.asks;
    const double n = double(list->size());
    const double expectedX = n == 1 ? kCx : kCx + (*c.bidSide ? -1 : 1) * c.index / (n - 1) * 170;
    EXPECT_DOUBLE_EQ(mark->at.x(), expectedX);
    EXPECT_TRUE(QRectF(48, 18, 340, 154).contains(mark->box)) << "the box stays in the plot";
  }
}

TEST_F(DepthChartWidgetTest, TheReadOutWritesTheLevelAgainstTheMidPrice) {
  // Mid (43250.5 + 43251) / 2 = 43250.75; the second bid is 43250.
  DepthChartPainter painter{.bids = kBids, .asks = kAsks, .priceDecimals = 2, .tipQtyDecimals = 3, .hover = {{170, 100}}};
  auto mark = painter.hoverMark(kCanvas);
  ASSERT_TRUE(mark);
  EXPECT_EQ(mark->lines, QStringList({"Δ  -0.75  (-0.00%)", "P  43,250.00", "Q  0.800"}));
  // Without bids the level is its own reference: a zero change, signed.
  painter.bids = nullptr;
  painter.hover = QPointF(300, 100);
  mark = painter.hoverMark(kCanvas);
  ASSERT_TRUE(mark);
  EXPECT_EQ(mark->lines, QStringList({"Δ  +0.00  (+0.00%)", "P  43,251.50", "Q  1.900"}));
}

TEST_F(DepthChartWidgetTest, PriceLabelsThatWouldTouchGiveWayToTheEndsAndTheMid) {
  const struct {
    const char* what;
    double width;
    QStringList shown;
  } cases[] = {
      {"room for all seven", 900, {"43,248.50", "43,249.17", "43,249.83", "43,250.75", "43,251.42", "43,251.83", "43,252.25"}},
      {"too narrow beside the ends", 400, {"43,248.50", "43,249.83", "43,250.75", "43,251.42", "43,252.25"}},
      {"only the ends and the mid", 260, {"43,248.50", "43,250.75", "43,252.25"}},
  };
  shown(kBids, kAsks);
  const DepthChartPainter& painter = widget_->canvas()->painter();
  for (const auto& c : cases) {
    const std::vector<DepthChartPainter::AxisLabel> labels = painter.shownPriceAxisLabels({c.width, 200});
    QStringList texts;
    for (const auto& label : labels) texts << label.text;
    EXPECT_EQ(texts, c.shown) << c.what << ": " << texts.join(u' ').toStdString();
    for (size_t i = 1; i < labels.size(); ++i) {
      EXPECT_GE(labels[i].box.left() - labels[i - 1].box.right(), 3) << c.what << " " << labels[i].text.toStdString();
    }
  }
}

TEST_F(DepthChartWidgetTest, DecimalCountsOnlyGrowWhileTheViewLives) {
  shown(side({{43250.5, 1}}), side({{43250.25, 1}}));
  EXPECT_EQ(widget_->state().priceDecimals, 2);
  widget_->setOptions({side({{43250.5, 1}}), side({{0.00012345, 1}}), 200});
  EXPECT_EQ(widget_->state().priceDecimals, 8);
  widget_->setOptions({side({{43250, 1}}), side({{43251, 1}}), 200});
  EXPECT_EQ(widget_->state().priceDecimals, 8);
  EXPECT_EQ(widget_->canvas()->painter().fmtPrice(43250), "43,250.00000000");

  shown(side({{1, 0.05}}), nullptr);
  EXPECT_EQ(widget_->state().axisQtyDecimals, 5);
  widget_->setOptions({side({{1, 1234.5}}), nullptr, 200});
  EXPECT_EQ(widget_->state().axisQtyDecimals, 5) << "kept from the finer book";
  shown(side({{1, 1234.5}}), nullptr);
  EXPECT_EQ(widget_->state().axisQtyDecimals, 2);
  EXPECT_EQ(widget_->bidTotalText(), "1.23K");
}

TEST_F(DepthChartWidgetTest, RepaintsOnlyForNewListsCountsOrHover) {
  const DepthChartPainter base{.bids = kBids, .asks = kAsks, .hover = {{100, 100}}};
  struct Case {
    const char* what;
    void (*change)(DepthChartPainter&);
    bool repaint;
  };
  for (const Case& c : {
           Case{"nothing", [](DepthChartPainter&) {}, false},
           Case{"the same hover again", [](DepthChartPainter& p) { p.hover = QPointF(100, 100); }, false},
           Case{"equal bids in a new list", [](DepthChartPainter& p) {
                  p.bids = std::make_shared<std::vector<DepthPoint>>(*p.bids);
                }, true},
           Case{"new asks", [](DepthChartPainter& p) { p.asks = side({}); }, true},
           Case{"price decimals", [](DepthChartPainter& p) { p.priceDecimals = 3; }, true},
           Case{"axis decimals", [](DepthChartPainter& p) { p.axisQtyDecimals = 3; }, true},
           Case{"tip decimals", [](DepthChartPainter& p) { p.tipQtyDecimals = 3; }, true},
           Case{"hover moved", [](DepthChartPainter& p) { p.hover = QPointF(101, 100); }, true},
           Case{"hover gone", [](DepthChartPainter& p) { p.hover.reset(); }, true},
       }) {
    DepthChartPainter next = base;
    c.change(next);
    EXPECT_EQ(next.shouldRepaint(base), c.repaint) << c.what;
  }

  shown(kBids, kAsks);
  const detail::DepthChartCanvas& canvas = *widget_->canvas();
  const int asked = canvas.repaintsAsked();
  widget_->setOptions({kBids, kAsks, 200});
  hoverAt({100, 100});
  hoverAt({100, 100});
  EXPECT_EQ(canvas.repaintsAsked(), asked + 1) << "only the first hover";
  EXPECT_EQ(canvas.repaintsSkipped(), 2) << "the same lists, then the same hover";
  EXPECT_EQ(widget_->state().hover, QPointF(100, 100));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(widget_->canvas(), &leave);
  EXPECT_FALSE(widget_->state().hover);
  EXPECT_EQ(canvas.repaintsAsked(), asked + 2);
}

// The shaded area under the steps fades smoothly down every column, at
// whole and fractional pixel ratios and offsets alike: no row is shaded
// twice or left out where the area is filled piece by piece.
TEST_F(DepthChartWidgetTest, TheShadedAreaHasNoSeams) {
  DepthChartPainter chart;
  chart.bids = bookSide(60, 43250.5, -0.5, 0.8);
  chart.asks = bookSide(60, 43251, 0.5, 0.9);
  struct Case {
    double ratio;
    double offset;  // logical pixels above the canvas
  };
  for (const Case c : {Case{1, 0}, Case{1.5, 15}, Case{1.25, 7}, Case{2, 3}}) {
    SCOPED_TRACE(::testing::Message() << "ratio " << c.ratio << ", offset " << c.offset);
    QImage image((QSizeF(kCanvas.width(), kCanvas.height() + c.offset) * c.ratio).toSize(),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(c.ratio);
    image.fill(Qt::transparent);
    {
      QPainter p(&image);
      p.translate(0, c.offset);
      chart.paint(p, kCanvas);
    }
    const QRectF plot = DepthChartPainter::plotRect(kCanvas);
    const auto deviceRow = [&](double y) { return (y + c.offset) * c.ratio; };
    // Halfway between the two deepest bids, below the step line there and
    // clear of the grid lines and the axis.
    const double hw = plot.width() / 2;
    const int x = int((plot.center().x() - 58.5 / 59 * hw) * c.ratio);
    std::vector<double> gridRows;
    for (int k = 0; k <= 6; ++k) gridRows.push_back(deviceRow(plot.bottom() - k / 6.0 * plot.height()));
    const auto nearGrid = [&](int y) {
      return std::any_of(gridRows.begin(), gridRows.end(), [y](double g) { return std::fabs(y - g) < 3; });
    };
    int top = 0;
    while (top < image.height() && (qAlpha(image.pixel(x, top)) == 0 || nearGrid(top))) ++top;
    int checked = 0;
    for (int y = top + int(3 * c.ratio) + 2; y < int(deviceRow(plot.bottom() - 4)); ++y) {
      if (nearGrid(y) || nearGrid(y + 1)) continue;
      const int step = std::abs(qAlpha(image.pixel(x, y + 1)) - qAlpha(image.pixel(x, y)));
      EXPECT_LE(step, 2) << "rows " << y << " and " << y + 1;
      ++checked;
    }
    EXPECT_GT(checked, 60);  // rows of several bands
  }
}

TEST_F(DepthChartWidgetTest, BadBooksAndSizesPaintWhatTheyCanAndNeverFail) {
  auto tenThousand = bookSide(10000, 100, -0.01, 2);
  struct Case {
    const char* what;
    DepthPointList bids;
    DepthPointList asks;
    QSizeF size;
    bool paintsSomething;
  };
  for (const Case& c : {
           Case{"values that are no number", side({{kNaN, 1}, {10, kNaN}, {9, 2}}), side({{11, kNaN}}), kCanvas, true},
           Case{"infinite values", side({{kInf, kInf}, {10, 1}}), side({{-kInf, 1}, {12, kInf}}), kCanvas, true},
           Case{"negative values", side({{-10, -5}, {-11, -2}}), side({{-9, -1}, {-8, 3}}), kCanvas, true},
           Case{"one level per side", side({{10, 1}}), side({{11, 2}}), kCanvas, true},
           Case{"10,000 levels per side", tenThousand, bookSide(10000, 101, 0.01, 2), kCanvas, true},
           Case{"a plot of no width", kBids, kAsks, {60, 200}, false},
           Case{"a plot of no height", kBids, kAsks, {400, 46}, false},
           Case{"a canvas of no size", kBids, kAsks, {0, 0}, false},
           Case{"a size that is no number", kBids, kAsks, {kNaN, kNaN}, false},
           Case{"a size past any screen", kBids, kAsks, {kInf, 120}, true},
       }) {
    SCOPED_TRACE(c.what);
    const DepthChartPainter painter{.bids = c.bids, .asks = c.asks, .hover = {{kCx - 1, 100}}};
    EXPECT_EQ(!blank(paintedFrame(painter, c.size)), c.paintsSomething);
    (void)painter.hoverMark(c.size);
    for (const QString& label : painter.priceAxisLabels() + painter.qtyAxisLabels()) EXPECT_FALSE(label.isEmpty());
    // The view over the same book: totals and counts of whatever it holds.
    shown(c.bids, c.asks);
    EXPECT_FALSE(widget_->bidTotalText().isEmpty());
    EXPECT_FALSE(widget_->askTotalText().isEmpty());
    EXPECT_GE(*widget_->state().priceDecimals, 2);
    EXPECT_LE(*widget_->state().priceDecimals, 12);
    EXPECT_LE(*widget_->state().tipQtyDecimals, 8);
  }
}

}  // namespace
}  // namespace kw
