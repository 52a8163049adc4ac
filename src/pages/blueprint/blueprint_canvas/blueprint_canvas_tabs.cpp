#include "pages/blueprint/blueprint_canvas/blueprint_canvas_tabs.h"

#include "blueprint_app/services/blueprint_workspace_service.h"
#include "foundation/async.h"
#include "kit/style/kit_color.h"
#include "kit/style/screen_colors.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/kit_color_mix.h"
#include "kit/widgets/menus/context_menu_host.h"
#include "kit/widgets/text_widget.h"
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_controller.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace kw {

namespace {

constexpr QRgb kActiveBackground = kCanvasTabActive;
constexpr QRgb kInactiveBackground = kitDarkRgb(KitColorRole::pageBackground);
constexpr QRgb kAccent = kitDarkRgb(KitColorRole::accent);
constexpr QRgb kInactiveText = kitDarkRgb(KitColorRole::bodyText);
constexpr double kCornerRadius = 4;
constexpr int kInnerPadding = 12;
constexpr int kDotSize = 8;
// A wheel notch without pixel deltas moves the strip this far.
constexpr double kWheelNotchPixels = 50;

QWidget* gap(int width, QWidget* parent) {
  auto* space = new QWidget(parent);
  space->setFixedSize(width, 1);
  return space;
}

}  // namespace

std::vector<ContextMenuItem> buildTabContextMenuItems(BlueprintCanvasController& canvas,
                                                      const BlueprintDocumentPtr& document, int openCount, int index,
                                                      QObject* context) {
  const QString id = document ? document->id() : QString();
  QPointer<QObject> where = context;
  BlueprintCanvasController* c = &canvas;
  std::vector<ContextMenuItem> items{
      {.label = QStringLiteral("close"), .id = QStringLiteral("close")},
      {.label = QStringLiteral("close_others"), .id = QStringLiteral("close_others")},
      {.label = QStringLiteral("close_right_tabs"), .id = QStringLiteral("close_right")},
      {.label = QStringLiteral("close_all"), .id = QStringLiteral("close_all")},
  };
  if (openCount >= 1) {
    items[0].onTap = [c, id, where] { spawn(c->closeBlueprintTab(id, where.data())); };
    items[3].onTap = [c, where] { spawn(c->closeAllBlueprintTabs(where.data())); };
  }
  if (openCount >= 2) items[1].onTap = [c, id, where] { spawn(c->closeOtherBlueprintTabs(id, where.data())); };
  if (index < openCount - 1) items[2].onTap = [c, id, where] { spawn(c->closeRightBlueprintTabs(id, where.data())); };
  return items;
}

std::optional<double> resolveTabsWheelTarget(double dx, double dy, double current, double minExtent,
                                             double maxExtent) {
  const double delta = std::abs(dy) >= std::abs(dx) ? dy : dx;
  if (std::abs(delta) <= 0.01) return std::nullopt;
  const double target = std::max(minExtent, std::min(current + delta, maxExtent));
  if (std::abs(target - current) <= 0.5) return std::nullopt;
  return target;
}

// ---- One tab ---------------------------------------------------------------

BlueprintEditorTab::BlueprintEditorTab(BlueprintCanvasController& canvas, QString blueprintId, QWidget* parent)
    : QWidget(parent), canvas_(&canvas), blueprintId_(std::move(blueprintId)) {
  setObjectName(QStringLiteral("blueprint_tab_") + blueprintId_);
  setFixedSize(kWidth, kHeight);
  setCursor(Qt::PointingHandCursor);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(kInnerPadding, 0, kInnerPadding, 0);
  row->setSpacing(0);
  row->addWidget(IconWidget::svg(QStringLiteral("assets/svg/blueprint_box.svg"), {.size = 12}, this));
  row->addWidget(gap(8, this));
  // A document's name is data: shown as written, never as a key or markup.
  name_ = new TextWidget({.text = QString(),
                          .literal = true,
                          .size = 12,
                          .maxLines = 1,
                          .softWrap = false,
                          .overflow = TextOverflow::ellipsis},
                         this);
  name_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  row->addWidget(name_, 1, Qt::AlignVCenter);
  dot_ = new QWidget(this);
  dot_->setObjectName(QStringLiteral("dirty_dot"));
  dot_->setFixedSize(kDotSize, kDotSize);
  dot_->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(dot_);
  dotGap_ = gap(6, this);
  row->addWidget(dotGap_);
  closeGap_ = gap(6, this);
  row->addWidget(closeGap_);
  close_ = new ButtonWidget({.type = ButtonWidgetType::icon,
                             .onTap = [this] { spawn(canvas_->closeBlueprintTab(blueprintId_, this)); },
                             .icon = IconWidget::svg(QStringLiteral("assets/svg/close.svg"), {.size = 13}),
                             .width = 13,
                             .height = 13},
                            this);
  close_->setObjectName(QStringLiteral("blueprint_tab_close"));
  row->addWidget(close_);
  setContent(QString(), false, false);
}

void BlueprintEditorTab::setContent(const QString& name, bool active, bool dirty) {
  const bool activeChanged = active != active_;
  active_ = active;
  dirty_ = dirty;
  TextWidgetOptions text = name_->options();
  text.text = name;
  text.color = active ? KitColor(KitColorRole::strongText) : KitColor::fixed(QColor::fromRgba(kInactiveText));
  name_->setOptions(text);
  dot_->setVisible(dirty);
  dotGap_->setVisible(!dirty);
  closeGap_->setVisible(active);
  close_->setVisible(active);
  if (activeChanged) {
    decoration_.animateTo(active ? 1 : 0, kDecorationMs);
  }
  update();
}

void BlueprintEditorTab::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double t = decoration_.value();
  const QRectF box = rect();
  QPainterPath shape;
  // Rounded at the top only.
  shape.moveTo(box.bottomLeft());
  shape.lineTo(box.left(), box.top() + kCornerRadius);
  shape.quadTo(box.topLeft(), QPointF(box.left() + kCornerRadius, box.top()));
  shape.lineTo(box.right() - kCornerRadius, box.top());
  shape.quadTo(box.topRight(), QPointF(box.right(), box.top() + kCornerRadius));
  shape.lineTo(box.bottomRight());
  shape.closeSubpath();
  painter.fillPath(shape, kitColorMix(QColor::fromRgba(kInactiveBackground), QColor::fromRgba(kActiveBackground), t));
  QColor border = QColor::fromRgba(kAccent);
  border.setAlphaF(static_cast<float>(t));
  painter.setPen(QPen(border, 1));
  painter.drawLine(QPointF(box.left() + kCornerRadius, box.top() + 0.5),
                   QPointF(box.right() - kCornerRadius, box.top() + 0.5));
  if (dirty_) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(kAccent));
    painter.drawEllipse(QRectF(dot_->geometry()));
  }
}

