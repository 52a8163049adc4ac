#pragma once

#include "kit/widgets/kit_widget.h"
#include "services/system/app_notification_service.h"

namespace kw {

// The body of a notification's detail dialog: the level dot and time, the
// source, a divider and the full message as selectable plain text.
class AppBarNotificationDetail : public KitWidget {
  Q_OBJECT
 public:
  static constexpr double kWidth = 430;
  static constexpr double kHeight = 360;

  explicit AppBarNotificationDetail(const AppNotificationRecord& record, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  AppNotificationLevel level_;
  QWidget* divider_ = nullptr;
};

}  // namespace kw
