#pragma once

#include "kit/style/kit_color.h"
#include "kit/widgets/kit_widget.h"
#include "services/system/app_notification_service.h"

#include <QPointer>

#include <functional>

class QVBoxLayout;
class QHBoxLayout;

namespace kw {

// The message centre's content: a header with the title, the unread badge,
// "mark all read" and "clear", and the notifications of this run, newest
// first. It follows the notification list live. A tap on a record marks it
// read, closes the centre and shows its detail. Texts are shown as plain text, never markup.
class AppBarMessagePanel : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kHeaderHeight = 44;
  static constexpr int kRadius = 6;

  static KitColor levelColor(AppNotificationLevel level);
  // "yyyy-MM-dd HH:mm:ss" in the user's date format and time zone.
  static QString formatTime(qint64 timeMs);

  // close takes the centre down; showDetail opens a tapped record's dialog.
  AppBarMessagePanel(std::function<void()> close, std::function<void(const AppNotificationRecord&)> showDetail,
                     QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild(const std::vector<AppNotificationRecord>& records);
  void tapRecord(const AppNotificationRecord& record);
  void settle();

  std::function<void()> close_;
  std::function<void(const AppNotificationRecord&)> showDetail_;
  QWidget* header_ = nullptr;
  QPointer<QWidget> unreadBadge_;  // its pill is painted by the panel, behind it
  QHBoxLayout* headerRow_ = nullptr;
  QWidget* list_ = nullptr;
  QVBoxLayout* listColumn_ = nullptr;
};

}  // namespace kw
