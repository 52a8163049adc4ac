#pragma once

#include "kit/widgets/anchored_overlay_panel.h"
#include "kit/widgets/kit_action.h"
#include "kit/widgets/kit_widget.h"
#include "kit/widgets/pickers/color_picker_dropdown_panel.h"

#include <QColor>
#include <QPointer>
#include <QRect>
#include <QString>

namespace kw {

namespace detail {
class ColorPickerColorBox;
}

struct ColorPickerDropdownOptions {
  QColor color{};
  KitAction<QColor> onChanged{};       // the confirmed colour
  KitAction<QColor> onColorChanged{};  // each colour touched in the panel (none when empty)
  QWidget* child = nullptr;            // a trigger of the owner's, taken over; the colour box when null
  QString title = QStringLiteral("choose_color");  // the panel's title, a translation key

  bool operator==(const ColorPickerDropdownOptions&) const = default;
};

// The kit's colour field: a small box of the colour (or the owner's own
// trigger) that opens the colour panel in the window's top layer, its top
// centre 8 pixels under the trigger's bottom centre and kept 8 pixels
// inside the window. Confirm reports the pending colour through onChanged
// and closes; cancel and presses outside close and report nothing (a press
// on the trigger only closes). The owner passes the new colour back.
class ColorPickerDropdown : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kPanelGap = 8;

  explicit ColorPickerDropdown(ColorPickerDropdownOptions options, QWidget* parent = nullptr);
  ~ColorPickerDropdown() override;

  void setOptions(ColorPickerDropdownOptions options);
  const ColorPickerDropdownOptions& options() const { return options_; }

  bool isOpen() const { return isOpen_; }
  QRect triggerRect() const { return triggerRect_; }
  // The open panel; null while closed.
  ColorPickerPanel* panel() const;
  // The trigger shown: the owner's child or the colour box.
  QWidget* trigger() const;

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void toggle();
  void showOverlayPanel();
  void closePanel();
  void setOpen(bool open);
  void adoptTrigger(QWidget* previous);

  ColorPickerDropdownOptions options_;
  detail::ColorPickerColorBox* box_ = nullptr;
  AnchoredOverlayPanel panel_;
  QRect triggerRect_;
  bool isOpen_ = false;
  bool pressed_ = false;
};

}  // namespace kw
