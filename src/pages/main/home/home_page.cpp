#include "pages/main/home/home_page.h"

#include "foundation/scheduler.h"
#include "kit/style/kit_color.h"
#include "pages/main/controllers/home_controller.h"
#include "pages/main/home/data_list/view/home_data_list_page.h"
#include "pages/main/home/home_chart_area.h"
#include "pages/main/home/market_price/market_price_widget.h"
#include "pages/main/home/resources/resource_management_page.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <functional>

namespace kw {

namespace {

constexpr KitColorRole kDividerLine = KitColorRole::raised;

}  // namespace

// An invisible drag area over a divider: reports start, the pointer's
// movement along its axis, and end.
class HomePage::DividerHandle : public QWidget {
 public:
  DividerHandle(Qt::Orientation axis, std::function<void(bool)> dragging, std::function<void(double)> moved,
                QWidget* parent)
      : QWidget(parent), axis_(axis), dragging_(std::move(dragging)), moved_(std::move(moved)) {
    setCursor(axis == Qt::Horizontal ? Qt::SplitHCursor : Qt::SplitVCursor);
    setAttribute(Qt::WA_NoSystemBackground);
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    last_ = event->globalPosition();
    dragging_(true);
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!(event->buttons() & Qt::LeftButton)) return;
    const QPointF now = event->globalPosition();
    const double delta = axis_ == Qt::Horizontal ? now.x() - last_.x() : now.y() - last_.y();
    last_ = now;
    if (delta != 0) moved_(delta);
  }
  void mouseReleaseEvent(QMouseEvent*) override { dragging_(false); }

 private:
  Qt::Orientation axis_;
  std::function<void(bool)> dragging_;
  std::function<void(double)> moved_;
  QPointF last_;
};

HomePage::HomePage(HomeController& controller, QWidget* parent) : QWidget(parent), controller_(controller) {
  market_ = new MarketPriceWidget(this);
  resources_ = new ResourceManagementPage(this);
  chartArea_ = new HomeChartArea(controller_, this);
  positions_ = new HomeDataListPage(this);
  columnHandle_ = new DividerHandle(
      Qt::Horizontal, [this](bool on) { controller_.setVerticalDragging(on); },
      [this](double dx) {
        if (usableWidth_ > 0) controller_.updateLeftWidthFraction(dx, usableWidth_);
      },
      this);
  rightHandle_ = new DividerHandle(
      Qt::Vertical, [this](bool on) { controller_.setHorizontalDragging(on); },
      [this](double dy) {
        if (rightUsableHeight_ <= 0) return;
        const HomeController::DividerBounds b = controller_.rightColumnBounds(rightUsableHeight_);
        controller_.updateTopHeightFraction(dy, rightUsableHeight_, b.lower, b.upper);
      },
      this);
  leftHandle_ = new DividerHandle(
      Qt::Vertical, [this](bool on) { controller_.setMarketDragging(on); },
      [this](double dy) {
        if (leftHeight_ <= 0) return;
        double resourceMin = 0;
        const HomeController::DividerBounds b = controller_.leftColumnBounds(leftHeight_, &resourceMin);
        controller_.updateMarketPaneFraction(dy, leftHeight_, b.lower, resourceMin);
      },
      this);
  const auto relayout = [this](auto&&...) { layOut(); };
  controller_.leftPaneWidth.changes(relayout, lifetime_);
  controller_.topHeightFraction.changes(relayout, lifetime_);
  controller_.marketPaneFraction.changes(relayout, lifetime_);
}

HomePage::~HomePage() { lifetime_.release(); }

QWidget* HomePage::columnDivider() const { return columnHandle_; }
QWidget* HomePage::rightDivider() const { return rightHandle_; }
QWidget* HomePage::leftDivider() const { return leftHandle_; }

void HomePage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (readied_) return;
  readied_ = true;
  // The default charts open after the first frame, so it never waits for them.
  scheduler().post([page = QPointer<HomePage>(this)] {
    if (page) page->controller_.onReady();
  });
}

void HomePage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layOut();
}

void HomePage::layOut() {
  const double line = controller_.dividerLineWidth.current();
  const double handle = controller_.dividerHandleSize.current();
  const double totalWidth = width();
  const double totalHeight = height();

  usableWidth_ = std::max(0.0, totalWidth - line);
  const HomeController::DividerBounds columns = controller_.columnBounds(usableWidth_);
  const double left = std::clamp(controller_.leftPaneWidth.current(), columns.lower, columns.upper);
  const double right = std::clamp(usableWidth_ - left, 0.0, usableWidth_);
  columnLine_ = QRectF(left, 0, line, totalHeight);
  columnHandle_->setGeometry(QRectF(left - handle / 2, 0, handle, totalHeight).toAlignedRect());

  // Right column: the chart area over the positions panel.
  rightUsableHeight_ = std::max(0.0, totalHeight - line);
  const HomeController::DividerBounds rows = controller_.rightColumnBounds(rightUsableHeight_);
  const double chartHeight = std::clamp(controller_.topHeightFraction.current(), rows.lower, rows.upper) *
                             rightUsableHeight_;
  const double rightX = left + line;
  chartArea_->setGeometry(QRectF(rightX, 0, right, chartHeight).toAlignedRect());
  rightLine_ = QRectF(rightX, chartHeight, right, line);
  positions_->setGeometry(QRectF(rightX, chartHeight + line, right, rightUsableHeight_ - chartHeight).toAlignedRect());
  rightHandle_->setGeometry(QRectF(rightX, chartHeight - handle / 2, right, handle).toAlignedRect());

  // Left column: market list and resource tree by whole-number weights,
  // with the line and the drag area taking space of their own.
  leftHeight_ = totalHeight;
  double resourceMin = 0;
  const HomeController::DividerBounds split = controller_.leftColumnBounds(leftHeight_, &resourceMin);
  const double share = std::clamp(controller_.resolveMarketPaneFraction(leftHeight_, split.lower, resourceMin),
                                  split.lower, split.upper);
  const double marketWeight = std::max(1.0, std::round(share * 1000));
  const double resourceWeight = std::max(1.0, std::round((1 - share) * 1000));
  const double panes = std::max(0.0, leftHeight_ - line - handle);
  const double marketHeight = panes * marketWeight / (marketWeight + resourceWeight);
  market_->setGeometry(QRectF(0, 0, left, marketHeight).toAlignedRect());
  leftLine_ = QRectF(0, marketHeight, left, line);
  leftHandle_->setGeometry(QRectF(0, marketHeight + line, left, handle).toAlignedRect());
  resources_->setGeometry(QRectF(0, marketHeight + line + handle, left, panes - marketHeight).toAlignedRect());
  for (QWidget* h : {static_cast<QWidget*>(columnHandle_), static_cast<QWidget*>(rightHandle_),
                     static_cast<QWidget*>(leftHandle_)}) {
    h->raise();
  }
  update();
}

void HomePage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  for (const QRectF& r : {columnLine_, rightLine_, leftLine_}) p.fillRect(r, KitColor(kDividerLine).resolve());
}

}  // namespace kw
