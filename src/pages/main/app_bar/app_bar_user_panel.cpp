/*
 * Reads the e-mail once while it is built, shows it under a caption and offers a button that ends
 * the session. It does not subscribe to the user info, so a later change appears only in a newly
 * built panel. The auth service is looked up as optional, both here and again at the log-out tap.
 */
#include "pages/main/app_bar/app_bar_user_panel.h"

#include "foundation/async.h"
#include "foundation/service_registry.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/text_widget.h"
#include "services/auth/auth_service.h"

#include <QPainter>
#include <QVBoxLayout>

namespace kw {
namespace {

const KitColor kLogoutRed = KitColorRole::dangerText;

}  // namespace

QString AppBarUserPanel::formatUserField(const QString& value) {
  const QString trimmed = value.trimmed();
  return trimmed.isEmpty() ? QStringLiteral("--") : trimmed;
}

AppBarUserPanel::AppBarUserPanel(std::function<void()> close, QWidget* parent)
    : KitWidget(parent), close_(std::move(close)) {
  setObjectName(QStringLiteral("userPanel"));
  QString email;
  // Without the service, a map or the key, the e-mail stays empty and formatUserField shows "--".
  if (auto* auth = tryFind<AuthService>()) {
    const Value info = auth->userInfo().current();
    if (info.isMap() && info.contains(QStringLiteral("email"))) email = info[QStringLiteral("email")].toString();
  }
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 8);
  column->setSpacing(4);
  column->addWidget(new TextWidget(TextWidgetOptions{.text = QStringLiteral("email"),
                                                     .color = KitColorRole::secondaryText, .size = 11},
                                   this));
  auto* value = new TextWidget(TextWidgetOptions{.text = formatUserField(email), .literal = true,
                                                 .color = KitColorRole::strongText,
                                                 .size = 12, .maxLines = 2, .overflow = TextOverflow::ellipsis},
                               this);
  value->setObjectName(QStringLiteral("userEmail"));
  column->addWidget(value);
  column->addSpacing(6);
  auto* logout = new ButtonWidget(
      ButtonWidgetOptions{.type = ButtonWidgetType::child,
                          .onTap =
                              [this] {
                                // Nothing after close_ uses a member, so ending the session does
                                // not depend on the panel still being there. Keep it so when
                                // adding steps. The session is cleared in a spawned task that
                                // nobody waits for here.
                                if (close_) close_();
                                if (auto* auth = tryFind<AuthService>()) spawn(auth->clearSession());
                              },
                          .child = new TextWidget(TextWidgetOptions{.text = QStringLiteral("logout_label"),
                                                                    .color = kLogoutRed, .weight = 700, .maxLines = 1}),
                          .padding = QMarginsF(0, 6, 0, 6)},
      this);
  logout->setObjectName(QStringLiteral("logout_label"));
  // Left alignment keeps the button at its own width; otherwise the column would stretch it, and
  // its tap area, over the whole panel.
  column->addWidget(logout, 0, Qt::AlignLeft);
}

void AppBarUserPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color(KitColorRole::frameBorder), 1));
  p.setBrush(color(KitColorRole::panelBackground));
  // A one pixel pen is centred on its path. The half pixel inset keeps the whole border inside the
  // widget and on full pixels, so it is neither cut off nor blurred.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

}  // namespace kw
