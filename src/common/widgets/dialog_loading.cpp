#include "common/widgets/dialog_loading.h"

#include "common/components/window_bar.h"
#include "common/components/window_body.h"
#include "common/widgets/text_widget.h"
#include "foundation/observable.h"
#include "foundation/scheduler.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kw {
namespace {

constexpr int kSpinnerSize = 24;
constexpr int kSpinnerStepMs = 16;
constexpr int kSpinnerDegreesPerStep = 6;

// An endless spinner in the accent colour; it turns only while shown.
class LoadingSpinner : public QWidget {
 public:
  explicit LoadingSpinner(QWidget* parent) : QWidget(parent) { setFixedSize(kSpinnerSize, kSpinnerSize); }
  ~LoadingSpinner() override { timer_.cancel(); }

 protected:
  void showEvent(QShowEvent*) override {
    timer_.cancel();
    timer_ = scheduler().periodic(kSpinnerStepMs, [this, guard = lifetime_.guard()] {
      if (!guard) return;
      angle_ = (angle_ + kSpinnerDegreesPerStep) % 360;
      update();
    });
  }
  void hideEvent(QHideEvent*) override { timer_.cancel(); }

  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor::fromRgba(DialogLoading::kAccent), 2.5);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    // Qt counts arcs in sixteenths of a degree, anticlockwise.
    painter.drawArc(box, -angle_ * 16, 270 * 16);
  }

 private:
  TimerHandle timer_;
  Lifetime lifetime_;
  int angle_ = 0;
};

// The card's own background with rounded corners under the bar and body.
class LoadingCard : public QWidget {
 public:
  explicit LoadingCard(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), DialogLoading::kCardRadius, DialogLoading::kCardRadius);
    painter.fillPath(shape, QColor::fromRgba(WindowBody::kBackground));
  }
};

}  // namespace

DialogLoading::DialogLoading(QString message, QWidget* parent) : QWidget(parent), message_(std::move(message)) {
  card_ = new LoadingCard(this);
  card_->setFixedWidth(kCardWidth);

  auto* content = new QWidget();
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 0);
  column->setSpacing(15);
  column->addWidget(new LoadingSpinner(content), 0, Qt::AlignHCenter);
  messageText_ = new TextWidget(TextWidgetOptions{.text = message_}, content);
  messageText_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  column->addWidget(messageText_);

  titleBar_ = new WindowTitleBar(WindowTitleBarOptions{.centerTitle = QStringLiteral("tip"),
                                                       .cornerRadius = kCardRadius});
  auto* cardColumn = new QVBoxLayout(card_);
  cardColumn->setContentsMargins(0, 0, 0, 0);
  cardColumn->setSpacing(0);
  cardColumn->addWidget(titleBar_);
  cardColumn->addWidget(new WindowBody(content));
  cardColumn->addSpacing(8);

  auto* outer = new QVBoxLayout(this);
  outer->addStretch();
  outer->addWidget(card_, 0, Qt::AlignHCenter);
  outer->addStretch();
}

void DialogLoading::paintEvent(QPaintEvent*) {
  // A soft shadow around the card.
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF card(card_->geometry());
  for (int i = 1; i <= 6; ++i) {
    QPainterPath ring;
    ring.addRoundedRect(card.adjusted(-i, -i + 2, i, i + 2), kCardRadius + i, kCardRadius + i);
    painter.fillPath(ring, QColor(0, 0, 0, 14));
  }
}

}  // namespace kw
