#pragma once

#include "foundation/observable.h"
#include "foundation/scheduler.h"
#include "pages/main/home/chart_board_layout.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace kw {

class AppShortcutHost;
class ChartBoardPanel;
class ChartWindowModel;
class ContextMenuHost;
class HomeController;
class TextWidget;

// The home chart board: the controller's charts as floating panels, placed
// from their models' offsets and sizes, stacked with the active one on top
// and clipped at the board's edges. It arranges them in a grid or a column
// queue on request and when the board changes size by more than a tenth,
// scales them instead once the user has moved or resized one, maximises the
// active panel, and shrinks panels into their tabs (a snapshot in an
// overlay) when they are minimised. Timers and after-frame steps run on the
// scheduler and check that the board still exists.
class ChartWindowBoard : public QWidget {
 public:
  static constexpr qint64 kDockAnimationMs = 320;
  static constexpr qint64 kArrangeAnimationMs = 280;
  // How long the board's size must hold before the panels follow a change
  // within the arrangement's tolerance.
  static constexpr qint64 kBoardSettleMs = 150;

  // `tabRect` finds the tab of a window key in board coordinates (the tab
  // strip lies below the board); none while the tab is not laid out.
  ChartWindowBoard(HomeController& controller, std::function<std::optional<QRectF>(const QString&)> tabRect = {},
                   QWidget* parent = nullptr);
  ~ChartWindowBoard() override;

  std::optional<QSizeF> boardSize() const { return boardSize_; }
  bool autoArrangeEnabled() const { return autoArrangeEnabled_; }
  ChartBoardPanel* panelFor(const QString& key) const;
  std::vector<ChartBoardPanel*> panelsInPaintOrder() const;
  bool isMinimizing(const QString& key) const { return minimizingKeys_.contains(key); }
  // The timer handles the board holds (those of timers not yet known to be done).
  size_t heldTimerCount() const { return timers_.size(); }
  bool isRestoring(const QString& key) const { return restoringKeys_.contains(key); }
  bool isArranging(const QString& key) const { return arrangingKeys_.contains(key); }
  bool showsEmptyText() const;
  ContextMenuHost* menuHost() const { return menuHost_; }

  // Board sizes reach the layout here (and from resizeEvent).
  void measure(QSizeF measured);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  using ChartPtr = std::shared_ptr<ChartWindowModel>;

  QString keyOf(const ChartWindowModel& model) const;
  void keepTimer(TimerHandle timer);
  std::vector<ChartPtr> visibleWindows() const;
  void syncPanels();
  void placePanel(ChartBoardPanel& panel);
  void restack();
  void watchModel(const ChartPtr& model);

  void maybeAutoArrange(QSizeF board);
  void autoArrangeTo(QSizeF board);
  void scaleWindowsToBoard(QSizeF from, QSizeF to);
  void applyArrangeByMode(QSizeF board, bool animated);
  void startArrangeTransition();
  void restoreMaximizedThenArrange(QSizeF board);
  void scheduleAutoFit(std::set<QString>& pending, const ChartPtr& model);
  void scheduleArrangeAutoFit(bool delayed);

  void syncMaximizeState();
  void maximizeActive(QSizeF board);
  void restoreAllMaximized();
  void restoreModelFromCache(ChartWindowModel& model, const QString& key);

  void startMinimizeAnimation(const QString& key);
  void startRestoreAnimation(const QString& key);
  QRectF dockRect(const QString& key) const;
  void animateSnapshot(const QString& key, QRectF from, QRectF to, bool fadeOut);

  // Pointer gestures of the panels.
  void activate(const QString& key);
  void startDrag(const QString& key, QPointF global);
  void updateDrag(const QString& key, QPointF global);
  void endDrag(const QString& key);
  void startResize(const QString& key, QPointF global, ChartBoardLayout::ResizeHandle handle);
  void updateResize(const QString& key, QPointF global);
  void endResize(const QString& key);
  void openContextMenu(const QString& key, QPoint global);

  HomeController& controller_;
  std::function<std::optional<QRectF>(const QString&)> tabRect_;
  AppShortcutHost* shortcutHost_ = nullptr;
  ContextMenuHost* menuHost_ = nullptr;
  QWidget* content_ = nullptr;
  TextWidget* emptyText_ = nullptr;
  std::map<QString, ChartBoardPanel*> panels_;

  std::optional<QString> activeKey_;
  std::optional<QSizeF> boardSize_;
  std::optional<QSizeF> lastStableBoardSize_;
  std::optional<QSizeF> lastArrangedBoardSize_;
  bool autoArrangeEnabled_ = true;
  quint64 arrangeGeneration_ = 0;

  struct Drag {
    QString key;
    QPointF startGlobal;
    QPointF startOffset;
  };
  std::optional<Drag> drag_;
  struct Resize {
    QString key;
    QPointF startGlobal;
    QRectF start;
    ChartBoardLayout::ResizeHandle handle = ChartBoardLayout::ResizeHandle::none;
  };
  std::optional<Resize> resize_;

  std::map<QString, QRectF> maximizeCache_;
  std::set<QString> minimizingKeys_;
  std::set<QString> restoringKeys_;
  std::set<QString> restoreStartKeys_;
  std::set<QString> arrangingKeys_;
  std::set<QString> restoreAutoFitPending_;
  std::set<QString> maximizedAutoFitPending_;
  std::set<QString> boardResizeAutoFitPending_;

  std::vector<TimerHandle> timers_;
  TimerHandle boardSettle_;
  Lifetime modelWatch_;
  Lifetime lifetime_;
};

}  // namespace kw
