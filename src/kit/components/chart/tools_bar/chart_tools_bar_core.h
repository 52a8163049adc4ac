#pragma once

#include "foundation/observable.h"
#include "jov_view_chart/core/chart_pointer_mode.h"
#include "kit/components/chart/tools_bar/chart_drawing_tools.h"
#include "kit/components/chart/tools_bar/chart_tools_bar_context.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QScrollArea;

namespace kw {

class ChartToolbarSlot;
class TextWidget;

// Opens the indicator picker for a chart's list; each chosen option goes
// to the toggle.
using ChartIndicatorsOpener = std::function<void(QWidget* buildContext, ObservableList<ChartIndicator>& indicators,
                                                 std::function<void(const ChartIndicatorOption&)> toggle)>;

struct ChartToolsBarCoreOptions {
  // The host's pointer mode, which the chart view also reads.
  ObservableValue<ChartPointerMode>* pointerMode = nullptr;
  // The chart the strip acts on; none while no chart is open.
  std::function<std::optional<ChartToolsBarContext>()> contextResolver{};
  // Told by the host when the resolver's answer may have changed (the active
  // panel, the panel list); may be null.
  Signal<>* contextChanged = nullptr;
  // Absent until the indicator window exists: a tap prints that it is not there.
  ChartIndicatorsOpener openIndicators{};
};

// The one-line strip above a chart: pointer mode, the drawing tools, the
// interval, zoom, arrangement, back-to-latest, auto trading, new order, the
// chart type, indicators and refresh. It keeps no state: each of its 34
// places is a slot that rebuilds from a fresh context when what it read
// changes, so a tool change rebuilds the tool slots only and a pointer-mode
// change rebuilds the pointer buttons and the three pickers (closing their
// open menus).
class ChartToolsBarCore : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSlotCount = 34;
  static constexpr int kHeight = 36;

  explicit ChartToolsBarCore(ChartToolsBarCoreOptions options, QWidget* parent = nullptr);
  ~ChartToolsBarCore() override;

  // In strip order.
  const std::vector<ChartToolbarSlot*>& slots() const { return slots_; }
  ChartToolbarSlot* slotNamed(const QString& name) const;
  // Builds of each slot since the strip was made, in strip order.
  std::vector<int> buildCounts() const;
  // Every slot afresh (what a host without fine-grained changes would do).
  void rebuildAll();

  QSize sizeHint() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  using Context = std::optional<ChartToolsBarContext>;
  using Builder = std::function<QWidget*(const Context&, ChartToolbarSlot&)>;
  void add(const QString& name, Builder builder);
  void addGap();
  void addSeparator();

  QWidget* buildPointerButton(ChartPointerMode mode, ChartToolbarSlot& slot);
  QWidget* buildIntervalAction(const Context& context, ChartToolbarSlot& slot);
  QWidget* buildChartStyleAction(const Context& context, ChartToolbarSlot& slot);
  QWidget* buildIndicatorsAction(const Context& context, ChartToolbarSlot& slot);
  QWidget* buildArrangement(const Context& context);
  QWidget* buildAutoTrading(ChartToolbarSlot& slot);
  // Shows as many button labels as the row has room for.
  void fitLabels();
  std::vector<TextWidget*> buttonLabels() const;
  static int labelRoom(const TextWidget* label);
  int fullRowWidth() const;

  ChartToolsBarCoreOptions options_;
  std::shared_ptr<const ChartDrawingToolMetas> metas_;
  QScrollArea* scroll_;
  QWidget* row_;
  std::vector<ChartToolbarSlot*> slots_;
};

}  // namespace kw
