#include "pages/main/home/chart_window_board.h"

#include "foundation/async.h"
#include "kit/components/chart/chart_context_menu.h"
#include "kit/components/chart/chart_window_openers.h"
#include "kit/style/kit_color.h"
#include "kit/widgets/menus/context_menu_host.h"
#include "kit/widgets/text_widget.h"
#include "pages/main/controllers/home_controller.h"
#include "pages/main/home/chart_board_panel.h"
#include "pages/main/home/home_chart_panel.h"
#include "pages/window/chart/chart_window_panel.h"
#include "pages/window/shortcuts/window_shortcut_scopes.h"
#include "shell/shortcuts/app_shortcut_host.h"
#include "trading/chart_window/chart_window_model.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QVariantAnimation>

#include <algorithm>

namespace kw {

namespace {

constexpr KitColorRole kBoardGround = KitColorRole::boardGround;

// The board's dark ground with its panels as children, clipped at its edges.
class BoardContent : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), KitColor(kBoardGround).resolve());
  }
};

QRect toPixels(const QRectF& r) { return r.toAlignedRect(); }

}  // namespace

ChartWindowBoard::ChartWindowBoard(HomeController& controller,
                                   std::function<std::optional<QRectF>(const QString&)> tabRect, QWidget* parent)
    : QWidget(parent), controller_(controller), tabRect_(std::move(tabRect)) {
  content_ = new BoardContent();
  menuHost_ = new ContextMenuHost(content_, ContextMenuHostOptions{.menuWidth = 230});
  // Chart keys act on the board's active panel.
  shortcutHost_ = new AppShortcutHost(menuHost_, WindowShortcutScopes::withGlobal(WindowShortcutScopes::chart()),
                                      Value::map(), this);
  // Keys reach it once a press has put the focus in a chart.
  shortcutHost_->setAutofocus(false);
  emptyText_ = new TextWidget({.text = QStringLiteral("no_chart_window"),
                               .color = KitColorRole::secondaryText,
                               .textAlign = TextAlign::center},
                              content_);
  const QString active = controller_.activeChartWindowKey.current();
  if (!active.isEmpty()) activeKey_ = active;

  controller_.arrangeRequestVersion.changes([this](const qint64&) {
    if (boardSize_) restoreMaximizedThenArrange(*boardSize_);
  }, lifetime_);
  controller_.activeChartWindowKey.changes([this](const QString& key) {
    activeKey_ = key.isEmpty() ? std::nullopt : std::optional<QString>(key);
    restack();
    for (auto& [k, panel] : panels_) panel->syncActive();
  }, lifetime_);
  controller_.minimizeRequestVersion.changes([this](const qint64&) {
    const QString key = controller_.minimizeRequestKey.current();
    if (!key.isEmpty()) startMinimizeAnimation(key);
  }, lifetime_);
  controller_.restoreRequestVersion.changes([this](const qint64&) {
    const QString key = controller_.restoreRequestKey.current();
    if (!key.isEmpty()) startRestoreAnimation(key);
  }, lifetime_);
  controller_.isChartMaximized.changes([this](const bool&) { syncMaximizeState(); }, lifetime_);
  controller_.activeChartWindowKey.changes([this](const QString&) {
    if (controller_.isChartMaximized.current()) syncMaximizeState();
  }, lifetime_);
  controller_.chartWindows.changes([this](const std::vector<ChartPtr>&) { syncPanels(); }, lifetime_);
  syncPanels();
}

ChartWindowBoard::~ChartWindowBoard() {
  modelWatch_.release();
  lifetime_.release();
}

void ChartWindowBoard::keepTimer(TimerHandle timer) {
  // A fired or cancelled timer's handle is of no further use.
  std::erase_if(timers_, [](const TimerHandle& t) { return !t.isActive(); });
  timers_.push_back(std::move(timer));
}

QString ChartWindowBoard::keyOf(const ChartWindowModel& model) const { return controller_.chartWindowKey(model); }

