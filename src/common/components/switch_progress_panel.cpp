/*
 * Shows the progress of a market mode or account switch as a card with a title, a percentage, a
 * bar and one row per task. The two factory functions subscribe to a service; every change gathers
 * its current values into a fresh SwitchProgressState and hands it to setState, which updates the
 * widgets and rebuilds the title bar or rows only when they differ. The spinner and the bar
 * animate on their own periodic timers, which are cancelled when their widgets are destroyed.
 * installAsSwitchOverlayBuilder makes the factories available to the code that asks for an
 * overlay.
 */
#include "common/components/switch_progress_panel.h"

#include "common/components/window_bar.h"
#include "common/components/window_body.h"
#include "common/i18n/translation.h"
#include "common/services/accounts/api_account_service.h"
#include "common/services/settings/config_service.h"
#include "common/services/switching/switch_overlay_builder.h"
#include "common/widgets/text_widget.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kw {
namespace {

constexpr double kTextSize = 12;
constexpr int kContentPadding = 16;
constexpr int kRowSpacing = 8;
constexpr double kCardRadius = 4;

QString percentLabel(double progress) {
  return QString::number(switchProgressPercent(progress)) + QLatin1Char('%');
}

}  // namespace

// ---- Status mark ---------------------------------------------------------------------

SwitchStatusMark::SwitchStatusMark(SwitchTaskStatus status, QWidget* parent) : QWidget(parent), status_(status) {
  setFixedSize(kSize, kSize);
  // A mark created as running needs its timer started here, because setStatus returns early when
  // the status is unchanged.
  updateSpinner();
}

SwitchStatusMark::~SwitchStatusMark() { spin_.cancel(); }

void SwitchStatusMark::setStatus(SwitchTaskStatus status) {
  if (status == status_) return;
  status_ = status;
  updateSpinner();
  update();
}

// Keeps the timer alive exactly while the status is running, so marks in the other states cause no
// periodic repaints.
void SwitchStatusMark::updateSpinner() {
  if (status_ != SwitchTaskStatus::running) {
    spin_.cancel();
    return;
  }
  // A second timer would turn the arc at double speed.
  if (spin_.isActive()) return;
  QPointer<SwitchStatusMark> self(this);
  spin_ = scheduler().periodic(kSpinStepMs, [self] {
    if (!self) return;
    // Twelve ticks of 30 degrees make a full turn, and the modulo takes 330 back to 0.
    self->spinAngle_ = (self->spinAngle_ + 30) % 360;
    self->update();
  });
}

void SwitchStatusMark::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The inset leaves room for the pens, which draw half their width outside the outline: the 2
  // pixel arc reaches 1 pixel beyond the box.
  const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
  switch (status_) {
    case SwitchTaskStatus::pending: {
      painter.setPen(QPen(QColor::fromRgba(kPendingColor), 1.5));
      painter.setBrush(Qt::NoBrush);
      painter.drawEllipse(box);
      break;
    }
    case SwitchTaskStatus::running: {
      QPen pen(QColor::fromRgba(kRunningColor), 2);
      pen.setCapStyle(Qt::RoundCap);
      painter.setPen(pen);
      // Qt counts arcs in 1/16 degree, counter-clockwise from three o'clock.
      painter.drawArc(box, -spinAngle_ * 16, 270 * 16);
      break;
    }
    case SwitchTaskStatus::success: {
      painter.setPen(Qt::NoPen);
      painter.setBrush(QColor::fromRgba(kSuccessColor));
      painter.drawEllipse(box);
      QPen pen(Qt::white, 1.6);
      pen.setCapStyle(Qt::RoundCap);
      pen.setJoinStyle(Qt::RoundJoin);
      painter.setPen(pen);
      QPainterPath check;
      // The tick's three corners are fractions of the box, so it scales with the mark.
      check.moveTo(box.left() + box.width() * 0.27, box.top() + box.height() * 0.52);
      check.lineTo(box.left() + box.width() * 0.44, box.top() + box.height() * 0.69);
      check.lineTo(box.left() + box.width() * 0.74, box.top() + box.height() * 0.34);
      painter.setBrush(Qt::NoBrush);
      painter.drawPath(check);
      break;
    }
    case SwitchTaskStatus::failed: {
      painter.setPen(Qt::NoPen);
      painter.setBrush(QColor::fromRgba(kFailedColor));
      painter.drawEllipse(box);
      QPen pen(Qt::white, 1.6);
      pen.setCapStyle(Qt::RoundCap);
      painter.setPen(pen);
      const double cx = box.center().x();
      // An exclamation mark: the stem runs from 25% to 58% of the height, and the point below it
      // becomes a round dot through the round pen cap.
      painter.drawLine(QPointF(cx, box.top() + box.height() * 0.25), QPointF(cx, box.top() + box.height() * 0.58));
      painter.drawPoint(QPointF(cx, box.top() + box.height() * 0.76));
      break;
    }
  }
}

