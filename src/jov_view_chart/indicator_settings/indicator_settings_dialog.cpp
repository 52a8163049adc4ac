/*
 * Shows one indicator's settings as a modal layer over the window. The constructor builds the
 * frame from top to bottom, asks the registry for the kind's panel, joins the footer to that panel
 * through actions_, and only then enters the overlay, places itself and takes the focus. Edits run
 * from the panel straight to the change callback; the dialog keeps no copy of them, so there is
 * nothing to undo on closing. The close button, the confirm button and a press on the barrier all
 * end in close(). Dragging and window resizes both end in place(), which recomputes the whole
 * geometry.
 */
#include "jov_view_chart/indicator_settings/indicator_settings_dialog.h"

#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/indicator_settings/indicator_settings_registry.h"
#include "jov_view_chart/kit/chart_button_widget.h"
#include "jov_view_chart/kit/chart_icon_widget.h"
#include "jov_view_chart/kit/chart_kit_colors.h"
#include "jov_view_chart/kit/chart_text_widget.h"
#include "jov_view_chart/widget/jov_chart_widget.h"
#include "jov_view_chart/widget/top_overlay_host.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace kw {

// Drags anywhere on it move the dialog by the pointer's movement, unbounded.
class IndicatorSettingsDialog::TitleBar : public QWidget {
 public:
  TitleBar(std::function<void(QPoint)> moved, QWidget* parent) : QWidget(parent), moved_(std::move(moved)) {
    setCursor(Qt::SizeAllCursor);
    setFixedHeight(kTitleBarHeight);
  }

 protected:
  // Only the left button starts a drag. Other presses go to QWidget's handler, which ignores them,
  // so they travel up to the frame and are accepted there.
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // Global positions are needed because the bar itself moves with the drag; local ones would
    // shift under the pointer after each step.
    last_ = event->globalPosition().toPoint();
    dragging_ = true;
    event->accept();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!dragging_) return QWidget::mouseMoveEvent(event);
    const QPoint now = event->globalPosition().toPoint();
    // Reports the step since the last event, not since the press: from (500, 300) to (510, 304)
    // gives (10, 4), and the next step counts from (510, 304).
    moved_(now - last_);
    last_ = now;
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    dragging_ = false;
    event->accept();
  }

 private:
  std::function<void(QPoint)> moved_;
  QPoint last_;
  bool dragging_ = false;
};

namespace {

// The frame's own surface; it takes every press that lands on it so none
// reaches the barrier beneath.
class DialogFrame : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath path;
    // The half-pixel inset puts the one-pixel border on pixel centres, so it stays sharp and
    // inside the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(path, QColor::fromRgba(chart_kit::kSurface));
    painter.setPen(QColor::fromRgba(chart_kit::kFieldBorder));
    painter.drawPath(path);
  }
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
};

}  // namespace

