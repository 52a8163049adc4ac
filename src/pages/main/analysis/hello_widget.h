#pragma once

#include "foundation/observable.h"

#include <QWidget>

class QLabel;

namespace kw {

class AnalysisController;

// The analysis tab's one line: the controller's title, centred, shown as
// written (no translation look-up, never markup), redrawn when it changes.
class HelloWidget : public QWidget {
  Q_OBJECT
 public:
  explicit HelloWidget(AnalysisController& controller, QWidget* parent = nullptr);

  QLabel* titleLabel() const { return title_; }

 private:
  QLabel* title_;
  Lifetime lifetime_;
};

}  // namespace kw