void BlueprintEditorTab::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    if (onSecondaryPress) onSecondaryPress(event->globalPosition().toPoint());
    event->accept();
    return;
  }
  pressed_ = event->button() == Qt::LeftButton;
  event->accept();
}

void BlueprintEditorTab::mouseReleaseEvent(QMouseEvent* event) {
  const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  event->accept();
  if (click && onPrimaryClick) onPrimaryClick();
}

// ---- The strip -------------------------------------------------------------

BlueprintCanvasTabs::BlueprintCanvasTabs(BlueprintCanvasController& canvas, QWidget* parent)
    : QWidget(parent), canvas_(&canvas) {
  setObjectName(QStringLiteral("blueprint_canvas_tabs"));
  setFixedHeight(kHeight);
  scroll_ = new QScrollArea();
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setFocusPolicy(Qt::NoFocus);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setWidgetResizable(false);
  scroll_->setStyleSheet(QStringLiteral("background: transparent;"));
  row_ = new QWidget();
  row_->setObjectName(QStringLiteral("blueprint_tab_row"));
  rowLayout_ = new QHBoxLayout(row_);
  rowLayout_->setContentsMargins(kEndSpace, 0, kEndSpace, 0);
  rowLayout_->setSpacing(0);
  rowLayout_->setSizeConstraint(QLayout::SetFixedSize);
  scroll_->setWidget(row_);
  scroll_->viewport()->installEventFilter(this);
  menuHost_ = new ContextMenuHost(scroll_, {.menuWidth = kMenuWidth, .showIcons = false});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(menuHost_);

  BlueprintController& editor = canvas_->editor();
  const auto changed = [this](const auto&) { rebuild(); };
  editor.state().openedBlueprintIds.changes(changed, lifetime_);
  editor.state().activeBlueprintId.changes(changed, lifetime_);
  editor.workspaceService().versionValue().changes(changed, lifetime_);
  editor.dirtyRevision().changes(changed, lifetime_);
  rebuild();
}

