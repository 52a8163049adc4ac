#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QLineEdit;

namespace kw {

class ChartTextController;

enum class ChartInputWidgetType { plain, filled, textBorder };
enum class ChartKeyboardType { text, number, decimal };

// A one-line text field of the chart's kit. It edits the caller's text
// controller while that lives; when the caller's controller is gone it
// goes on with its own, holding the last text it saw, and reports nothing.
class ChartInputWidget : public QWidget {
 public:
  static constexpr int kPaddingX = 5;
  static constexpr int kPaddingY = 9;
  static constexpr double kRadius = 5;

  struct Params {
    ChartInputWidgetType type = ChartInputWidgetType::textBorder;
    ChartTextController* controller = nullptr;
    std::function<void(const QString&)> onChanged{};
    QString hint{};
    ChartKeyboardType keyboardType = ChartKeyboardType::text;
  };

  explicit ChartInputWidget(Params params, QWidget* parent = nullptr);
  ~ChartInputWidget() override;

  // A rebuild by the caller with another (or no) controller.
  void setController(ChartTextController* controller);
  // The controller edits go to: the caller's while it lives, else the own one.
  ChartTextController* effectiveController() const;
  bool usesFallback() const;
  QLineEdit* editor() const { return editor_; }
  bool hasSelection() const { return hasSelection_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void bind();
  void showText(const QString& text);
  void setHasSelection(bool selected);

  Params params_;
  QPointer<ChartTextController> caller_;
  std::unique_ptr<ChartTextController> fallback_;
  QPointer<ChartTextController> bound_;
  QString cachedText_;
  QLineEdit* editor_ = nullptr;
  bool hasSelection_ = false;
  bool writing_ = false;
};

}  // namespace kw
