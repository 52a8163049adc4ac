#pragma once

#include "common/models/switch_task_status.h"
#include "foundation/observable.h"
#include "kit/style/kit_color.h"
#include "kit/widgets/kit_animation.h"
#include "kit/widgets/kit_widget.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

namespace kw {

class TextWidget;
class WindowTitleBar;

// The status mark of one step: a hollow grey circle while pending, a
// spinning arc while running, a green check on success, a red error mark on
// failure.
class SwitchStatusMark : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kSize = 14;
  static constexpr KitColorRole kPendingColor = KitColorRole::progressPending;
  static constexpr KitColorRole kRunningColor = KitColorRole::accent;
  static constexpr KitColorRole kSuccessColor = KitColorRole::progressDone;
  static constexpr KitColorRole kFailedColor = KitColorRole::progressFailed;
  // The check and the exclamation line on a filled mark.
  static constexpr KitColorRole kSymbolColor = KitColorRole::strongText;
  static constexpr qint64 kSpinStepMs = 80;

  explicit SwitchStatusMark(SwitchTaskStatus status, QWidget* parent = nullptr);

  SwitchTaskStatus status() const { return status_; }
  void setStatus(SwitchTaskStatus status);
  // Degrees the running arc has turned.
  int spinAngle() const;

  QSize sizeHint() const override { return {kSize, kSize}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void updateSpinner();

  SwitchTaskStatus status_;
  // Turns 30 degrees every kSpinStepMs while the step runs.
  KitAnimation spin_{this};
};

// A thin bar that eases (cubic, out) to each new value over 280 ms.
class SwitchProgressBar : public KitWidget {
  Q_OBJECT
 public:
  static constexpr qint64 kAnimationMs = 280;
  static constexpr qint64 kFrameMs = KitAnimation::kFrameMs;
  static constexpr int kHeight = 4;
  static constexpr KitColorRole kTrackColor = KitColorRole::progressTrack;
  static constexpr KitColorRole kFillColor = KitColorRole::accent;

  explicit SwitchProgressBar(QWidget* parent = nullptr);

  // 0 to 1; the shown value moves there from where it is now.
  void animateTo(double target);
  double target() const { return ease_.target(); }
  // The value shown at this moment of kw::clock().
  double value() const;

  QSize sizeHint() const override { return {100, kHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  KitAnimation ease_{this};
};

// One step as the panel shows it: the translation key of its title and its
// state.
struct SwitchProgressRow {
  QString title;
  SwitchTaskStatus status = SwitchTaskStatus::pending;
  bool operator==(const SwitchProgressRow&) const = default;
};

// What the panel shows; an equal state changes nothing.
struct SwitchProgressState {
  QString title{};      // shown as given
  double progress = 0;  // percent
  // The account overlay's "Current operation：..." line; none hides it.
  std::optional<QString> currentOperation{};
  std::vector<SwitchProgressRow> rows{};
  bool operator==(const SwitchProgressState&) const = default;
};

// The progress overlay of the market-mode and account switches: a 400-wide
// card centred in the area it covers, with a title bar, the overall
// percentage, the eased bar, the optional current operation and one row
// per step. It shows the state it is given; the window shell keeps it in
// step with a switch (SwitchProgressOverlays).
class SwitchProgressPanel : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kCardWidth = 400;
  static constexpr KitColorRole kFailedTitleColor = SwitchStatusMark::kFailedColor;
  static constexpr KitColorRole kTitleColor = KitColorRole::progressText;

  explicit SwitchProgressPanel(QWidget* parent = nullptr);

  void setState(SwitchProgressState state);
  const SwitchProgressState& state() const { return state_; }

  QWidget* card() const { return card_; }
  WindowTitleBar* titleBar() const { return titleBar_; }
  TextWidget* percentText() const { return percent_; }
  SwitchProgressBar* progressBar() const { return bar_; }
  TextWidget* currentOperationText() const { return currentOperation_; }
  std::vector<SwitchStatusMark*> rowMarks() const;
  std::vector<TextWidget*> rowTitles() const;

  // Subscriptions and anything else that should end with the panel.
  Lifetime& lifetime() { return lifetime_; }

 private:
  void rebuildTitleBar();
  void rebuildRows();

  SwitchProgressState state_;
  QWidget* card_ = nullptr;
  QWidget* content_ = nullptr;
  WindowTitleBar* titleBar_ = nullptr;
  TextWidget* percent_ = nullptr;
  SwitchProgressBar* bar_ = nullptr;
  TextWidget* currentOperation_ = nullptr;
  QWidget* rowsBox_ = nullptr;
  std::vector<SwitchProgressRow> shownRows_;
  Lifetime lifetime_;
};

}  // namespace kw
