#pragma once

#include "foundation/observable.h"
#include "jov_view_chart/widget/chart_top_bar_readout.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

namespace kw {

class ChartButtonWidget;
class JovChartController;
class JovChartWidget;
class QuickTradePanel;

// The bar along the chart's top edge: the depth and quick-trade buttons, the
// symbol title, the read-out of the crosshair's candle (else the last), the
// host's top-right controls and, while open, the quick-trade panel under
// them. The chart hands itself over on every layout (sync); between those
// only a crosshair change repaints the read-out.
//
//   auto* bar = new ChartTopBar;
//   chart->setTopBar(bar);  // the chart parents, places and syncs it
class ChartTopBar : public QWidget {
 public:
  static constexpr int kPadding = 4;
  static constexpr int kRowHeight = 14;
  static constexpr int kIconSize = 14;
  static constexpr int kPanelGap = 6;
  static constexpr int kOverlayGap = 8;
  static constexpr int kOverlayMaxWidth = 280;
  static constexpr double kTextSize = 11;

  explicit ChartTopBar(QWidget* parent = nullptr);
  ~ChartTopBar() override;

  // Takes the chart's options, style and panel state.
  void sync(JovChartWidget& chart);

  // What the bar shows above the legends: 0 when it shows nothing, the
  // estimate while the panel is open, else the measured height where that
  // is larger than the estimate.
  static double resolvedHeight(bool visible, bool panelShown, bool hasTopRightOverlay, double measured);
  // The height the bar's content takes.
  int measuredHeight() const;
  // The height of its row alone, without the quick-trade panel under it.
  int rowHeight() const;
  // Where the quick-trade panel lies in the bar; empty while it is not shown.
  QRect panelRect() const;
  // The opaque colour under the bar's row.
  QColor groundColor() const;

  const ChartTopBarReadout& readout() const { return readout_; }
  // The first row's text as painted, parts separated by "|".
  QString rowText() const;
  QuickTradePanel* panel() const { return panel_; }
  ChartButtonWidget* depthButton() const { return depth_; }
  ChartButtonWidget* tradeButton() const { return trade_; }
  int readoutBuilds() const { return readoutBuilds_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Segment {
    QString text;
    QColor color;
    double gapBefore = 0;
  };

  void rebuildReadout();
  void rebuildButtons();
  void syncPanel();
  void layOutRow();
  std::vector<Segment> segments() const;
  const JovChartStyle& style() const;

  QPointer<JovChartWidget> chart_;
  JovChartController* controller_ = nullptr;
  std::shared_ptr<const JovChartStyle> style_;
  ChartTopBarReadout readout_;
  int readoutBuilds_ = 0;
  ChartButtonWidget* depth_ = nullptr;
  ChartButtonWidget* trade_ = nullptr;
  QString depthTip_;
  QString tradeTip_;
  QuickTradePanel* panel_ = nullptr;
  QPointer<QWidget> overlay_;
  // Where the painted texts start and end in the first row.
  double textLeft_ = 0;
  double textRight_ = 0;
  Lifetime crosshair_;
};

}  // namespace kw