// ---- Progress bar ----------------------------------------------------------------------

SwitchProgressBar::SwitchProgressBar(QWidget* parent) : QWidget(parent) {
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  startMs_ = clock().nowMs();
}

SwitchProgressBar::~SwitchProgressBar() { frames_.cancel(); }

// Computes the shown fraction from the clock rather than counting frames, so late or dropped ticks
// don't slow the animation. Going from 0.2 to 0.6, half the time gives an eased 0.875 and so 0.2 +
// 0.4 * 0.875 = 0.55. Past the end, t stays at 1 and the result is the target.
double SwitchProgressBar::value() const {
  const double t = qBound(0.0, static_cast<double>(clock().nowMs() - startMs_) / kAnimationMs, 1.0);
  return from_ + (to_ - from_) * QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
}

void SwitchProgressBar::animateTo(double target) {
  target = qBound(0.0, target, 1.0);
  // setState calls this on every refresh; returning here lets a running animation towards the same
  // target go on instead of starting over.
  if (target == to_) return;
  // Must be read before to_ and startMs_ change, since value() depends on both. A new target in
  // mid-animation then continues from the position on screen without a jump.
  from_ = value();
  to_ = target;
  startMs_ = clock().nowMs();
  // Stops the timer of an earlier animation before the handle is replaced.
  frames_.cancel();
  QPointer<SwitchProgressBar> self(this);
  frames_ = scheduler().periodic(kFrameMs, [self] {
    if (!self) return;
    self->update();
    // The repaint is requested before this test, so the tick that ends the timer still draws the
    // final position.
    if (clock().nowMs() - self->startMs_ >= kAnimationMs) self->frames_.cancel();
  });
  update();
}

void SwitchProgressBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const QRectF track(rect());
  const double radius = track.height() / 2;
  painter.setBrush(QColor::fromRgba(kTrackColor));
  painter.drawRoundedRect(track, radius, radius);
  const double shown = value();
  // At zero only the track is drawn; otherwise the fill takes its share of the width, 50 pixels of
  // 200 at 0.25.
  if (shown <= 0) return;
  painter.setBrush(QColor::fromRgba(kFillColor));
  painter.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * shown, track.height()), radius, radius);
}

// ---- Panel ------------------------------------------------------------------------------

SwitchProgressPanel::SwitchProgressPanel(QWidget* parent) : QWidget(parent) {
  card_ = new QWidget(this);
  card_->setFixedWidth(kCardWidth);
  auto* cardLayout = new QVBoxLayout(card_);
  cardLayout->setContentsMargins(0, 0, 0, 0);
  cardLayout->setSpacing(0);

  content_ = new QWidget;
  auto* contentLayout = new QVBoxLayout(content_);
  contentLayout->setContentsMargins(kContentPadding, kContentPadding, kContentPadding, kContentPadding);
  contentLayout->setSpacing(kRowSpacing);

  auto* progressLine = new QHBoxLayout;
  progressLine->setContentsMargins(0, 0, 0, 0);
  progressLine->addWidget(new TextWidget(
      TextWidgetOptions{.text = QStringLiteral("overall_progress"), .color = QColor::fromRgba(kTitleColor),
                        .size = kTextSize, .softWrap = false}));
  progressLine->addStretch(1);
  percent_ = new TextWidget(TextWidgetOptions{.text = percentLabel(0), .color = QColor::fromRgba(kTitleColor),
                                              .size = kTextSize, .softWrap = false});
  progressLine->addWidget(percent_);
  contentLayout->addLayout(progressLine);

  bar_ = new SwitchProgressBar;
  contentLayout->addWidget(bar_);

  currentOperation_ = new TextWidget(
      TextWidgetOptions{.text = QString(), .color = QColor::fromRgba(kTitleColor), .size = kTextSize});
  // Hidden until a state brings an operation text, so that the empty line takes no room in the
  // layout.
  currentOperation_->setVisible(false);
  contentLayout->addWidget(currentOperation_);

  rowsBox_ = new QWidget;
  auto* rowsLayout = new QVBoxLayout(rowsBox_);
  rowsLayout->setContentsMargins(0, 4, 0, 0);
  rowsLayout->setSpacing(kRowSpacing);
  contentLayout->addWidget(rowsBox_);

  cardLayout->addWidget(new WindowBody(content_, WindowBodyOptions{.roundedBottom = true}));
  // Runs after the body is in the card layout and inserts the bar at index 0, above it.
  rebuildTitleBar();

  // Centred in whatever area the panel is given.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addStretch(1);
  auto* middle = new QHBoxLayout;
  middle->addStretch(1);
  middle->addWidget(card_);
  middle->addStretch(1);
  outer->addLayout(middle);
  outer->addStretch(1);
}

