#include "pages/main/app_bar/app_bar_user_avatar.h"

#include "common/style/kit_font.h"

#include <QPainter>

namespace kw {
namespace {

const KitColor kAvatarOrange = KitColor::fixed(QColor(0xFF, 0x57, 0x14));
const KitColor kLetterColor = KitColor::fixed(QColor(0xFF, 0xFF, 0xFF));

}  // namespace

QString AppBarUserAvatar::initial(const QString& email) {
  const QString trimmed = email.trimmed();
  return trimmed.isEmpty() ? QStringLiteral("U") : trimmed.left(1).toUpper();
}

AppBarUserAvatar::AppBarUserAvatar(QWidget* parent) : KitWidget(parent) {
  setObjectName(QStringLiteral("userAvatar"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedSize(kSize, kSize);
}

void AppBarUserAvatar::setEmail(const QString& email) {
  letter_ = initial(email);
  update();
}

void AppBarUserAvatar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(color(kAvatarOrange));
  p.drawEllipse(QRectF(rect()));
  p.setPen(color(kLetterColor));
  p.setFont(kitFont(13, 700));
  p.drawText(rect(), Qt::AlignCenter, letter_);
}

}  // namespace kw
