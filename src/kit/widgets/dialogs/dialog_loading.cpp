/*
 * Draws a waiting card in the middle of whatever area the widget is given. The outer widget paints
 * only the shadow, while a nested card fills its own rounded background and stacks the title bar,
 * the body with the busy mug and message, and a strip of free space. Opening it pushes a route
 * that a click on the barrier does not dismiss, and hands that route to the caller.
 */
#include "kit/widgets/dialogs/dialog_loading.h"

#include "kit/components/window_bar.h"
#include "kit/components/window_body.h"
#include "kit/widgets/dialogs/dialog_route.h"
#include "kit/widgets/loaders/mug_loader.h"
#include "kit/widgets/text_widget.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kw {
namespace {

// The card's own background with rounded corners under the bar and body.
class LoadingCard : public KitWidget {
 public:
  explicit LoadingCard(QWidget* parent) : KitWidget(parent) {}

 protected:
  // The fill is clipped to no child: the bar and body paint over it, so the rounded background
  // shows where they leave the card uncovered, as in the strip at the bottom.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), DialogLoading::kCardRadius, DialogLoading::kCardRadius);
    painter.fillPath(shape, KitColor(KitColorRole::raised).resolve());
  }
};

}  // namespace

// The title is the key "tip"; the protected constructor does the building, so a subclass with
// another title gets the same card.
DialogLoading::DialogLoading(QString message, QWidget* parent)
    : DialogLoading(QStringLiteral("tip"), std::move(message), parent) {}

DialogLoading::DialogLoading(QString title, QString message, QWidget* parent)
    : KitWidget(parent), title_(std::move(title)), message_(std::move(message)) {
  card_ = new LoadingCard(this);
  card_->setFixedWidth(kCardWidth);

  auto* content = new QWidget();
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 0);
  column->setSpacing(15);
  column->addWidget(new MugLoader(MugLoaderOptions{}, content), 0, Qt::AlignHCenter);
  messageText_ = new TextWidget(TextWidgetOptions{.text = message_, .textAlign = TextAlign::center}, content);
  column->addWidget(messageText_);

  titleBar_ = new WindowTitleBar(WindowTitleBarOptions{.centerTitle = title_,
                                                       .cornerRadius = kCardRadius});
  auto* cardColumn = new QVBoxLayout(card_);
  cardColumn->setContentsMargins(0, 0, 0, 0);
  cardColumn->setSpacing(0);
  cardColumn->addWidget(titleBar_);
  cardColumn->addWidget(new WindowBody(content));
  cardColumn->addSpacing(8);

  auto* outer = new QVBoxLayout(this);
  // Equal stretches above and below keep the card centred vertically at any height of the overlay.
  outer->addStretch();
  outer->addWidget(card_, 0, Qt::AlignHCenter);
  outer->addStretch();
}

QPointer<DialogRoute> DialogLoading::open(QWidget* context, QString message) {
  return DialogRoute::push(context, new DialogLoading(std::move(message)), {.barrierDismissible = false, .animated = false});
}

void DialogLoading::paintEvent(QPaintEvent*) {
  // A soft shadow around the card.
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The card is a child and paints after this widget, so it covers the middle of the rings. Its
  // geometry is already in this widget's coordinates.
  const QRectF card(card_->geometry());
  // Six translucent shapes overlap, so the shadow is darkest near the card and fades outwards. The
  // shift of 2 moves it down: at i = 6 it reaches 4 pixels above the card, 8 below and 6 to each
  // side, with a corner radius of 14.
  for (int i = 1; i <= 6; ++i) {
    QPainterPath ring;
    ring.addRoundedRect(card.adjusted(-i, -i + 2, i, i + 2), kCardRadius + i, kCardRadius + i);
    painter.fillPath(ring, KitColor(KitColorRole::shadow).withOpacity(14 / 255.0).resolve());
  }
}

}  // namespace kw
