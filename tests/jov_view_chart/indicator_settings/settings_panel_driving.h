#pragma once

#include "jov_view_chart/kit/chart_button_widget.h"
#include "jov_view_chart/kit/chart_color_palette_view.h"
#include "jov_view_chart/kit/chart_color_picker_dropdown.h"
#include "jov_view_chart/kit/chart_color_picker_panel.h"
#include "jov_view_chart/kit/chart_input_widget.h"
#include "jov_view_chart/kit/chart_text_widget.h"
#include "jov_view_chart/kit/drawing_toolbar_dropdown.h"

#include <QLineEdit>
#include <QString>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace kw::test {

// What pickFirstColor confirms: the first palette colour, which no
// indicator default uses.
inline constexpr QRgb kFirstPaletteColor = 0xFF292929;

// Replaces the field's text one keystroke at a time, as a person types, so
// every prefix reaches the panel's change handler.
inline void typeInto(ChartInputWidget* input, const QString& text) {
  input->editor()->setFocus();
  input->editor()->selectAll();
  QTest::keyClick(input->editor(), Qt::Key_Backspace);
  QTest::keyClicks(input->editor(), text);
}

// A press and release at the widget's centre.
inline void clickCentre(QWidget* widget) {
  QTest::mousePress(widget, Qt::LeftButton, {}, widget->rect().center());
  QTest::mouseRelease(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Opens the swatch's picker, takes the first palette colour and confirms.
inline void pickFirstColor(ChartColorPickerDropdown* swatch) {
  clickCentre(swatch->dropdown()->trigger());
  ChartColorPickerPanel* picker = swatch->panel();
  ASSERT_NE(picker, nullptr);
  QTest::mouseClick(picker->paletteView(), Qt::LeftButton, {}, picker->paletteView()->swatchRect(0).center());
  clickCentre(picker->confirmButton());
}

// The panel's labels, top to bottom.
inline std::vector<QString> panelLabels(QWidget* panel) {
  std::vector<QString> out;
  // The kit's widgets carry no meta object of their own: find them by C++ type.
  for (const QWidget* child : panel->findChildren<QWidget*>())
    if (auto* text = dynamic_cast<const ChartTextWidget*>(child)) out.push_back(text->text());
  return out;
}

}  // namespace kw::test
