#include "pages/main/app_bar/app_bar_user_avatar.h"

#include "kit/style/kit_font.h"

#include <QPainter>
#include <QTextBoundaryFinder>

namespace kw {
namespace {

const KitColor kAvatarOrange = KitColor(KitColorRole::accent);
const KitColor kLetterColor = KitColor(KitColorRole::strongText);

}  // namespace

QString AppBarUserAvatar::initial(const QString& email) {
  const QString trimmed = email.trimmed();
  if (trimmed.isEmpty()) return QStringLiteral("U");
  // The first character as a reader sees it: a letter outside the basic
  // plane is two UTF-16 units, and a base letter may carry combining marks.
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, trimmed);
  const qsizetype end = graphemes.toNextBoundary();
  return trimmed.left(end > 0 ? end : 1).toUpper();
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
