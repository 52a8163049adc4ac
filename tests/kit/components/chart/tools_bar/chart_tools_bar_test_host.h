#pragma once

#include "common/utils/chart_toolbar_settings.h"
#include "jov_view_chart/core/drawing/drawing_controller.h"
#include "jov_view_chart/core/jov_chart_controller.h"
#include "kit/components/chart/tools_bar/chart_tools_bar_context.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/icons/icon_widget.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace kw::test {

// The toolbar's settings held in memory: a change writes nothing.
class MemoryChartToolbarSettings : public ChartToolbarSettings {
 public:
  explicit MemoryChartToolbarSettings(QString source = QStringLiteral("Binance"), bool autoTrading = false)
      : source_(std::move(source)), autoTrading_(autoTrading) {}
  ObservableValue<QString>& defaultDataSource() override { return source_; }
  ObservableValue<bool>& autoTradingEnabled() override { return autoTrading_; }
  QCoro::Task<void> updateAutoTradingEnabled(bool enabled) override {
    autoTrading_.set(enabled);
    co_return;
  }

 private:
  ObservableValue<QString> source_;
  ObservableValue<bool> autoTrading_;
};

// A drawing that paints nothing; the toolbar only counts and clears them.
class BlankDrawing final : public DrawingObject {
 public:
  void paint(QPainter&, const ToScreen&) override {}
  void paintSelection(QPainter&, const ToScreen&) override {}
};

// The chart host the toolbar resolves: the real chart controllers and the
// observables a board panel owns, with recording callbacks.
struct StandInChartHost {
  JovChartController chart;
  DrawingController drawings;
  ObservableValue<QString> activeToolName;
  ObservableValue<ChartToolGroupMap> lastToolByGroup;
  ObservableList<ChartIndicator> indicators;
  ObservableValue<ChartStyle> chartStyle{ChartStyle::candles};
  QString interval = QStringLiteral("15m");
  QStringList calls;
  bool arrangements = true;

  ChartToolsBarContext context() {
    ChartToolsBarContext c{.activeToolName = &activeToolName,
                           .lastToolByGroup = &lastToolByGroup,
                           .chartController = &chart,
                           .drawingController = &drawings,
                           .indicators = &indicators,
                           .chartStyle = &chartStyle};
    c.getChartStyle = [this] { return chartStyle.current(); };
    c.onChartStyleChanged = [this](ChartStyle s) {
      calls << "style " + enumName(s);
      chartStyle.set(s);
    };
    c.onRefresh = [this] { calls << "refresh"; };
    c.onCreateOrder = [this] { calls << "order"; };
    c.getInterval = [this] { return interval; };
    c.onIntervalChanged = [this](const QString& v) { calls << "interval " + v; };
    if (arrangements) {
      c.onGridArrange = [this] { calls << "grid"; };
      c.onColumnArrange = [this] { calls << "column"; };
    }
    c.onToggleIndicator = [this](const ChartIndicatorOption& o) { calls << "indicator " + o.name; };
    return c;
  }
};

inline ButtonWidget* buttonNamed(QWidget& root, const QString& name) {
  return root.findChild<ButtonWidget*>(name);
}

// The asset of the SVG a button shows; empty when it shows none.
inline QString iconOf(ButtonWidget* button) {
  if (!button) return {};
  auto* icon = qobject_cast<IconWidget*>(button->content());
  if (!icon) icon = button->content() ? button->content()->findChild<IconWidget*>() : nullptr;
  return icon ? icon->assetPath() : QString();
}

inline bool looksSelected(ButtonWidget* button) {
  return button && button->options().borderColor && button->options().borderColor->resolve().alpha() == 255;
}

}  // namespace kw::test