std::vector<ChartWindowBoard::ChartPtr> ChartWindowBoard::visibleWindows() const {
  std::vector<ChartPtr> out;
  for (const ChartPtr& model : controller_.chartWindows.items()) {
    if (!model->minimized().current() || minimizingKeys_.contains(keyOf(*model))) out.push_back(model);
  }
  return out;
}

ChartBoardPanel* ChartWindowBoard::panelFor(const QString& key) const {
  const auto found = panels_.find(key);
  return found == panels_.end() ? nullptr : found->second;
}

bool ChartWindowBoard::showsEmptyText() const { return !emptyText_->isHidden(); }

std::vector<ChartBoardPanel*> ChartWindowBoard::panelsInPaintOrder() const {
  std::vector<ChartBoardPanel*> out;
  for (QObject* child : content_->children()) {
    if (auto* panel = dynamic_cast<ChartBoardPanel*>(child); panel && !panel->isHidden()) out.push_back(panel);
  }
  return out;
}

void ChartWindowBoard::watchModel(const ChartPtr& model) {
  const QString key = keyOf(*model);
  const auto place = [this, key](auto&&...) {
    if (ChartBoardPanel* panel = panelFor(key)) placePanel(*panel);
  };
  model->position().changes(place, modelWatch_);
  model->size().changes(place, modelWatch_);
  model->maximized().changes([this, key](const bool&) {
    if (ChartBoardPanel* panel = panelFor(key)) {
      panel->syncMaximized();
      placePanel(*panel);
    }
  }, modelWatch_);
  model->minimized().changes([this](const bool&) { syncPanels(); }, modelWatch_);
}

void ChartWindowBoard::syncPanels() {
  modelWatch_.release();
  std::set<QString> listed;
  ChartBoardPanelHost host;
  host.activate = [this](const QString& key) { activate(key); };
  host.startDrag = [this](const QString& key, QPointF g) { startDrag(key, g); };
  host.updateDrag = [this](const QString& key, QPointF g) { updateDrag(key, g); };
  host.endDrag = [this](const QString& key) { endDrag(key); };
  host.startResize = [this](const QString& key, QPointF g, ChartBoardLayout::ResizeHandle h) { startResize(key, g, h); };
  host.updateResize = [this](const QString& key, QPointF g) { updateResize(key, g); };
  host.endResize = [this](const QString& key) { endResize(key); };
  host.openContextMenu = [this](const QString& key, QPoint g) { openContextMenu(key, g); };
  host.isActive = [this](const QString& key) { return activeKey_ && *activeKey_ == key; };
  for (const ChartPtr& model : controller_.chartWindows.items()) {
    const QString key = keyOf(*model);
    listed.insert(key);
    watchModel(model);
    ChartBoardPanel* panel = panelFor(key);
    if (panel && panel->model() != model) {
      // The same key on a new model (an interval changed back): a new panel.
      panel->deleteLater();
      panel->hide();
      panels_.erase(key);
      panel = nullptr;
    }
    if (!panel) {
      panel = new ChartBoardPanel(controller_, model, host, content_);
      panels_[key] = panel;
    }
  }
  for (auto it = panels_.begin(); it != panels_.end();) {
    if (listed.contains(it->first)) {
      ++it;
      continue;
    }
    it->second->hide();
    it->second->deleteLater();
    it = panels_.erase(it);
  }
  for (auto& [key, panel] : panels_) placePanel(*panel);
  restack();
  emptyText_->setVisible(visibleWindows().empty());
  if (boardSize_) maybeAutoArrange(*boardSize_);
}

void ChartWindowBoard::placePanel(ChartBoardPanel& panel) {
  const ChartPtr& model = panel.model();
  const QString key = panel.key();
  const bool visible = !model->minimized().current() || minimizingKeys_.contains(key);
  // While it docks or undocks, its snapshot stands in for it.
  const bool docked = minimizingKeys_.contains(key) || restoringKeys_.contains(key);
  panel.setVisible(visible && !docked);
  panel.setAttribute(Qt::WA_TransparentForMouseEvents, docked || arrangingKeys_.contains(key));
  const QRect target = toPixels(QRectF(model->position().current(), model->size().current()));
  if (arrangingKeys_.contains(key) && panel.isVisible() && panel.geometry() != target) {
    auto* slide = new QPropertyAnimation(&panel, "geometry", &panel);
    slide->setDuration(int(kArrangeAnimationMs));
    slide->setEasingCurve(QEasingCurve::OutCubic);
    slide->setEndValue(target);
    slide->start(QAbstractAnimation::DeleteWhenStopped);
    return;
  }
  if (panel.geometry() != target) panel.setGeometry(target);
}

