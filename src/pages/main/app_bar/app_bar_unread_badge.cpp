/*
 * Turns a count into a short text, sizes a pill around it and paints both. A new count changes the
 * width but not the position, so placeOver has to follow setCount to keep the right edge in place.
 */
#include "pages/main/app_bar/app_bar_unread_badge.h"

#include "kit/style/kit_font.h"

#include <QFontMetrics>
#include <QPainter>

namespace kw {
namespace {

const KitColor kBadgeRed = KitColorRole::signalBad;
const KitColor kBadgeText = KitColor(KitColorRole::strongText);
constexpr double kTextSize = 9;

}  // namespace

// 99 stays "99" and 100 becomes "99+". Zero or less gives an empty text, which setCount takes as
// the sign to hide.
QString AppBarUnreadBadge::countText(int unread) {
  if (unread <= 0) return {};
  return unread > 99 ? QStringLiteral("99+") : QString::number(unread);
}

AppBarUnreadBadge::AppBarUnreadBadge(QWidget* parent) : KitWidget(parent) {
  setObjectName(QStringLiteral("unreadBadge"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  hide();
}

void AppBarUnreadBadge::setCount(int unread) {
  text_ = countText(unread);
  const int textWidth = QFontMetrics(kitFont(kTextSize, 700)).horizontalAdvance(text_);
  // Four pixels on each side of the text, but never narrower than high: a text 5 wide gives a 14
  // by 14 circle, one 16 wide a pill of 24.
  resize(std::max(kMinSide, textWidth + 8), kMinSide);
  setVisible(!text_.isEmpty());
  update();
}

void AppBarUnreadBadge::placeOver(const QRect& bell) {
  // QRect::right() is one less than the true edge, hence the + 1. For a bell at x 100, width 28, a
  // badge of 14 goes to 118 and ends at 132, 4 past the bell.
  move(bell.right() + 1 + kOverhang - width(), bell.top() - kOverhang);
  raise();
}

void AppBarUnreadBadge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(color(kBadgeRed));
  p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
  p.setPen(color(kBadgeText));
  p.setFont(kitFont(kTextSize, 700));
  p.drawText(rect(), Qt::AlignCenter, text_);
}

}  // namespace kw
