#pragma once

#include "kit/widgets/kit_action.h"
#include "kit/widgets/kit_widget.h"
#include "kit/widgets/pickers/app_date_picker_panel_chrome.h"

#include <QColor>
#include <QString>

class QScrollArea;

namespace kw {

class ButtonWidget;
class TextWidget;

namespace detail {
class ColorPickerSwatchPicker;
class ColorPickerColorBox;
}  // namespace detail

struct ColorPickerPanelOptions {
  QColor color{};  // the starting colour
  double maxWidth = 320;
  double maxHeight = 520;
  QString title = QStringLiteral("choose_color");  // a translation key
  KitAction<> onCancel{};
  KitAction<QColor> onConfirm{};
  KitAction<QColor> onColorChanged{};  // each colour touched, as it becomes the pending one

  bool operator==(const ColorPickerPanelOptions&) const = default;
};

// The colour dropdown's floating panel: the pending colour's swatch, the
// title and the pending colour as "#AARRGGBB", the palette picker with its
// opacity slider (scrolling when the panel is short), then cancel and
// confirm. A touched colour becomes the pending one (a swatch touched from
// a fully transparent colour turns opaque) and goes to onColorChanged;
// confirm reports the pending colour, cancel nothing.
class ColorPickerPanel : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kPadding = 8;
  static constexpr int kButtonWidth = 82;
  static constexpr int kButtonHeight = 30;

  explicit ColorPickerPanel(ColorPickerPanelOptions options, QWidget* parent = nullptr);

  // A different colour starts the pending colour over from it.
  void setOptions(ColorPickerPanelOptions options);
  const ColorPickerPanelOptions& options() const { return options_; }

  // The panel's most width and height in a window of that size.
  static QSize maxSizeIn(QSize window, double maxWidth = 320, double maxHeight = 520);
  // Sizes the panel for a window: the most width, and its content's height up to the most height.
  void fitTo(QSize window);

  const QColor& draftColor() const { return draft_; }
  // "#" and the ARGB value as eight upper-case hexadecimal digits.
  static QString colorText(const QColor& color);
  // The colour as the panel keeps it, in 8-bit ARGB; an invalid colour (an
  // unknown name, say) is fully transparent.
  static QColor keptColor(const QColor& color);
  detail::ColorPickerSwatchPicker* picker() const { return picker_; }
  QScrollArea* scrollArea() const { return scroll_; }
  ButtonWidget* cancelButton() const { return actions_.cancel; }
  ButtonWidget* confirmButton() const { return actions_.confirm; }
  TextWidget* colorLabel() const { return hex_; }

  // The height the whole content needs at a width.
  int resizeGetHeight(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void kitChanged(KitChange change) override;

 private:
  void touched(QColor color);
  void showDraft();
  void placeParts();
  int headerHeight(int width) const;

  ColorPickerPanelOptions options_;
  QColor draft_;
  detail::ColorPickerColorBox* swatch_ = nullptr;
  TextWidget* title_ = nullptr;
  TextWidget* hex_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  detail::ColorPickerSwatchPicker* picker_ = nullptr;
  detail::PickerPanelChrome actions_;
};

// The colour to adopt when color is touched while current is pending: the
// touched colour, except that from a fully transparent current colour a
// fully transparent touch turns opaque (a swatch touched there should show).
QColor resolveColorPickerDropdownValue(const QColor& current, const QColor& touched);

}  // namespace kw
