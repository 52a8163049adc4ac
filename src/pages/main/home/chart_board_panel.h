#pragma once

#include "foundation/observable.h"
#include "jov_view_chart/widget/jov_chart_widget_options.h"
#include "pages/main/home/chart_board_layout.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QStackedLayout;

namespace kw {

class BlueprintTradeMountDropTarget;
class ChartMountedBlueprintBadge;
class ChartWindowModel;
class ChartWindowChartView;
class HomeController;
class IconWidget;
class TextWidget;

// What a panel asks of its board: the board keeps the drag, resize and
// hover state of all its panels and decides what a gesture does.
struct ChartBoardPanelHost {
  std::function<void(const QString& key)> activate{};
  std::function<void(const QString& key, QPointF global)> startDrag{};
  std::function<void(const QString& key, QPointF global)> updateDrag{};
  std::function<void(const QString& key)> endDrag{};
  std::function<void(const QString& key, QPointF global, ChartBoardLayout::ResizeHandle handle)> startResize{};
  std::function<void(const QString& key, QPointF global)> updateResize{};
  std::function<void(const QString& key)> endResize{};
  // The chart's secondary press, at this global position.
  std::function<void(const QString& key, QPoint global)> openContextMenu{};
  // The board's active key and whether a gesture of this panel runs.
  std::function<bool(const QString& key)> isActive{};
};

// One chart panel of the home board: a 32-high header (title, contract,
// interval, window buttons) over the live chart, or the loading and empty
// states. It draws rounded with a shadow unless maximised, when the header
// goes (the home toolbar carries its buttons). Resize grips lie along the
// left, right and bottom edges.
class ChartBoardPanel : public QWidget {
 public:
  static constexpr int kHeaderHeight = 32;

  ChartBoardPanel(HomeController& controller, std::shared_ptr<ChartWindowModel> model, ChartBoardPanelHost host,
                  QWidget* parent = nullptr);
  ~ChartBoardPanel() override;

  const std::shared_ptr<ChartWindowModel>& model() const { return model_; }
  QString key() const { return key_; }
  // The header's badge of the chart's mounted blueprint.
  ChartMountedBlueprintBadge* mountBadge() const;
  // Around the chart: a blueprint dropped there is mounted on it.
  BlueprintTradeMountDropTarget* dropTarget() const { return dropTarget_; }
  // Redraws the active look (header colours).
  void syncActive();
  // Shows the header and frame for the maximised flag.
  void syncMaximized();

  // The header title: prefix and suffix when both are set, else the symbol.
  static QString titleOf(const ChartWindowModel& model);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class Header;
  class Grip;

  void buildBody();
  void decorateChart(JovChartWidgetOptions& options);
  void syncBody();
  void layoutChildren();
  void watchPresses(QWidget* root);

  HomeController& controller_;
  std::shared_ptr<ChartWindowModel> model_;
  ChartBoardPanelHost host_;
  QString key_;
  Header* header_ = nullptr;
  QWidget* body_ = nullptr;
  // Around the body: a blueprint dropped on the chart is mounted on it.
  BlueprintTradeMountDropTarget* dropTarget_ = nullptr;
  QStackedLayout* bodyStack_ = nullptr;
  QWidget* loadingView_ = nullptr;
  QWidget* emptyView_ = nullptr;
  ChartWindowChartView* chartView_ = nullptr;
  Grip* leftGrip_ = nullptr;
  Grip* rightGrip_ = nullptr;
  Grip* bottomGrip_ = nullptr;
  Lifetime lifetime_;
};

}  // namespace kw
