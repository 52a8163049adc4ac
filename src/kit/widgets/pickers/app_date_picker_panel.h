#pragma once

#include "kit/widgets/kit_action.h"
#include "kit/widgets/kit_widget.h"
#include "kit/widgets/pickers/app_date_picker_panel_chrome.h"

#include <QDateTime>

namespace kw {

class ButtonWidget;
class TextWidget;

namespace detail {

class AppDatePickerCalendar;

struct AppDatePickerPanelOptions {
  double width = 285;
  QDateTime value{};  // the initial day
  QDateTime firstDate{};
  QDateTime lastDate{};
  KitAction<> onClose{};
  KitAction<QDateTime> onSelected{};

  bool operator==(const AppDatePickerPanelOptions&) const = default;
};

// The floating calendar of a date chip: a title over the chosen day, a
// close button, the month calendar limited to the bounds and cancel and
// confirm. A day tapped in the calendar is only held (selectedDate());
// confirm reports it, cancel and close report nothing.
class AppDatePickerPanel : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 380;
  static constexpr int kPadding = 12;
  static constexpr int kButtonWidth = 84;
  static constexpr int kButtonHeight = 32;

  explicit AppDatePickerPanel(AppDatePickerPanelOptions options, QWidget* parent = nullptr);

  // A changed day in value, firstDate or lastDate starts the held day over
  // from value; otherwise the held day stays, kept within the bounds.
  void setOptions(AppDatePickerPanelOptions options);
  const AppDatePickerPanelOptions& options() const { return options_; }

  // The held day, within the bounds (what confirm reports).
  QDateTime selectedDate() const;
  AppDatePickerCalendar* calendar() const { return calendar_; }
  ButtonWidget* closeButton() const { return close_; }
  ButtonWidget* cancelButton() const { return actions_.cancel; }
  ButtonWidget* confirmButton() const { return actions_.confirm; }
  QString shownDateText() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void kitChanged(KitChange change) override;

 private:
  void dismiss();
  void confirm();
  void showSelection();
  void placeParts();
  QDateTime lowerBound() const;
  QDateTime upperBound() const;

  AppDatePickerPanelOptions options_;
  QDateTime selected_;
  TextWidget* title_ = nullptr;
  TextWidget* date_ = nullptr;
  ButtonWidget* close_ = nullptr;
  AppDatePickerCalendar* calendar_ = nullptr;
  PickerPanelChrome actions_;
  int dividerY_ = 0;
};

}  // namespace detail
}  // namespace kw
