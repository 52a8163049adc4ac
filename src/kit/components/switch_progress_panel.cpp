#include "kit/components/switch_progress_panel.h"

#include "kit/components/window_bar.h"
#include "kit/components/window_body.h"
#include "kit/widgets/text_widget.h"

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

SwitchStatusMark::SwitchStatusMark(SwitchTaskStatus status, QWidget* parent) : KitWidget(parent), status_(status) {
  setFixedSize(kSize, kSize);
  updateSpinner();
}

void SwitchStatusMark::setStatus(SwitchTaskStatus status) {
  if (status == status_) return;
  status_ = status;
  updateSpinner();
  update();
}

void SwitchStatusMark::updateSpinner() {
  if (status_ != SwitchTaskStatus::running) {
    spin_.stop();
    return;
  }
  if (!spin_.isRunning()) spin_.startEndless(kSpinStepMs * 12);
}

int SwitchStatusMark::spinAngle() const {
  return spin_.isRunning() ? static_cast<int>(spin_.elapsedMs() / kSpinStepMs * 30 % 360) : 0;
}

void SwitchStatusMark::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
  switch (status_) {
    case SwitchTaskStatus::pending: {
      painter.setPen(QPen(KitColor(kPendingColor).resolve(), 1.5));
      painter.setBrush(Qt::NoBrush);
      painter.drawEllipse(box);
      break;
    }
    case SwitchTaskStatus::running: {
      QPen pen(KitColor(kRunningColor).resolve(), 2);
      pen.setCapStyle(Qt::RoundCap);
      painter.setPen(pen);
      // Qt counts arcs in 1/16 degree, counter-clockwise from three o'clock.
      painter.drawArc(box, -spinAngle() * 16, 270 * 16);
      break;
    }
    case SwitchTaskStatus::success: {
      painter.setPen(Qt::NoPen);
      painter.setBrush(KitColor(kSuccessColor).resolve());
      painter.drawEllipse(box);
      QPen pen(KitColor(kSymbolColor).resolve(), 1.6);
      pen.setCapStyle(Qt::RoundCap);
      pen.setJoinStyle(Qt::RoundJoin);
      painter.setPen(pen);
      QPainterPath check;
      check.moveTo(box.left() + box.width() * 0.27, box.top() + box.height() * 0.52);
      check.lineTo(box.left() + box.width() * 0.44, box.top() + box.height() * 0.69);
      check.lineTo(box.left() + box.width() * 0.74, box.top() + box.height() * 0.34);
      painter.setBrush(Qt::NoBrush);
      painter.drawPath(check);
      break;
    }
    case SwitchTaskStatus::failed: {
      painter.setPen(Qt::NoPen);
      painter.setBrush(KitColor(kFailedColor).resolve());
      painter.drawEllipse(box);
      QPen pen(KitColor(kSymbolColor).resolve(), 1.6);
      pen.setCapStyle(Qt::RoundCap);
      painter.setPen(pen);
      const double cx = box.center().x();
      painter.drawLine(QPointF(cx, box.top() + box.height() * 0.25), QPointF(cx, box.top() + box.height() * 0.58));
      painter.drawPoint(QPointF(cx, box.top() + box.height() * 0.76));
      break;
    }
  }
}

// ---- Progress bar ----------------------------------------------------------------------

SwitchProgressBar::SwitchProgressBar(QWidget* parent) : KitWidget(parent) {
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

double SwitchProgressBar::value() const { return ease_.value(); }

void SwitchProgressBar::animateTo(double target) {
  target = qBound(0.0, target, 1.0);
  if (target == ease_.target()) return;
  ease_.animateTo(target, kAnimationMs, QEasingCurve(QEasingCurve::OutCubic));
}

void SwitchProgressBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const QRectF track(rect());
  const double radius = track.height() / 2;
  painter.setBrush(KitColor(kTrackColor).resolve());
  painter.drawRoundedRect(track, radius, radius);
  const double shown = value();
  if (shown <= 0) return;
  painter.setBrush(KitColor(kFillColor).resolve());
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
      TextWidgetOptions{.text = QStringLiteral("overall_progress"), .color = kTitleColor,
                        .size = kTextSize, .softWrap = false}));
  progressLine->addStretch(1);
  percent_ = new TextWidget(TextWidgetOptions{.text = percentLabel(0), .color = kTitleColor,
                                              .size = kTextSize, .softWrap = false});
  progressLine->addWidget(percent_);
  contentLayout->addLayout(progressLine);

  bar_ = new SwitchProgressBar;
  contentLayout->addWidget(bar_);

  currentOperation_ = new TextWidget(
      TextWidgetOptions{.text = QString(), .color = kTitleColor, .size = kTextSize});
  currentOperation_->setVisible(false);
  contentLayout->addWidget(currentOperation_);

  rowsBox_ = new QWidget;
  auto* rowsLayout = new QVBoxLayout(rowsBox_);
  rowsLayout->setContentsMargins(0, 4, 0, 0);
  rowsLayout->setSpacing(kRowSpacing);
  contentLayout->addWidget(rowsBox_);

  cardLayout->addWidget(new WindowBody(content_, WindowBodyOptions{.roundedBottom = true}));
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
  if (state == state_) return;
  const bool titleChanged = !titleBar_ || state.title != state_.title;
  state_ = std::move(state);
  if (titleChanged) rebuildTitleBar();
  percent_->setSourceText(percentLabel(state_.progress));
  bar_->animateTo(qBound(0.0, state_.progress, 100.0) / 100.0);
  currentOperation_->setVisible(state_.currentOperation.has_value());
  currentOperation_->setSourceText(state_.currentOperation.value_or(QString()));
  if (state_.rows != shownRows_) rebuildRows();
}

void SwitchProgressPanel::rebuildTitleBar() {
  auto* layout = static_cast<QVBoxLayout*>(card_->layout());
  if (titleBar_) {
    layout->removeWidget(titleBar_);
    delete titleBar_;
  }
  titleBar_ = new WindowTitleBar(WindowTitleBarOptions{.leftTitle = state_.title, .cornerRadius = kCardRadius});
  layout->insertWidget(0, titleBar_);
}

void SwitchProgressPanel::rebuildRows() {
  auto* layout = static_cast<QVBoxLayout*>(rowsBox_->layout());
  while (QLayoutItem* item = layout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (const SwitchProgressRow& row : state_.rows) {
    auto* line = new QWidget;
    line->setObjectName(QStringLiteral("switchProgressRow"));
    auto* lineLayout = new QHBoxLayout(line);
    lineLayout->setContentsMargins(0, 0, 0, 0);
    lineLayout->setSpacing(8);
    lineLayout->addWidget(new SwitchStatusMark(row.status));
    const KitColorRole color = row.status == SwitchTaskStatus::failed ? kFailedTitleColor : kTitleColor;
    lineLayout->addWidget(new TextWidget(
        TextWidgetOptions{.text = row.title, .color = color, .size = kTextSize, .softWrap = false}));
    lineLayout->addStretch(1);
    layout->addWidget(line);
  }
  shownRows_ = state_.rows;
}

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

}  // namespace kw