BlueprintCanvasTabs::~BlueprintCanvasTabs() { lifetime_.release(); }

std::vector<BlueprintEditorTab*> BlueprintCanvasTabs::tabs() const {
  std::vector<BlueprintEditorTab*> out;
  for (const BlueprintDocumentPtr& document : documents_) out.push_back(tabs_.value(document->id()));
  return out;
}

void BlueprintCanvasTabs::rebuild() {
  BlueprintController& editor = canvas_->editor();
  documents_ = canvas_->openedBlueprints();
  const std::optional<QString> active = editor.state().activeBlueprintId.current();
  QHash<QString, BlueprintEditorTab*> kept;
  while (rowLayout_->count() > 0) delete rowLayout_->takeAt(0);
  for (const BlueprintDocumentPtr& document : documents_) {
    const QString id = document->id();
    BlueprintEditorTab* tab = tabs_.take(id);
    if (tab == nullptr) {
      tab = new BlueprintEditorTab(*canvas_, id, row_);
      tab->onPrimaryClick = [this, id] { spawn(canvas_->editor().openBlueprintTabWithLoading(id)); };
      tab->onSecondaryPress = [this, id](QPoint globalPosition) { openMenu(id, globalPosition); };
    }
    tab->setContent(editor.blueprintDisplayName(*document), active == id, editor.isBlueprintDirty(id));
    rowLayout_->addWidget(tab);
    rowLayout_->addSpacing(kTabGap);
    tab->show();
    kept.insert(id, tab);
  }
  for (BlueprintEditorTab* gone : std::as_const(tabs_)) gone->deleteLater();
  tabs_ = std::move(kept);
  row_->adjustSize();
}

void BlueprintCanvasTabs::openMenu(const QString& blueprintId, QPoint globalPosition) {
  // The list of the build that drew the tab.
  const std::vector<BlueprintDocumentPtr> documents = documents_;
  const auto found = std::find_if(documents.begin(), documents.end(),
                                  [&](const BlueprintDocumentPtr& d) { return d->id() == blueprintId; });
  if (found == documents.end()) return;
  const int index = static_cast<int>(found - documents.begin());
  const int count = static_cast<int>(documents.size());
  // Activated at once, without the loading overlay.
  canvas_->openBlueprintTab(blueprintId);
  spawn(menuHost_->showAt(globalPosition, buildTabContextMenuItems(*canvas_, *found, count, index, this)));
}

void BlueprintCanvasTabs::handleTabsWheel(double dx, double dy) {
  QScrollBar* bar = scroll_->horizontalScrollBar();
  const std::optional<double> target = resolveTabsWheelTarget(dx, dy, bar->value(), bar->minimum(), bar->maximum());
  if (target) bar->setValue(static_cast<int>(std::lround(*target)));
}

bool BlueprintCanvasTabs::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scroll_->viewport() && event->type() == QEvent::Wheel) {
    auto* wheel = static_cast<QWheelEvent*>(event);
    // Deltas in the direction the content moves: a wheel turned away scrolls back.
    const QPointF delta = !wheel->pixelDelta().isNull() ? -QPointF(wheel->pixelDelta())
                                                        : -QPointF(wheel->angleDelta()) / 120.0 * kWheelNotchPixels;
    handleTabsWheel(delta.x(), delta.y());
    wheel->accept();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace kw
