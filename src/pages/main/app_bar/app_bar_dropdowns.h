#pragma once

#include "kit/widgets/anchored_overlay_panel.h"
#include "services/system/app_notification_service.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <optional>

namespace kw {

class AppBarMessagePanel;
class AppBarUserPanel;

// The bell's message centre and the user button's panel, at most one open.
// Both are entries of the window's overlay layer: a press outside closes the
// open one and still reaches what lies under it, so a press on the other
// button opens the other panel and one on settings opens settings; a press
// on the panel's own button only closes it.
class AppBarDropdowns : public QObject {
  Q_OBJECT
 public:
  static constexpr int kUserPanelWidth = 220;
  static constexpr int kMessagePanelMaxWidth = 350;
  static constexpr int kMessagePanelMinHeight = 220;
  static constexpr int kMessagePanelMaxHeight = 360;
  static constexpr int kGap = 6;
  static constexpr int kMargin = 8;
  static constexpr int kRoomInset = 14;  // kept free between the panel and the window's edge

  // Where each panel goes for a button rectangle and a window size, both in
  // window coordinates; nothing for a button without a laid-out box.
  static std::optional<QRect> messagePanelRect(const QRect& button, const QSize& window);
  static std::optional<QRect> userPanelRect(const QRect& button, const QSize& window);

  AppBarDropdowns(QWidget* bell, QWidget* user, QObject* parent = nullptr);
  ~AppBarDropdowns() override;

  // The buttons' press actions.
  void pressBell();
  void pressUser();

  void openMessageCentre();
  void closeMessageCentre() { message_.close(); }
  void openUserPanel();
  void closeUserPanel() { user_.close(); }

  bool isMessageCentreOpen() const { return message_.isOpen(); }
  bool isUserPanelOpen() const { return user_.isOpen(); }
  AppBarMessagePanel* messagePanel() const;
  AppBarUserPanel* userPanel() const;
  // A tapped record's dialog, in the bell's window.
  void showDetail(const AppNotificationRecord& record);

 private:
  static void moveTo(AnchoredOverlayPanel& panel, const QRect& rect);

  QPointer<QWidget> bell_;
  QPointer<QWidget> user_button_;
  AnchoredOverlayPanel message_;
  AnchoredOverlayPanel user_;
};

}  // namespace kw
