#pragma once

#include "jov_view_chart/kit/chart_input_widget.h"

#include <QLineEdit>
#include <QString>
#include <QTest>

namespace kw::test {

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

}  // namespace kw::test