void ChartWindowBoard::restack() {
  std::vector<ChartPtr> order = visibleWindows();
  if (activeKey_) {
    const auto active = std::find_if(order.begin(), order.end(), [&](const ChartPtr& m) { return keyOf(*m) == *activeKey_; });
    if (active != order.end()) std::rotate(active, active + 1, order.end());
  }
  for (const ChartPtr& model : order) {
    if (ChartBoardPanel* panel = panelFor(keyOf(*model))) panel->raise();
  }
}

// ---- Measuring and arranging -----------------------------------------------

void ChartWindowBoard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  shortcutHost_->setGeometry(rect());
  content_->setGeometry(QRect(QPoint(), size()));
  const int textHeight = emptyText_->sizeHint().height();
  emptyText_->setGeometry(0, (height() - textHeight) / 2, width(), textHeight);
  measure(QSizeF(size()));
}

void ChartWindowBoard::measure(QSizeF measured) {
  const std::optional<QSizeF> reference = lastStableBoardSize_ ? lastStableBoardSize_ : boardSize_;
  QSizeF effective = measured;
  if (ChartBoardLayout::isTransientBoardSize(measured, reference)) {
    if (lastStableBoardSize_) {
      effective = *lastStableBoardSize_;
    } else if (boardSize_) {
      effective = *boardSize_;
    }
  } else {
    lastStableBoardSize_ = measured;
  }
  const std::optional<QSizeF> previous = boardSize_;
  boardSize_ = effective;
  if (previous && *previous != effective) {
    const QSizeF from = *previous;
    keepTimer(scheduler().post([this, guard = lifetime_.guard(), from, effective] {
      if (!guard) return;
      if (controller_.isChartMaximized.current()) {
        syncMaximizeState();
      } else if (!autoArrangeEnabled_) {
        scaleWindowsToBoard(from, effective);
      }
    }));
  }
  maybeAutoArrange(effective);
  // The tolerance keeps a drag from rearranging every frame; once the size
  // holds, arranged panels follow it, so a drag never ends with a gap or a cut.
  if (previous && *previous != effective) {
    boardSettle_.cancel();
    boardSettle_ = scheduler().singleShot(kBoardSettleMs, [this, guard = lifetime_.guard()] {
      if (!guard || !boardSize_ || !lastArrangedBoardSize_ || *boardSize_ == *lastArrangedBoardSize_) return;
      if (!autoArrangeEnabled_ || controller_.isChartMaximized.current() || controller_.chartWindows.empty()) return;
      autoArrangeTo(*boardSize_);
    });
  }
}

void ChartWindowBoard::maybeAutoArrange(QSizeF board) {
  if (!autoArrangeEnabled_ || controller_.isChartMaximized.current()) return;
  if (board.width() <= 0 || board.height() <= 0 || controller_.chartWindows.empty()) return;
  if (!ChartBoardLayout::arrangementDue(board, lastArrangedBoardSize_)) return;
  // Taken now, so the frames until the step runs do not ask again.
  lastArrangedBoardSize_ = board;
  keepTimer(scheduler().post([this, guard = lifetime_.guard(), board] {
    if (guard) autoArrangeTo(board);
  }));
}

void ChartWindowBoard::autoArrangeTo(QSizeF board) {
  applyArrangeByMode(board, false);
  scheduleArrangeAutoFit(false);
  lastArrangedBoardSize_ = board;
}

