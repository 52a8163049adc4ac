#pragma once

#include "kit/widgets/kit_widget.h"
#include "pages/window/backtest/view/back_test_figures.h"

#include <vector>

class QHBoxLayout;
class QScrollArea;

namespace kw {

class BackTestController;
class BackTestProgressSlider;
class ButtonWidget;
namespace detail {
class MetricCard;
}

// What the toolbar shows; read from the controller on each rebuild.
struct BackTestToolbarState {
  std::vector<BackTestMetric> metrics{};
  bool playing = false;
  bool canRestart = false;
  double progress = 0;
  bool canSeek = false;  // two or more frames
  bool operator==(const BackTestToolbarState&) const = default;

  static BackTestToolbarState of(BackTestController& controller);
};

// The backtest window's toolbar: the playback controls with the progress
// slider on the left, the five figures of the shown step on the right. It
// keeps no state: everything is read from the controller whenever one of
// its observables changes.
class BackTestToolbar : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 44;

  // chartStyleControls, when given, leads the controls (taken over).
  explicit BackTestToolbar(BackTestController& controller, QWidget* chartStyleControls = nullptr,
                           QWidget* parent = nullptr);
  ~BackTestToolbar() override;

  const BackTestToolbarState& state() const { return state_; }
  // Shows a state; the toolbar calls it with the controller's on each
  // change.
  void applyState(const BackTestToolbarState& state);
  ButtonWidget* zoomInButton() const { return zoomIn_; }
  ButtonWidget* zoomOutButton() const { return zoomOut_; }
  ButtonWidget* playButton() const { return play_; }
  ButtonWidget* stopButton() const { return stop_; }
  ButtonWidget* replayButton() const { return replay_; }
  ButtonWidget* rewindButton() const { return rewind_; }
  ButtonWidget* forwardButton() const { return forward_; }
  ButtonWidget* endButton() const { return end_; }
  BackTestProgressSlider* slider() const { return slider_; }
  const std::vector<detail::MetricCard*>& metricCards() const { return cards_; }
  QScrollArea* metricsArea() const { return metricsArea_; }
  // The metrics region's width at a toolbar width: 0.4 of it, 220..560.
  static int metricsWidthFor(int toolbarWidth);

  QSize sizeHint() const override { return {1200, kHeight}; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void kitChanged(KitChange change) override;

 private:
  void rebuild();
  void scrollMetricsToEnd();

  BackTestController& controller_;
  BackTestToolbarState state_;
  bool built_ = false;
  ButtonWidget* zoomIn_ = nullptr;
  ButtonWidget* zoomOut_ = nullptr;
  ButtonWidget* play_ = nullptr;
  ButtonWidget* stop_ = nullptr;
  ButtonWidget* replay_ = nullptr;
  ButtonWidget* rewind_ = nullptr;
  ButtonWidget* forward_ = nullptr;
  ButtonWidget* end_ = nullptr;
  BackTestProgressSlider* slider_ = nullptr;
  QScrollArea* metricsArea_ = nullptr;
  std::vector<detail::MetricCard*> cards_;
};

}  // namespace kw
