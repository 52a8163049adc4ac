#include "jov_view_chart/widget/drawing_toolbar/drawing_toolbar.h"

#include "jov_view_chart/core/chart_coordinate_mapper.h"
#include "jov_view_chart/core/drawing/drawing_controller.h"
#include "jov_view_chart/widget/drawing_toolbar/drawing_toolbar_control.h"
#include "jov_view_chart/widget/drawing_toolbar/drawing_toolbar_icons.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kw {

namespace {

// The box behind the row; its shadows are painted by the toolbar around it.
// A press between the controls stays here rather than reaching the chart
// beneath, where it would clear the selection.
class ToolbarBox : public QWidget {
 public:
  explicit ToolbarBox(QWidget* parent) : QWidget(parent) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
  void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), DrawingToolbar::kRadius, DrawingToolbar::kRadius);
    painter.fillPath(path, QColor::fromRgba(DrawingToolbar::kBackground));
  }
};

void fillRounded(QPainter& painter, QRectF box, double radius, QColor color) {
  QPainterPath path;
  path.addRoundedRect(box, radius, radius);
  painter.fillPath(path, color);
}

// Two hairline lights above and below, and a dark halo (blur 5, spread 3)
// drawn as rings that fade outwards.
void paintShadows(QPainter& painter, QRectF box) {
  constexpr int kBlur = 5;
  constexpr double kSpread = 3;
  for (int ring = kBlur; ring >= 0; --ring) {
    const double grow = kSpread + ring;
    fillRounded(painter, box.adjusted(-grow, -grow, grow, grow), DrawingToolbar::kRadius + grow,
                QColor(0, 0, 0, int(std::lround(255 * 0.15 / (kBlur + 1)))));
  }
  fillRounded(painter, box.translated(0, -0.49), DrawingToolbar::kRadius, QColor(255, 255, 255, 13));
  fillRounded(painter, box.translated(0, 0.49), DrawingToolbar::kRadius, QColor(255, 255, 255, 13));
}

}  // namespace

DrawingToolbar::DrawingToolbar(DrawingController& controller, QWidget* parent)
    : QWidget(parent), controller_(&controller), scale_(kAnimationMs, [this] { frame(); }) {
  box_ = new ToolbarBox(this);
  row_ = new QHBoxLayout(box_);
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(0);
  row_->setSizeConstraint(QLayout::SetFixedSize);
  grip_ = new DrawingToolbarControl(QSizeF(12, 20), [](QPainter& painter, QRectF content) {
    DrawingToolbarControl::paintIcon(painter, DrawingToolbarIcons::path("move"), content);
  });
  grip_->setObjectName(QStringLiteral("grip"));
  grip_->setOnDrag([this](QPointF delta) { dragBy(delta); });
  row_->addWidget(grip_);
  scale_.setOnDismissed([this] { dismissed(); });
  controller_->addListener([this] { rebuild(); }, subscription_);
  hide();
}

DrawingToolbar::~DrawingToolbar() { subscription_.release(); }

QRectF DrawingToolbar::chartArea(const ChartCoordinateMapper& mapper) {
  const double left = mapper.plotLeft();
  return QRectF(left, 0, std::max(mapper.chartContentWidth(), 0.0), std::max(mapper.chartContentHeight(), 0.0));
}

DrawingToolbar* DrawingToolbar::place(DrawingToolbar* toolbar, QWidget& chart, DrawingController& controller,
                                      std::shared_ptr<const JovChartStyle> style, const ChartCoordinateMapper& mapper) {
  if (toolbar && toolbar->controller() != &controller) {
    // Deaf to the old controller at once; gone on the next turn of the loop.
    toolbar->subscription_.release();
    toolbar->hide();
    toolbar->deleteLater();
    toolbar = nullptr;
  }
  if (!toolbar) toolbar = new DrawingToolbar(controller, &chart);
  toolbar->setStyle(std::move(style));
  toolbar->setBounds(chartArea(mapper));
  // Above the top bar, below whatever the chart stacks over it later.
  toolbar->raise();
  return toolbar;
}

void DrawingToolbar::setStyle(std::shared_ptr<const JovChartStyle> style) {
  if (style == style_) return;
  style_ = std::move(style);
  rebuild();
}

void DrawingToolbar::setBounds(QRectF bounds) {
  if (bounds == bounds_) return;
  bounds_ = bounds;
  // A smaller chart pulls a placed toolbar back inside.
  if (offset_) offset_ = clampOffset(*offset_);
  layOut();
}

void DrawingToolbar::setActions(DrawingToolbarActionMap actions) {
  actions_ = std::move(actions);
  ++actionsVersion_;
  rebuild();
}

DrawingToolbar::Shown DrawingToolbar::shownOf(const DrawingObject& drawing) const {
  return Shown{&drawing,
               drawing.color.rgba(),
               drawing.strokeWidth(),
               drawing.lineStyle,
               drawing.locked,
               DrawingToolbarActions::fontSizeOf(drawing),
               drawing.toolbarActions(),
               style_.get(),
               actionsVersion_};
}