void ChartWindowBoard::scaleWindowsToBoard(QSizeF from, QSizeF to) {
  if (from.width() <= 0 || from.height() <= 0 || to.width() <= 0 || to.height() <= 0) return;
  for (const ChartPtr& model : controller_.chartWindows.items()) {
    if (model->minimized().current() || model->maximized().current()) continue;
    const QRectF scaled =
        ChartBoardLayout::scalePanel(QRectF(model->position().current(), model->size().current()), from, to);
    model->size().set(scaled.size());
    model->position().set(scaled.topLeft());
    scheduleAutoFit(boardResizeAutoFitPending_, model);
  }
  lastArrangedBoardSize_ = to;
}

void ChartWindowBoard::applyArrangeByMode(QSizeF board, bool animated) {
  if (animated) startArrangeTransition();
  const std::vector<ChartPtr> visible = visibleWindows();
  if (visible.empty()) return;
  const int n = int(visible.size());
  const std::vector<QRectF> rects = controller_.arrangeMode.current() == ChartWindowArrangeMode::columnQueue
                                        ? ChartBoardLayout::arrangeColumnQueue(n, board)
                                        : ChartBoardLayout::arrangeGrid(n, board);
  for (size_t i = 0; i < visible.size(); ++i) {
    visible[i]->size().set(rects[i].size());
    visible[i]->position().set(rects[i].topLeft());
  }
}

void ChartWindowBoard::startArrangeTransition() {
  std::set<QString> keys;
  for (const ChartPtr& model : visibleWindows()) {
    if (!model->minimized().current() && !model->maximized().current()) keys.insert(keyOf(*model));
  }
  if (keys.empty()) return;
  const quint64 generation = ++arrangeGeneration_;
  arrangingKeys_ = keys;
  for (const QString& key : keys) {
    if (ChartBoardPanel* panel = panelFor(key)) panel->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  }
  keepTimer(scheduler().singleShot(kArrangeAnimationMs, [this, guard = lifetime_.guard(), generation, keys] {
    if (!guard || arrangeGeneration_ != generation) return;
    for (const QString& key : keys) arrangingKeys_.erase(key);
    for (const QString& key : keys) {
      if (ChartBoardPanel* panel = panelFor(key)) placePanel(*panel);
    }
  }));
}

void ChartWindowBoard::restoreMaximizedThenArrange(QSizeF board) {
  const bool anyMaximized = std::any_of(controller_.chartWindows.items().begin(), controller_.chartWindows.items().end(),
                                        [](const ChartPtr& m) { return m->maximized().current(); });
  if (!controller_.isChartMaximized.current() && !anyMaximized) {
    applyArrangeByMode(board, true);
    scheduleArrangeAutoFit(true);
    return;
  }
  controller_.restoreAllMaximized();
  restoreAllMaximized();
  keepTimer(scheduler().post([this, guard = lifetime_.guard(), board] {
    if (!guard) return;
    applyArrangeByMode(board, true);
    scheduleArrangeAutoFit(true);
  }));
}

void ChartWindowBoard::scheduleAutoFit(std::set<QString>& pending, const ChartPtr& model) {
  const QString key = keyOf(*model);
  if (pending.contains(key)) return;
  pending.insert(key);
  std::weak_ptr<ChartWindowModel> weak = model;
  keepTimer(scheduler().post([guard = lifetime_.guard(), &pending, key, weak] {
    if (!guard) return;
    pending.erase(key);
    if (const ChartPtr live = weak.lock(); live && !live->disposed()) live->chartController().resetToEnd(0.8);
  }));
}

void ChartWindowBoard::scheduleArrangeAutoFit(bool delayed) {
  if (delayed) {
    keepTimer(scheduler().singleShot(kArrangeAnimationMs, [this, guard = lifetime_.guard()] {
      if (guard) scheduleArrangeAutoFit(false);
    }));
    return;
  }
  for (const ChartPtr& model : controller_.chartWindows.items()) {
    if (!model->minimized().current() && !model->maximized().current()) scheduleAutoFit(boardResizeAutoFitPending_, model);
  }
}

// ---- Maximising ----------------------------------------------------------------

void ChartWindowBoard::syncMaximizeState() {
  if (!boardSize_) return;
  if (controller_.isChartMaximized.current()) {
    maximizeActive(*boardSize_);
  } else {
    restoreAllMaximized();
  }
}