void SwitchProgressPanel::setState(SwitchProgressState state) {
  // Compared before the move below, which overwrites the old title.
  const bool titleChanged = !titleBar_ || state.title != state_.title;
  state_ = std::move(state);
  if (titleChanged) rebuildTitleBar();
  percent_->setSourceText(percentLabel(state_.progress));
  // The state counts progress from 0 to 100 and the bar from 0 to 1: 42.5 becomes 0.425, and 120
  // is held at 1.
  bar_->animateTo(qBound(0.0, state_.progress, 100.0) / 100.0);
  currentOperation_->setVisible(state_.currentOperation.has_value());
  currentOperation_->setSourceText(state_.currentOperation.value_or(QString()));
  // Progress changes far more often than it needs new rows; keeping equal rows keeps their marks
  // too, so a spinner goes on turning instead of restarting from its first angle.
  if (state_.rows != shownRows_) rebuildRows();
}

void SwitchProgressPanel::rebuildTitleBar() {
  // The cast relies on the constructor having given the card a QVBoxLayout.
  auto* layout = static_cast<QVBoxLayout*>(card_->layout());
  if (titleBar_) {
    layout->removeWidget(titleBar_);
    // Deleted at once, not later, so the old and new bars are never in the card together.
    delete titleBar_;
  }
  titleBar_ = new WindowTitleBar(WindowTitleBarOptions{.leftTitle = state_.title, .cornerRadius = kCardRadius});
  layout->insertWidget(0, titleBar_);
}

