#pragma once

#include "kit/widgets/kit_widget.h"
#include "kit/widgets/menus/app_dropdown.h"

#include <QColor>
#include <QString>

#include <functional>
#include <vector>

class QVBoxLayout;

namespace kw {

class AppToggleSwitch;
class ColorPickerDropdown;
class SelectWidget;

// The 18-pixel square a colour row shows: the colour, or for a fully
// transparent one a no-colour sign (a struck-through box).
class SettingsColorSwatch : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kSize = 18;

  explicit SettingsColorSwatch(QColor color, QWidget* parent = nullptr);

  void setColor(QColor color);
  const QColor& shownColor() const { return color_; }
  bool showsNoColorSign() const { return color_.alpha() == 0; }

  QSize sizeHint() const override { return {kSize, kSize}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_;
};

// The row builders of the settings tabs. Every control is named after its
// row's label key.
namespace settings_rows {

// A semi-bold section title and under it the panel the section's rows go
// into; returns the panel's column.
QVBoxLayout* buildPanel(QVBoxLayout* column, const QString& titleKey);
void buildSectionTitle(QVBoxLayout* column, const QString& titleKey);

// The label at the left, a select at the right (not searchable); display
// gives the text of a value, an unset one shows "please_select".
SelectWidget* buildEnumDropdownRow(QVBoxLayout* column, const QString& labelKey, std::vector<AppDropdownItem> items,
                                   double menuWidth, std::function<void(const Value&)> onChanged,
                                   std::function<QString(const QString&)> display);
// A label over a grey description, and a switch at the right.
AppToggleSwitch* buildSwitchRow(QVBoxLayout* column, const QString& descriptionKey, const QString& labelKey,
                                std::function<void(bool)> onChanged, bool value);
// A label over a grey description, and the colour's swatch at the right,
// opening the kit's colour picker under it. onChanged gets the confirmed
// colour, onPicking each colour touched while picking.
ColorPickerDropdown* buildColorRow(QVBoxLayout* column, const QString& descriptionKey, const QString& labelKey,
                                   std::function<void(QColor)> onChanged, std::function<void(QColor)> onPicking,
                                   QColor color);

void setValue(SelectWidget* select, const Value& value);
void setValue(AppToggleSwitch* toggle, bool value);
void setValue(ColorPickerDropdown* picker, QColor color);
// A disabled control is veiled to `opacity` and takes no input.
void setEnabled(QWidget* control, bool enabled, double opacity);

}  // namespace settings_rows
}  // namespace kw