void ChartWindowBoard::maximizeActive(QSizeF board) {
  const QString active = controller_.activeChartWindowKey.current();
  if (active.isEmpty()) return;
  for (const ChartPtr& model : controller_.chartWindows.items()) {
    const QString key = keyOf(*model);
    if (key != active) {
      if (model->maximized().current()) restoreModelFromCache(*model, key);
      continue;
    }
    if (!model->maximized().current()) maximizeCache_[key] = QRectF(model->position().current(), model->size().current());
    const QRectF full = ChartBoardLayout::maximizedRect(board);
    model->position().set(full.topLeft());
    model->size().set(full.size());
    model->maximized().set(true);
    scheduleAutoFit(maximizedAutoFitPending_, model);
  }
  restack();
}

void ChartWindowBoard::restoreAllMaximized() {
  for (const ChartPtr& model : controller_.chartWindows.items()) {
    if (model->maximized().current()) restoreModelFromCache(*model, keyOf(*model));
  }
}

void ChartWindowBoard::restoreModelFromCache(ChartWindowModel& model, const QString& key) {
  if (const auto cached = maximizeCache_.find(key); cached != maximizeCache_.end()) {
    model.position().set(cached->second.topLeft());
    model.size().set(cached->second.size());
    maximizeCache_.erase(cached);
  }
  model.maximized().set(false);
  for (const ChartPtr& listed : controller_.chartWindows.items()) {
    if (listed.get() == &model) scheduleAutoFit(restoreAutoFitPending_, listed);
  }
}

// ---- Minimise and restore --------------------------------------------------------

QRectF ChartWindowBoard::dockRect(const QString& key) const {
  if (tabRect_) {
    if (const std::optional<QRectF> tab = tabRect_(key)) return *tab;
  }
  int index = 0;
  const auto& items = controller_.chartWindows.items();
  for (size_t i = 0; i < items.size(); ++i) {
    if (keyOf(*items[i]) == key) index = int(i);
  }
  return ChartBoardLayout::fallbackDockRect(index, boardSize_.value_or(QSizeF(size())));
}

void ChartWindowBoard::animateSnapshot(const QString& key, QRectF from, QRectF to, bool fadeOut) {
  ChartBoardPanel* panel = panelFor(key);
  if (!panel || panel->size().isEmpty()) return;
  const QPixmap snapshot = panel->grab();
  auto* ghost = new QLabel(content_);
  ghost->setAttribute(Qt::WA_TransparentForMouseEvents);
  ghost->setScaledContents(true);
  ghost->setPixmap(snapshot);
  auto* opacity = new QGraphicsOpacityEffect(ghost);
  ghost->setGraphicsEffect(opacity);
  ghost->setGeometry(toPixels(from));
  ghost->show();
  ghost->raise();
  auto* motion = new QVariantAnimation(ghost);
  motion->setDuration(int(kDockAnimationMs));
  motion->setEasingCurve(QEasingCurve::InOutCubic);
  motion->setStartValue(0.0);
  motion->setEndValue(1.0);
  QObject::connect(motion, &QVariantAnimation::valueChanged, ghost, [ghost, opacity, from, to, fadeOut](const QVariant& v) {
    const double t = v.toDouble();
    const QRectF r(from.x() + (to.x() - from.x()) * t, from.y() + (to.y() - from.y()) * t,
                   from.width() + (to.width() - from.width()) * t, from.height() + (to.height() - from.height()) * t);
    ghost->setGeometry(toPixels(r));
    opacity->setOpacity(fadeOut ? 1 - t : t);
  });
  QObject::connect(motion, &QVariantAnimation::finished, ghost, &QObject::deleteLater);
  motion->start(QAbstractAnimation::DeleteWhenStopped);
}