IndicatorSettingsDialog::IndicatorSettingsDialog(QWidget* anchor, IndicatorInstancePtr instance,
                                                 std::shared_ptr<const JovChartStyle> style,
                                                 std::function<void()> onChanged, std::function<void()> onClosed)
    : instance_(std::move(instance)),
      style_(style ? std::move(style) : std::make_shared<const JovChartStyle>()),
      onClosed_(std::move(onClosed)) {
  const JovChartLocalizations& texts = style_->texts();
  setAttribute(Qt::WA_StyledBackground, false);
  setFocusPolicy(Qt::NoFocus);

  frame_ = new DialogFrame(this);
  auto* column = new QVBoxLayout(frame_);
  column->setContentsMargins(16, 0, 16, 16);
  column->setSpacing(8);

  titleBar_ = new TitleBar(
      [this](QPoint delta) {
        // The steps add up in dragOffset_ and place() applies the sum to the centred position, so
        // a later window resize keeps the user's shift.
        dragOffset_ += delta;
        place();
      },
      frame_);
  auto* titleRow = new QHBoxLayout(titleBar_);
  titleRow->setContentsMargins(0, 0, 0, 0);
  titleRow->addWidget(new ChartTextWidget({.text = texts.settings, .fontSize = 14, .softWrap = false}));
  titleRow->addStretch(1);
  close_ = new ChartButtonWidget({.type = ButtonWidgetType::icon,
                                  .onTap = [this] { close(); },
                                  // The chart's assets have no close.svg: the icon font's close glyph.
                                  .icon = new ChartIconWidget({.type = IconWidgetType::icon,
                                                               .path = QStringLiteral("close_sharp"),
                                                               .size = 16,
                                                               .color = QColor::fromRgba(chart_kit::kSecondaryText)}),
                                  .tooltip = texts.closeAction});
  titleRow->addWidget(close_);
  column->addWidget(titleBar_);

  const QString name = instance_ ? instance_->name() : QString();
  auto* shownName = new ChartTextWidget({.text = texts.indicatorDisplayName(name), .fontSize = 15});
  shownName->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  column->addWidget(shownName);
  // The localized subtitle comes first, then the renderer's display name; an empty result adds no
  // row.
  std::optional<QString> subtitle = texts.indicatorSubtitle(name);
  if (!subtitle && instance_ && instance_->renderer()) subtitle = instance_->renderer()->displayName();
  if (subtitle && !subtitle->isEmpty()) {
    auto* subtitleText =
        new ChartTextWidget({.text = *subtitle, .color = QColor::fromRgba(chart_kit::kHintText), .fontSize = 12});
    subtitleText->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    column->addWidget(subtitleText);
  }

  // The panel gets the address of actions_, a member of this dialog, so it must not outlive the
  // dialog's members; the destructor sees to that.
  panel_ = IndicatorSettingsRegistry::buildPanel(instance_, style_, std::move(onChanged), &actions_);
  if (panel_) {
    body_ = new QScrollArea;
    body_->setFrameShape(QFrame::NoFrame);
    body_->setWidgetResizable(true);
    body_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    body_->viewport()->setAutoFillBackground(false);
    body_->setWidget(panel_);
    // setWidget paints the panel with the window's colour; the frame's shows through.
    panel_->setAutoFillBackground(false);
    // Holds the panel at its layout's minimum size, so a low body scrolls instead of squeezing the
    // rows.
    if (panel_->layout()) panel_->layout()->setSizeConstraint(QLayout::SetMinimumSize);
    column->addWidget(body_, 1);
  } else {
    actions_.setOnResetDefaults({});
    column->addWidget(new ChartTextWidget(
        {.text = texts.indicatorNoConfigurableItems, .color = QColor::fromRgba(chart_kit::kSecondaryText)}));
    column->addStretch(1);
  }

  auto* footer = new QHBoxLayout;
  footer->addStretch(1);
  reset_ = ChartButtonWidget::secondary(texts.resetDefaults, [this] { actions_.resetDefaults(); }, 32, 96);
  confirm_ = ChartButtonWidget::primary(texts.confirm, [this] { close(); }, 32, 96);
  footer->addWidget(reset_);
  footer->addSpacing(10);
  footer->addWidget(confirm_);
  column->addLayout(footer);
  actions_.listen([this] { refreshFooter(); }, lifetime_);
  // The panel may have installed its reset hook while it was built, before the listener above
  // existed, so the button's first state is set by hand.
  refreshFooter();

  TopOverlayHost* host = TopOverlayHost::of(anchor);
  if (host) {
    host->add(this);
    // The window's resizes reach the dialog only through this filter, as eventFilter() calls
    // place() on them.
    host->root()->installEventFilter(this);
  }
  place();
  show();
  raise();
  if (panel_) panel_->setFocus(Qt::TabFocusReason);
  // With the focus on something that is not one of the frame's tab stops, this picks the first
  // stop, so typing starts inside the dialog.
  focusNextPrevChild(true);
}

IndicatorSettingsDialog::~IndicatorSettingsDialog() {
  // The panel clears its own hook; the footer must not hear of it.
  lifetime_.release();
  // Qt deletes child widgets in the base class destructor, after actions_ and the other members
  // are gone. Deleting the panel here lets its destructor still reach actions_.
  delete panel_;
  panel_ = nullptr;
  actions_.setOnResetDefaults({});
}

// Hides QWidget::close(), which is not virtual, so a call through a QWidget pointer would not run
// this. closed_ makes a second call do nothing, which keeps onClosed_ to one report.
void IndicatorSettingsDialog::close() {
  if (closed_) return;
  closed_ = true;
  hide();
  // The call can come from a click on one of the dialog's own buttons, so the deletion waits for
  // the event loop; the button is still running its handler.
  deleteLater();
  if (onClosed_) onClosed_();
}

