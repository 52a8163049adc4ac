#pragma once

#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/indicator_settings/profiles/profile_settings_rows.h"
#include "jov_view_chart/indicator_settings/settings_row_controls.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QVBoxLayout;

namespace kw {

class ChartCheckWidget;
class ChartColorPickerDropdown;
class ChartInputWidget;
class ChartTextController;
class IndicatorSettingsActions;

// The frame of the volume and market profile panels: a column of whole
// rows bound to the working copy (numbers and colours held here, choices
// and flags in the panel), applied at once on every accepted edit. Numbers
// out of range are clamped, not refused; the field keeps what was typed.
// The renderers keep no cache, so an edit needs no markDirty.
class PriceProfileSettingsPanel : public QWidget {
 public:
  enum class NumberKind { integer, percent, decimal };

  ~PriceProfileSettingsPanel() override;

 protected:
  PriceProfileSettingsPanel(std::shared_ptr<const JovChartStyle> style, std::function<void()> onChanged,
                            IndicatorSettingsActions* actions, int numberCount, int colorCount);

  // The numbers and colours both profiles have, at the same places.
  static constexpr int kRows = 0, kValueArea = 1, kMaxWidth = 2, kOpacity = 3, kCommonNumbers = 4;
  static constexpr int kUpColor = 0, kDownColor = 1, kValueAreaColor = 2, kCommonColors = 3;

  // The settings both profile renderers name alike, into and out of the
  // working copy.
  template <class Renderer>
  void loadCommon(const Renderer& renderer) {
    setNumber(kRows, renderer.rows);
    setNumber(kValueArea, renderer.valueAreaPercent);
    setNumber(kMaxWidth, renderer.maxWidthRatio);
    setNumber(kOpacity, renderer.opacity);
    setColor(kUpColor, renderer.upColor);
    setColor(kDownColor, renderer.downColor);
    setColor(kValueAreaColor, renderer.valueAreaColor);
    showValueArea_ = renderer.showValueArea;
    splitBullBear_ = renderer.splitBullBear;
    alignRight_ = renderer.alignRight;
  }
  template <class Renderer>
  void applyCommon(Renderer& renderer) const {
    renderer.rows = int(number(kRows));
    renderer.valueAreaPercent = number(kValueArea);
    renderer.maxWidthRatio = number(kMaxWidth);
    renderer.opacity = number(kOpacity);
    renderer.upColor = color(kUpColor);
    renderer.downColor = color(kDownColor);
    renderer.valueAreaColor = color(kValueAreaColor);
    renderer.showValueArea = showValueArea_;
    renderer.splitBullBear = splitBullBear_;
    renderer.alignRight = alignRight_;
  }

  // A new renderer with the fixed reset colours, not the chart style's.
  template <class Renderer>
  static Renderer resetRenderer() {
    return Renderer(QColor::fromRgba(0xFF22C55E), QColor::fromRgba(0xFFEF4444));
  }

  // Writes the working copy into the renderer, then calls changed().
  virtual void apply() = 0;
  // Fills the working copy from the reset values.
  virtual void loadDefaults() = 0;
  // Shows or hides the rows that depend on the choices made.
  virtual void showShape() {}

  const JovChartLocalizations& texts() const { return style_->texts(); }
  void changed() const;

  // The working copy: a number clamped into its field's range, a colour.
  double number(int field) const;
  void setNumber(int field, double value) { numbers_[size_t(field)] = value; }
  QColor color(int which) const { return colors_[size_t(which)]; }
  void setColor(int which, QColor value) { colors_[size_t(which)] = value; }

  // The rows, top to bottom; each returns the whole row.
  void addSection(const QString& title);
  QWidget* addNumber(int field, const QString& label, NumberKind kind, profile_rows::Range range,
                     const QString& suffix = {});
  QWidget* addSwatch(int which, const QString& label);
  QWidget* addCheck(const QString& label, bool& value);
  // A choice bound to a field of the panel; a reshaping one may change
  // which rows exist.
  template <typename T>
  ChartSelectWidget<T>* addSelect(const QString& label, std::vector<ChartDropdownItem<T>> items, T& value,
                                  bool reshapes = false) {
    auto* select = settings_rows::optionSelect<T>(std::move(items), value, [this, &value, reshapes](T chosen) {
      value = chosen;
      if (reshapes) showShape();
      apply();
    });
    refreshers_.push_back([select, &value] { select->setValue(value); });
    addRow(label, select);
    return select;
  }

  // The working copy's flags both profiles have.
  bool showValueArea_ = false;
  bool splitBullBear_ = true;
  bool alignRight_ = true;

 public:
  // The controls, for the dialog's tests.
  ChartInputWidget* numberInput(int field) const { return inputs_[size_t(field)]; }
  ChartColorPickerDropdown* colorSwatch(int which) const { return swatches_[size_t(which)]; }
  ChartCheckWidget* check() const { return check_; }

 private:
  QWidget* addRow(const QString& label, QWidget* control, const QString& suffix = {});
  QString numberText(int field) const;
  void resetDefaults();

  std::shared_ptr<const JovChartStyle> style_;
  std::function<void()> onChanged_;
  IndicatorSettingsActions* actions_;
  QVBoxLayout* column_ = nullptr;
  std::vector<double> numbers_;
  std::vector<NumberKind> kinds_;
  std::vector<profile_rows::Range> ranges_;
  std::vector<QColor> colors_;
  std::vector<std::unique_ptr<ChartTextController>> controllers_;
  std::vector<ChartInputWidget*> inputs_;
  std::vector<ChartColorPickerDropdown*> swatches_;
  ChartCheckWidget* check_ = nullptr;
  // Each shows its field's working value again (after a reset).
  std::vector<std::function<void()>> refreshers_;
};

}  // namespace kw