void ChartWindowBoard::startMinimizeAnimation(const QString& key) {
  if (controller_.isChartMaximized.current() || minimizingKeys_.contains(key)) return;
  ChartBoardPanel* panel = panelFor(key);
  if (panel && panel->isVisible()) animateSnapshot(key, QRectF(panel->geometry()), dockRect(key), true);
  minimizingKeys_.insert(key);
  restoringKeys_.erase(key);
  restoreStartKeys_.erase(key);
  if (panel) placePanel(*panel);
  keepTimer(scheduler().singleShot(kDockAnimationMs, [this, guard = lifetime_.guard(), key] {
    if (!guard) return;
    minimizingKeys_.erase(key);
    syncPanels();
  }));
}

void ChartWindowBoard::startRestoreAnimation(const QString& key) {
  if (controller_.isChartMaximized.current()) return;
  minimizingKeys_.erase(key);
  restoringKeys_.insert(key);
  restoreStartKeys_.insert(key);
  syncPanels();
  ChartBoardPanel* panel = panelFor(key);
  if (panel) {
    const QRectF target(panel->model()->position().current(), panel->model()->size().current());
    // The snapshot needs the panel laid out at its own place first.
    panel->setGeometry(toPixels(target));
    animateSnapshot(key, dockRect(key), target, false);
  }
  keepTimer(scheduler().post([this, guard = lifetime_.guard(), key] {
    if (guard) restoreStartKeys_.erase(key);
  }));
  keepTimer(scheduler().singleShot(kDockAnimationMs, [this, guard = lifetime_.guard(), key] {
    if (!guard) return;
    restoringKeys_.erase(key);
    if (ChartBoardPanel* p = panelFor(key)) placePanel(*p);
  }));
}

// ---- Gestures ----------------------------------------------------------------

void ChartWindowBoard::activate(const QString& key) {
  activeKey_ = key;
  restack();
  controller_.setActiveChartWindowKey(key);
}

void ChartWindowBoard::startDrag(const QString& key, QPointF global) {
  ChartBoardPanel* panel = panelFor(key);
  if (!panel || panel->model()->maximized().current()) return;
  autoArrangeEnabled_ = false;
  drag_ = Drag{key, global, panel->model()->position().current()};
  activate(key);
}

void ChartWindowBoard::updateDrag(const QString& key, QPointF global) {
  if (!drag_ || drag_->key != key) return;
  if (ChartBoardPanel* panel = panelFor(key)) panel->model()->position().set(drag_->startOffset + (global - drag_->startGlobal));
}

void ChartWindowBoard::endDrag(const QString& key) {
  if (drag_ && drag_->key == key) drag_.reset();
}

void ChartWindowBoard::startResize(const QString& key, QPointF global, ChartBoardLayout::ResizeHandle handle) {
  ChartBoardPanel* panel = panelFor(key);
  if (!panel) return;
  resize_ = Resize{key, global, QRectF(panel->model()->position().current(), panel->model()->size().current()), handle};
  autoArrangeEnabled_ = false;
  activate(key);
}

void ChartWindowBoard::updateResize(const QString& key, QPointF global) {
  if (!resize_ || resize_->key != key) return;
  ChartBoardPanel* panel = panelFor(key);
  if (!panel || panel->model()->maximized().current()) return;
  const QRectF next = ChartBoardLayout::resizedPanel(resize_->start, resize_->handle, global - resize_->startGlobal);
  panel->model()->size().set(next.size());
  panel->model()->position().set(next.topLeft());
}

void ChartWindowBoard::endResize(const QString& key) {
  if (resize_ && resize_->key == key) resize_.reset();
}

void ChartWindowBoard::openContextMenu(const QString& key, QPoint global) {
  ChartBoardPanel* panel = panelFor(key);
  if (!panel) return;
  ChartPanel chart = homeChartPanel(controller_, *panel->model());
  chart.actions.mountBlueprint = [this, board = QPointer<ChartBoardPanel>(panel), model = panel->model()] {
    if (!board || !model) return;
    spawn(ChartWindowOpeners::current()->showMountBlueprint(board, chartWindowOpenerSymbol(*model), model->interval(),
                                                            controller_.chartWindowKey(*model), std::nullopt));
  };
  ChartContextMenuService::showForChart(global, menuHost_, std::move(chart));
}

}  // namespace kw
