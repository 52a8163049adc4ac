#pragma once

#include <QWidget>

namespace kw {

class HelloWidget;

// The fifth tab of the main window ("/analysis"): a transparent screen with
// the analysis title, which nothing sets yet, so the tab is empty.
class AnalysisPage : public QWidget {
  Q_OBJECT
 public:
  // Creates AnalysisController on first use (the main binding's factory).
  explicit AnalysisPage(QWidget* parent = nullptr);

  HelloWidget* hello() const { return hello_; }

 private:
  HelloWidget* hello_;
};

}  // namespace kw