void DrawingToolbar::rebuild() {
  const DrawingObject::Ptr selected = controller_->selectedObject();
  if (!selected) {
    if (!lastObject_) return showNothing();
    if (!isHiding_) {
      isHiding_ = true;
      scale_.reverse();
    }
    // Nothing left to shrink: gone at once.
    if (!scale_.isRunning() && scale_.progress() == 0) {
      lastObject_.reset();
      isHiding_ = false;
      return showNothing();
    }
  } else {
    lastObject_ = selected;
    isHiding_ = false;
    // Grows from wherever it is, also when a shrink has only just begun.
    if (scale_.isReversing() || (!scale_.isRunning() && scale_.progress() < 1)) scale_.forward();
  }
  const DrawingObject::Ptr target = selected ? selected : lastObject_;
  if (!target->showsDrawingToolbar()) {
    lastObject_.reset();
    isHiding_ = false;
    scale_.setProgress(0);
    return showNothing();
  }
  const Shown now = shownOf(*target);
  if (!shown_ || *shown_ != now || shownTarget_ != target) {
    buildControls(target);
    shown_ = now;
  }
  shownTarget_ = target;
  layOut();
  show();
  syncBox();
}

void DrawingToolbar::clearControls() {
  for (const QPointer<QWidget>& control : controls_) {
    if (!control) continue;
    row_->removeWidget(control);
    control->hide();
    // The control being tapped may be the one that asked for this rebuild.
    control->deleteLater();
  }
  controls_.clear();
  while (row_->count() > 1) delete row_->takeAt(1);
}

void DrawingToolbar::buildControls(const DrawingObject::Ptr& target) {
  clearControls();
  // A picture of the old row must not stand in for the new one.
  snapshot_ = QPixmap();
  const DrawingToolbarActionMap& table = actions_.empty() ? DrawingToolbarActions::defaults() : actions_;
  const DrawingToolbarActionContext context{controller_, target, style_};
  for (DrawingToolbarActionId id : target->toolbarActions()) {
    const auto found = table.find(id);
    if (found == table.end() || !found->second.builder) continue;
    QWidget* control = found->second.builder(context);
    if (!control) continue;
    control->setObjectName(enumName(id));
    if (controls_.empty()) row_->addSpacing(kGripGap);
    row_->addWidget(control);
    // Now, not on the next turn of the event loop as a layout would.
    control->show();
    controls_.emplace_back(control);
  }
  row_->activate();
  ++controlBuilds_;
}

void DrawingToolbar::showNothing() {
  shownTarget_.reset();
  shown_.reset();
  clearControls();
  snapshot_ = QPixmap();
  hide();
}

QPointF DrawingToolbar::clampOffset(QPointF at) const {
  // An area smaller than the toolbar keeps its left and top edges.
  const double x = std::max(bounds_.left(), std::min(at.x(), bounds_.right() - boxSize_.width()));
  const double y = std::max(bounds_.top(), std::min(at.y(), bounds_.bottom() - boxSize_.height()));
  return QPointF(std::isfinite(x) ? x : 0, std::isfinite(y) ? y : 0);
}

void DrawingToolbar::layOut() {
  if (!shownTarget_) return;
  row_->activate();
  boxSize_ = QSizeF(box_->sizeHint());
  if (!offset_) {
    offset_ = clampOffset(QPointF(bounds_.right() - boxSize_.width() - kMargin, bounds_.top() + kMargin));
  } else {
    // Another drawing's row may be wider: it still stays inside.
    offset_ = clampOffset(*offset_);
  }
  const QPoint corner(int(std::lround(offset_->x())), int(std::lround(offset_->y())));
  const QSize box = boxSize_.toSize();
  setGeometry(QRect(corner - QPoint(kRoom, kRoom), box + QSize(2 * kRoom, 2 * kRoom)));
  box_->setGeometry(QRect(QPoint(kRoom, kRoom), box));
}

QRectF DrawingToolbar::boxGeometry() const {
  if (!offset_) return QRectF();
  return QRectF(QPointF(std::lround(offset_->x()), std::lround(offset_->y())), boxSize_);
}

void DrawingToolbar::dragBy(QPointF delta) {
  if (!interactive()) return;
  offset_ = clampOffset(offset_.value_or(QPointF(0, 0)) + delta);
  layOut();
}

bool DrawingToolbar::interactive() const {
  return shownTarget_ && controller_->selectedObject() && !scale_.isRunning() && scale_.progress() == 1;
}

QWidget* DrawingToolbar::grip() const { return grip_; }

std::vector<QWidget*> DrawingToolbar::controls() const {
  std::vector<QWidget*> list;
  for (const QPointer<QWidget>& control : controls_) {
    if (control) list.push_back(control);
  }
  return list;
}

void DrawingToolbar::syncBox() {
  // The controls take the pointer only at full size; while it grows or
  // shrinks a picture of the box is scaled instead.
  const bool full = interactive();
  if (!full) {
    if (box_->isVisible() || snapshot_.isNull() || snapshot_.size() != box_->size()) {
      snapshot_ = box_->grab();
    }
    box_->hide();
  } else {
    snapshot_ = QPixmap();
    box_->show();
  }
  update();
}

void DrawingToolbar::frame() { syncBox(); }

void DrawingToolbar::dismissed() {
  if (controller_->selectedObject()) return;
  lastObject_.reset();
  isHiding_ = false;
  rebuild();
}

void DrawingToolbar::paintEvent(QPaintEvent*) {
  const double s = scale_.value();
  if (s <= 0 || !shownTarget_) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  const QRectF box(QPointF(kRoom, kRoom), boxSize_);
  if (s != 1) {
    painter.translate(box.topRight());
    painter.scale(s, s);
    painter.translate(-box.topRight());
  }
  paintShadows(painter, box);
  if (!box_->isVisible() && !snapshot_.isNull()) painter.drawPixmap(box.topLeft(), snapshot_);
}

}  // namespace kw
