#pragma once

#include "foundation/observable.h"
#include "kit/style/kit_color.h"
#include "kit/widgets/kit_action.h"
#include "kit/widgets/kit_widget.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace kw {

class ButtonWidget;

struct MarginModeTileOptions {
  QString label{};  // a translation key
  bool selected = false;
  KitAction<> onTap{};  // none: a dimmed tile that does nothing

  bool operator==(const MarginModeTileOptions&) const = default;
};

// One choice of the margin-mode dialog: an accent outline, a faint accent
// ground and a check badge when selected; a dark outline when it can be
// chosen; dimmed grey text and a not-allowed cursor when it has no action.
class MarginModeTile : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 34;
  static inline const QColor kAccent = KitColor(KitColorRole::accent).resolve();

  explicit MarginModeTile(MarginModeTileOptions options, QWidget* parent = nullptr);
  void setOptions(MarginModeTileOptions options);
  const MarginModeTileOptions& options() const { return options_; }

  QSize sizeHint() const override { return {150, kHeight}; }
  int resizeGetHeight(int) const override { return kHeight; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  MarginModeTileOptions options_;
  bool pressed_ = false;
};

// The content of the margin-mode dialog. The working mode starts at the
// stored one; only Cross can be chosen (no order carries a margin mode, so
// Isolated is shown but not offered), and confirm stores the working mode.
class CreateOrderMarginModeDialog : public KitWidget {
  Q_OBJECT
 public:
  static constexpr double kWidth = 350;
  static constexpr int kInset = 15;

  explicit CreateOrderMarginModeDialog(qint64 storedMode, QWidget* parent = nullptr);

  // Opens the dialog on context's window; completes when it closes.
  static QCoro::Task<void> show(QWidget* context);

  ObservableValue<qint64>& workingMode() { return workingMode_; }
  MarginModeTile* isolatedTile() const { return isolated_; }
  MarginModeTile* crossTile() const { return cross_; }
  ButtonWidget* confirmButton() const { return confirm_; }

  QCoro::Task<void> confirm();

 private:
  void refresh();

  ObservableValue<qint64> workingMode_;
  MarginModeTile* isolated_ = nullptr;
  MarginModeTile* cross_ = nullptr;
  ButtonWidget* confirm_ = nullptr;
};

}  // namespace kw
