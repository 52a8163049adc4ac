#pragma once

#include "kit/widgets/anchored_overlay_panel.h"
#include "kit/widgets/kit_action.h"
#include "kit/widgets/kit_widget.h"

#include <QDateTime>
#include <QRect>
#include <QString>

#include <functional>

namespace kw {

class TextWidget;

namespace detail {
class AppDatePickerChipTrigger;
class AppDatePickerPanel;
}  // namespace detail

struct AppDatePickerChipOptions {
  QString label{};  // the caption, a translation key
  QDateTime value{};
  QDateTime firstDate{};  // the earliest day that can be chosen
  QDateTime lastDate{};   // the latest
  KitAction<QDateTime> onChanged{};  // the confirmed day, at local midnight
  // The box's text for value ("yyyy-MM-dd" when absent).
  std::function<QString(const QDateTime&)> valueFormatter{};

  // A formatter compares by presence, as actions do; the chip formats the
  // value again at every setOptions, so a new formatter still shows.
  bool operator==(const AppDatePickerChipOptions& o) const {
    return label == o.label && value == o.value && firstDate == o.firstDate && lastDate == o.lastDate &&
           onChanged == o.onChanged && static_cast<bool>(valueFormatter) == static_cast<bool>(o.valueFormatter);
  }
};

// The kit's date field: a caption over a box with the formatted value and a
// calendar icon. A tap on the box opens the date panel under it (over it
// when the room below is short) in the window's top layer; confirm there
// reports the day through onChanged and closes, and the owner passes the
// new value back. An open panel stays where it opened and keeps the dates
// it opened with; new options apply at the next opening. A press outside
// the panel closes it (on the box it only closes).
class AppDatePickerChip : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kCaptionGap = 6;
  static constexpr int kPanelGap = 6;
  static constexpr int kPanelMinWidth = 280;
  static constexpr int kPanelMaxWidth = 285;

  explicit AppDatePickerChip(AppDatePickerChipOptions options, QWidget* parent = nullptr);
  ~AppDatePickerChip() override;

  void setOptions(AppDatePickerChipOptions options);
  const AppDatePickerChipOptions& options() const { return options_; }

  // The panel's width in a window of that size.
  static int panelWidth(QSize window);
  // Whether the panel opens over a trigger box (window coordinates) in a
  // window of that size: when the room below is short of the panel's
  // height and there is any room above.
  static bool opensAbove(QSize window, QRect trigger);

  bool isOpen() const { return isOpen_; }
  // The box's rectangle in window coordinates as measured at the last opening.
  QRect triggerRect() const { return triggerRect_; }
  detail::AppDatePickerChipTrigger* trigger() const { return trigger_; }
  TextWidget* caption() const { return caption_; }
  // The open panel; null while closed.
  detail::AppDatePickerPanel* panel() const;
  QString formatValue(const QDateTime& date) const;

  QSize sizeHint() const override;
  int resizeGetHeight(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void kitChanged(KitChange change) override;

 private:
  void placeParts();
  void handleTap();
  void showPicker();
  void closePicker();
  void setOpen(bool open);
  void syncTrigger();

  AppDatePickerChipOptions options_;
  TextWidget* caption_ = nullptr;
  detail::AppDatePickerChipTrigger* trigger_ = nullptr;
  AnchoredOverlayPanel panel_;
  QRect triggerRect_;
  bool isOpen_ = false;
};

}  // namespace kw
