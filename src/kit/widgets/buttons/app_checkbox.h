#pragma once

#include "kit/style/text_style.h"
#include "kit/widgets/kit_action.h"
#include "kit/widgets/kit_animation.h"
#include "kit/widgets/kit_widget.h"

#include <QMarginsF>
#include <QString>

namespace kw {

struct AppCheckboxOptions {
  bool value = false;
  KitAction<bool> onChanged{};
  QString label{};  // a translation key; empty or spaces: no label and no gap
  bool enabled = true;
  TextStyle labelStyle{.color = KitColorRole::bodyText, .size = 12, .weight = 500};
  double boxSize = 14;
  double gap = 6;
  double boxRadius = 4;
  QMarginsF padding{0, 2, 0, 2};

  bool operator==(const AppCheckboxOptions&) const = default;
};

// A small animated checkbox with a label. A tap (or Space) reports the
// opposite value while enabled; a disabled one is drawn at 55 % opacity and
// ignores both. Fill, border and check mark follow a value change over
// 120 ms.
class AppCheckbox : public KitWidget {
  Q_OBJECT
 public:
  static constexpr qint64 kFadeMs = 120;
  static constexpr double kDisabledOpacity = 0.55;
  static constexpr double kCheckShare = 0.78;  // of the box's edge

  explicit AppCheckbox(AppCheckboxOptions options, QWidget* parent = nullptr);

  void setOptions(AppCheckboxOptions options);
  const AppCheckboxOptions& options() const { return options_; }

  // 0 unchecked ... 1 checked, as drawn now.
  double checkedShare() const { return fade_.value(); }
  bool showsLabel() const { return !options_.label.trimmed().isEmpty(); }
  QRectF boxRect() const;

  QSize sizeHint() const override;
  int resizeGetHeight(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void tap();
  void syncReaction();
  QString shownLabel() const;
  double boxEdge() const { return kitExtent(options_.boxSize); }

  AppCheckboxOptions options_;
  KitAnimation fade_{this};
  bool pressed_ = false;
};

}  // namespace kw
