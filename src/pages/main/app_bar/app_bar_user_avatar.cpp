#include "pages/main/app_bar/app_bar_user_avatar.h"

#include "common/style/kit_font.h"

#include <QPainter>

namespace kw {
namespace {

const KitColor kAvatarOrange = KitColor(KitColorRole::accent);
const KitColor kLetterColor = KitColor(KitColorRole::strongText);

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