void SwitchProgressPanel::rebuildRows() {
  auto* layout = static_cast<QVBoxLayout*>(rowsBox_->layout());
  // takeAt hands over only the layout item, so the row widget has to be deleted separately. Its
  // mark and title are children and go with it, and the mark's destructor stops its timer.
  while (QLayoutItem* item = layout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (const SwitchProgressRow& row : state_.rows) {
    auto* line = new QWidget;
    // rowMarks and rowTitles find the rows by this name, so it has to match the one they search
    // for.
    line->setObjectName(QStringLiteral("switchProgressRow"));
    auto* lineLayout = new QHBoxLayout(line);
    lineLayout->setContentsMargins(0, 0, 0, 0);
    lineLayout->setSpacing(8);
    lineLayout->addWidget(new SwitchStatusMark(row.status));
    const QRgb color = row.status == SwitchTaskStatus::failed ? kFailedTitleColor : kTitleColor;
    lineLayout->addWidget(new TextWidget(
        TextWidgetOptions{.text = row.title, .color = QColor::fromRgba(color), .size = kTextSize, .softWrap = false}));
    lineLayout->addStretch(1);
    layout->addWidget(line);
  }
  // Remembered for the comparison in setState; without it, every refresh would rebuild the rows.
  shownRows_ = state_.rows;
}

// Looks only at direct children of the rows box and takes the single mark in each, so the result
// has one entry per row. It holds plain pointers that the next rebuild of the rows leaves
// dangling.
std::vector<SwitchStatusMark*> SwitchProgressPanel::rowMarks() const {
  std::vector<SwitchStatusMark*> marks;
  for (QWidget* line : rowsBox_->findChildren<QWidget*>(QStringLiteral("switchProgressRow"), Qt::FindDirectChildrenOnly)) {
    marks.push_back(line->findChild<SwitchStatusMark*>());
  }
  return marks;
}

std::vector<TextWidget*> SwitchProgressPanel::rowTitles() const {
  std::vector<TextWidget*> titles;
  for (QWidget* line : rowsBox_->findChildren<QWidget*>(QStringLiteral("switchProgressRow"), Qt::FindDirectChildrenOnly)) {
    titles.push_back(line->findChild<TextWidget*>());
  }
  return titles;
}

// ---- The two switches -------------------------------------------------------------------

SwitchProgressPanel* SwitchProgressPanel::forMarketMode(const QString& mode) {
  auto* panel = new SwitchProgressPanel;
  ConfigService* config = tryFind<ConfigService>();
  // Without the service the panel is returned as constructed, at 0% and with no subscriptions.
  if (!config) return panel;
  const QPointer<SwitchProgressPanel> guard(panel);
  // Reads every value anew whichever one changed, so the handlers need no order among themselves.
  // The closure is copied into each subscription, and the guard makes a late call do nothing once
  // the panel is gone.
  auto refresh = [guard, config, mode] {
    if (!guard) return;
    SwitchProgressState state;
    // A blank target falls back to the mode passed in, so the title has a name even before the
    // service sets one.
    const QString target = config->marketModeSwitchTarget().current().trimmed();
    state.title = kw::tr(QStringLiteral("switching_market_mode"), {{QStringLiteral("mode"), target.isEmpty() ? mode : target}});
    state.progress = config->marketModeSwitchProgress().current();
    for (const auto& row : config->marketModeSwitchTasks().items()) state.rows.push_back({row.title, row.status});
    guard->setState(std::move(state));
  };
  // The subscriptions are bound to the panel's lifetime, not the service's, because the service
  // can outlast many panels.
  Lifetime& lifetime = panel->lifetime();
  config->marketModeSwitching().changes([refresh](const bool&) { refresh(); }, lifetime);
  config->marketModeSwitchTarget().changes([refresh](const QString&) { refresh(); }, lifetime);
  config->marketModeSwitchProgress().changes([refresh](const double&) { refresh(); }, lifetime);
  config->marketModeSwitchCurrentItem().changes([refresh](const QString&) { refresh(); }, lifetime);
  config->marketModeSwitchTasks().changes([refresh](const auto&) { refresh(); }, lifetime);
  // Fills the panel with the present values before it is returned, instead of leaving it empty
  // until the first change.
  refresh();
  return panel;
}

SwitchProgressPanel* SwitchProgressPanel::forAccount(const QString& label) {
  auto* panel = new SwitchProgressPanel;
  ApiAccountService* accounts = tryFind<ApiAccountService>();
  if (!accounts) return panel;
  const QPointer<SwitchProgressPanel> guard(panel);
  // Works as the market mode refresh does, but also sets an operation text, so the line above the
  // rows becomes visible.
  auto refresh = [guard, accounts, label] {
    if (!guard) return;
    SwitchProgressState state;
    const QString target = accounts->accountSwitchTarget().current();
    state.title =
        kw::tr(QStringLiteral("switching_account_to"), {{QStringLiteral("account"), target.isEmpty() ? label : target}});
    state.progress = accounts->accountSwitchProgress().current();
    const QString current = accounts->accountSwitchCurrentItem().current().trimmed();
    // U+FF1A is the full-width colon. A blank current item shows the translated "preparing" after
    // it, so the line never ends at the colon.
    state.currentOperation = kw::tr(QStringLiteral("current_operation")) + QChar(0xFF1A) +
                             (current.isEmpty() ? kw::tr(QStringLiteral("preparing")) : current);
    for (const auto& row : accounts->accountSwitchTasks().items()) state.rows.push_back({row.title, row.status});
    guard->setState(std::move(state));
  };
  Lifetime& lifetime = panel->lifetime();
  accounts->accountSwitching().changes([refresh](const bool&) { refresh(); }, lifetime);
  accounts->accountSwitchTarget().changes([refresh](const QString&) { refresh(); }, lifetime);
  accounts->accountSwitchProgress().changes([refresh](const double&) { refresh(); }, lifetime);
  accounts->accountSwitchCurrentItem().changes([refresh](const QString&) { refresh(); }, lifetime);
  accounts->accountSwitchTasks().changes([refresh](const auto&) { refresh(); }, lifetime);
  refresh();
  return panel;
}

void SwitchProgressPanel::installAsSwitchOverlayBuilder() {
  // The label is only the fallback for the title, used while the service reports an empty target.
  // Both factories create the panel without a parent, so the receiver has to place it in a widget
  // tree or delete it.
  SwitchOverlayBuilder::install([](SwitchOverlayKind kind, const QString& label) -> QObject* {
    switch (kind) {
      case SwitchOverlayKind::marketMode: return forMarketMode(label);
      case SwitchOverlayKind::account: return forAccount(label);
    }
    // Reached only by a kind that matches neither case; the caller then gets no overlay.
    return nullptr;
  });
}

}  // namespace kw