void IndicatorSettingsDialog::refreshFooter() {
  if (reset_) reset_->setButtonEnabled(actions_.hasResetDefaults());
}

// Without a parent there is nothing to measure against, and the geometry stays as it is.
void IndicatorSettingsDialog::place() {
  QWidget* root = parentWidget();
  if (!root) return;
  setGeometry(root->rect());
  // Leaves 16 pixels on each side in a narrow window: a root 300 wide gives 268, one 800 wide
  // gives the full 420.
  const int width = std::min(kMaxWidth, std::max(root->width() - 32, 0));
  const int maxHeight = int(root->height() * kMaxHeightShare);
  frame_->setFixedWidth(width);
  // The body asks for the whole panel; past 70 % of the window it scrolls.
  int wanted = frame_->sizeHint().height();
  // Swaps the scroll area's own hint for the panel's full height. With a frame hint of 300, a body
  // hint of 150, a panel hint of 400 and no body frame, wanted is 550; a root 1000 high allows
  // 700, so nothing scrolls.
  if (body_ && panel_) wanted += panel_->sizeHint().height() + 2 * body_->frameWidth() - body_->sizeHint().height();
  const int height = std::min(std::max(wanted, kTitleBarHeight), maxHeight);
  frame_->setFixedHeight(height);
  const QPoint placed((root->width() - width) / 2, (root->height() - height) / 2);
  frame_->move(placed + dragOffset_);
}

void IndicatorSettingsDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // fromRgba keeps the alpha of the constant; the plain QColor(QRgb) constructor would drop it and
  // paint an opaque layer.
  painter.fillRect(rect(), QColor::fromRgba(kBarrierColor));
}

void IndicatorSettingsDialog::mousePressEvent(QMouseEvent* event) {
  event->accept();
  // The frame's geometry and the event position are both in the dialog's coordinates, so they
  // compare directly.
  if (!frame_->geometry().contains(event->position().toPoint())) close();
}

bool IndicatorSettingsDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  // The event is only observed: the base call returns false, and the window still handles its own
  // resize.
  return QWidget::eventFilter(watched, event);
}

// Qt passes Tab from a child widget up through its parents to this override. Returning true, even
// with no tab stop found, tells Qt the key is dealt with, so the focus does not move on to the
// window behind.
bool IndicatorSettingsDialog::focusNextPrevChild(bool next) {
  // The frame's focusable widgets in tab order; the window's others are out of reach.
  std::vector<QWidget*> chain;
  QWidget* start = frame_;
  // The focus chain is a ring through the whole window, so the walk ends when it comes back to the
  // frame.
  for (QWidget* w = start->nextInFocusChain(); w && w != start; w = w->nextInFocusChain()) {
    if (!frame_->isAncestorOf(w)) continue;
    if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(frame_) && w->isEnabled()) chain.push_back(w);
  }
  if (chain.empty()) return true;
  QWidget* current = QApplication::focusWidget();
  auto at = std::find(chain.begin(), chain.end(), current);
  size_t index = 0;
  if (at == chain.end()) {
    index = next ? 0 : chain.size() - 1;
  } else {
    const size_t i = size_t(at - chain.begin());
    // Wraps at both ends. Adding the size before subtracting keeps the unsigned index from going
    // below zero: with 3 stops, back from 0 is (0 + 3 - 1) % 3 = 2.
    index = next ? (i + 1) % chain.size() : (i + chain.size() - 1) % chain.size();
  }
  chain[index]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

IndicatorSettingsDialog* showIndicatorSettingsDialog(QWidget* chartView, const IndicatorInstancePtr& instance,
                                                     std::function<void()> onChanged,
                                                     std::shared_ptr<const JovChartStyle> style,
                                                     std::function<void()> onClosed) {
  if (!chartView || !instance) return nullptr;
  // The chart view learns of an edit through its indicator controller, so
  // it repaints whatever the caller's onChanged does.
  QPointer<JovChartWidget> chart = dynamic_cast<JovChartWidget*>(chartView);
  auto changed = [chart, onChanged = std::move(onChanged)] {
    if (onChanged) onChanged();
    if (chart && chart->indicatorController()) chart->indicatorController()->notifyChanged();
  };
  // The caller gets a plain pointer but need not delete it, since close() schedules the deletion.
  return new IndicatorSettingsDialog(chartView, instance, std::move(style), std::move(changed), std::move(onClosed));
}

}  // namespace kw
