#include "pages/blueprint/index/page/blueprint_page.h"

#include "foundation/service_registry.h"
#include "kit/style/kit_color.h"
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_controller.h"
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_page.h"
#include "pages/blueprint/node_panel/node_panel_controller.h"
#include "pages/blueprint/node_panel/node_panel_page.h"
#include "pages/blueprint/my_blueprint/my_blueprint_controller.h"
#include "pages/blueprint/my_blueprint/my_blueprint_page.h"
#include "pages/blueprint/property_panel/property_panel_controller.h"
#include "pages/blueprint/property_panel/property_panel_page.h"

#include <QMouseEvent>
#include <QResizeEvent>

#include <cmath>

namespace kw {

namespace detail {

DividerHandle::DividerHandle(Qt::Orientation movement, std::function<void(double)> onMove, QWidget* parent)
    : QWidget(parent), movement_(movement), onMove_(std::move(onMove)) {
  setCursor(movement == Qt::Horizontal ? Qt::SplitHCursor : Qt::SplitVCursor);
  // Hit over the whole band, drawn by nobody: the line lies beneath.
  setAttribute(Qt::WA_NoSystemBackground);
}

void DividerHandle::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  last_ = event->globalPosition();
  event->accept();
}

void DividerHandle::mouseMoveEvent(QMouseEvent* event) {
  if (!last_) return QWidget::mouseMoveEvent(event);
  const QPointF now = event->globalPosition();
  const QPointF delta = now - *last_;
  last_ = now;
  const double along = movement_ == Qt::Horizontal ? delta.x() : delta.y();
  if (along != 0 && onMove_) onMove_(along);
  event->accept();
}

void DividerHandle::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) last_.reset();
  QWidget::mouseReleaseEvent(event);
}

}  // namespace detail

namespace {

QRect pixelRect(double x, double y, double w, double h) {
  return QRect(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)),
               static_cast<int>(std::lround(w)), static_cast<int>(std::lround(h)));
}

}  // namespace

BlueprintPage::BlueprintPage(QWidget* parent)
    : QWidget(parent),
      controllers_(Controllers{&kw::find<BlueprintCanvasController>(), &kw::find<NodePanelController>(),
                               &kw::find<MyBlueprintController>(), &kw::find<PropertyPanelController>()}) {
  setObjectName(QStringLiteral("BlueprintPage"));
}

BlueprintPage::BlueprintPage(BlueprintCanvasController& canvas, NodePanelController& nodePanel,
                             MyBlueprintController& myBlueprint, PropertyPanelController& propertyPanel,
                             QWidget* parent)
    : QWidget(parent), controllers_(Controllers{&canvas, &nodePanel, &myBlueprint, &propertyPanel}) {
  setObjectName(QStringLiteral("BlueprintPage"));
  ensureBuilt();
}

void BlueprintPage::ensureBuilt() {
  if (!controllers_) return;
  const Controllers c = *controllers_;
  controllers_.reset();
  buildLeftPanel(*c.nodePanel, *c.myBlueprint);
  buildCenterPanel(*c.canvas);
  buildRightPanel(*c.propertyPanel);
  leftLine_ = buildVerticalDividerLine();
  rightLine_ = buildVerticalDividerLine();
  leftHandle_ = new detail::VerticalDividerHandle(
      [this](double dx) { resizeLeft(dx, width(), columns_.right); }, this);
  rightHandle_ = new detail::VerticalDividerHandle(
      [this](double dx) { resizeRight(dx, width(), columns_.left); }, this);
  listHandle_ = new detail::HorizontalDividerHandle([this](double dy) { resizeBlueprintList(dy); }, this);
  layoutColumns();
}

BlueprintPage::~BlueprintPage() = default;

void BlueprintPage::buildLeftPanel(NodePanelController& nodePanel, MyBlueprintController& myBlueprint) {
  nodePanel_ = new NodePanelPage(nodePanel, this);
  listLine_ = buildHorizontalDividerLine();
  blueprintList_ = new MyBlueprintPage(myBlueprint, this);
}

void BlueprintPage::buildCenterPanel(BlueprintCanvasController& canvas) {
  canvasPage_ = new BlueprintCanvasPage(canvas, this);
}

void BlueprintPage::buildRightPanel(PropertyPanelController& propertyPanel) {
  rightPanel_ = new PropertyPanelPage(propertyPanel, this);
}

QWidget* BlueprintPage::buildVerticalDividerLine() {
  auto* line = new QWidget(this);
  line->setAutoFillBackground(true);
  QPalette pal = line->palette();
  pal.setColor(QPalette::Window, KitColor(KitColorRole::raised).resolve());
  line->setPalette(pal);
  return line;
}

QWidget* BlueprintPage::buildHorizontalDividerLine() { return buildVerticalDividerLine(); }

void BlueprintPage::resizeLeft(double dx, double availableWidth, double shownRight) {
  const std::optional<double> next = resizeBlueprintLeft(sizes_, dx, availableWidth, shownRight);
  if (!next) return;
  sizes_.leftWidth = *next;
  layoutColumns();
}

void BlueprintPage::resizeRight(double dx, double availableWidth, double shownLeft) {
  const std::optional<double> next = resizeBlueprintRight(sizes_, dx, availableWidth, shownLeft);
  if (!next) return;
  sizes_.rightWidth = *next;
  layoutColumns();
}

void BlueprintPage::resizeBlueprintList(double dy) {
  const std::optional<double> next = kw::resizeBlueprintList(sizes_, dy, height());
  if (!next) return;
  sizes_.blueprintListHeight = *next;
  layoutColumns();
}

void BlueprintPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutColumns();
}

void BlueprintPage::layoutColumns() {
  if (!isBuilt()) return;
  using blueprint_page_layout::kHandleThickness;
  using blueprint_page_layout::kLineThickness;
  const double w = width();
  const double h = height();
  columns_ = resolveBlueprintColumns(w, sizes_);
  leftColumn_ = resolveBlueprintLeftColumn(h, sizes_.blueprintListHeight);
  const BlueprintColumnLayout& c = columns_;
  const BlueprintLeftColumnLayout& l = leftColumn_;

  nodePanel_->setGeometry(pixelRect(0, 0, c.left, l.nodePanelHeight));
  listLine_->setGeometry(pixelRect(0, l.nodePanelHeight, c.left, kLineThickness));
  blueprintList_->setGeometry(pixelRect(0, l.nodePanelHeight + kLineThickness, c.left, l.listHeight));
  leftLine_->setGeometry(pixelRect(c.left, 0, kLineThickness, h));
  // The centre takes what the sides leave.
  const double centerX = c.left + kLineThickness;
  const double center = std::max(0.0, w - c.left - c.right - 2 * kLineThickness);
  canvasPage_->setGeometry(pixelRect(centerX, 0, center, h));
  rightLine_->setGeometry(pixelRect(centerX + center, 0, kLineThickness, h));
  rightPanel_->setGeometry(pixelRect(centerX + center + kLineThickness, 0, c.right, h));

  leftHandle_->setGeometry(pixelRect(c.leftHandleX, 0, kHandleThickness, h));
  rightHandle_->setGeometry(pixelRect(c.rightHandleX, 0, kHandleThickness, h));
  listHandle_->setGeometry(pixelRect(0, l.handleY, c.left, kHandleThickness));
  leftHandle_->raise();
  rightHandle_->raise();
  listHandle_->raise();
}

}  // namespace kw
