/*
 * Opens, places and closes the two panels that hang from the app bar's buttons. A press first asks
 * the overlay whether it has already closed the panel, then toggles it; opening one panel closes
 * the other. The static functions work out a rectangle from the button and window sizes, the
 * content is sized to it before the overlay opens, and moveTo then sets the final position. A
 * tapped message record comes back through showDetail as a dialog.
 */
#include "pages/main/app_bar/app_bar_dropdowns.h"

#include "foundation/async.h"
#include "kit/widgets/dialogs/app_dialog.h"
#include "pages/main/app_bar/app_bar_message_panel.h"
#include "pages/main/app_bar/app_bar_notification_detail.h"
#include "pages/main/app_bar/app_bar_user_panel.h"

#include <algorithm>

namespace kw {

// The panel's right edge follows the button's. A button at (900, 10) of 32 by 32 in a window of
// 1200 by 800 has 744 free below and none above, so the panel opens below at (582, 48), 350 wide
// and 360 high.
std::optional<QRect> AppBarDropdowns::messagePanelRect(const QRect& button, const QSize& window) {
  if (button.isNull()) return std::nullopt;
  const int w = window.width();
  const int h = window.height();
  const int bottom = button.y() + button.height();
  const int right = button.x() + button.width();
  const int width = std::min(std::max(w - 2 * kMargin, 0), kMessagePanelMaxWidth);
  const int above = button.y() - kRoomInset;
  const int below = h - bottom - kRoomInset;
  const bool openBelow = above <= 0 || above <= below;
  const int room = openBelow ? below : above;
  // The minimum height wins over the free room, so in a low window the clamp on the top may push
  // the panel over the button.
  const int height = room <= 0 ? kMessagePanelMinHeight : std::clamp(room, kMessagePanelMinHeight, kMessagePanelMaxHeight);
  // std::clamp needs its upper bound to be no less than the lower one; the inner max ensures that
  // when the window is narrower than the panel.
  const int left = std::clamp(right - width, kMargin, std::max(w - width - kMargin, kMargin));
  const int top = std::clamp(openBelow ? bottom + kGap : button.y() - height - kGap, kMargin,
                             std::max(h - height - kMargin, kMargin));
  return QRect(left, top, width, height);
}

std::optional<QRect> AppBarDropdowns::userPanelRect(const QRect& button, const QSize& window) {
  if (button.isNull()) return std::nullopt;
  const int centre = button.x() + button.width() / 2;
  const int left = std::clamp(centre - kUserPanelWidth / 2, kMargin,
                              std::max(window.width() - kUserPanelWidth - kMargin, kMargin));
  // The top is only kept inside the window; the panel's height is its own.
  const int top = std::clamp(button.y() + button.height() + kGap, kMargin, std::max(window.height() - kMargin, kMargin));
  // The height of zero is a placeholder: openUserPanel takes only the width and the position from
  // here.
  return QRect(left, top, kUserPanelWidth, 0);
}

AppBarDropdowns::AppBarDropdowns(QWidget* bell, QWidget* user, QObject* parent)
    : QObject(parent), bell_(bell), user_button_(user) {}

AppBarDropdowns::~AppBarDropdowns() = default;

void AppBarDropdowns::pressBell() {
  // This must come before isOpen: the overlay has already closed the panel on the same press, so
  // isOpen alone would open it again.
  if (message_.takeTriggerPress()) return;  // that press closed the open centre
  if (message_.isOpen()) {
    message_.close();
  } else {
    openMessageCentre();
  }
}

void AppBarDropdowns::pressUser() {
  if (user_.takeTriggerPress()) return;
  if (user_.isOpen()) {
    user_.close();
  } else {
    openUserPanel();
  }
}

void AppBarDropdowns::openMessageCentre() {
  user_.close();
  const auto rect = messagePanelRect(AnchoredOverlayPanel::anchorRect(bell_), AnchoredOverlayPanel::windowSize(bell_));
  // Without a laid-out button nothing opens, though the other panel is closed by now.
  if (!rect) return;
  auto* content = new AppBarMessagePanel([this] { message_.close(); },
                                         [this](const AppNotificationRecord& record) { showDetail(record); });
  content->setFixedSize(rect->size());
  if (message_.open(bell_, content, {.gap = kGap, .margin = kMargin, .followAnchor = false})) moveTo(message_, *rect);
}

void AppBarDropdowns::openUserPanel() {
  message_.close();
  const auto rect = userPanelRect(AnchoredOverlayPanel::anchorRect(user_button_),
                                  AnchoredOverlayPanel::windowSize(user_button_));
  if (!rect) return;
  auto* content = new AppBarUserPanel([this] { user_.close(); });
  content->setFixedWidth(rect->width());
  // The width is fixed first, so the height is worked out for that width.
  content->adjustSize();
  if (user_.open(user_button_, content, {.gap = kGap, .margin = kMargin, .followAnchor = false})) moveTo(user_, *rect);
}

void AppBarDropdowns::moveTo(AnchoredOverlayPanel& panel, const QRect& rect) {
  // The overlay's own placement has no right-edge alignment: put it where
  // the bar's rules say, in the layer that covers the window.
  if (QWidget* content = panel.content()) content->move(rect.topLeft());
}

void AppBarDropdowns::showDetail(const AppNotificationRecord& record) {
  if (!bell_) return;
  spawn(AppDialog::show<bool>(bell_, new AppBarNotificationDetail(record), record.title, AppBarNotificationDetail::kWidth,
                              {.barrierDismissible = true, .draggable = true, .height = AppBarNotificationDetail::kHeight}));
}

AppBarMessagePanel* AppBarDropdowns::messagePanel() const {
  // The cast passes null through, so callers must expect null when there is no content.
  return qobject_cast<AppBarMessagePanel*>(message_.content());
}

AppBarUserPanel* AppBarDropdowns::userPanel() const { return qobject_cast<AppBarUserPanel*>(user_.content()); }

}  // namespace kw
