#pragma once

#include "kit/widgets/kit_widget.h"

#include <QString>

#include <vector>

namespace kw {

class BluePrintsDebugController;
class ButtonWidget;
namespace detail {
class MetricCard;
}

// What the debug toolbar shows; read from the controller on each rebuild.
struct BluePrintsDebugToolbarState {
  bool running = false;  // the editor's debug replay runs (also paused)
  bool paused = false;
  bool canStart = false;
  bool canStop = false;
  QString runningStatus{};  // a translation key
  QString currentBar{};
  QString currentTime{};
  bool operator==(const BluePrintsDebugToolbarState&) const = default;

  static BluePrintsDebugToolbarState of(BluePrintsDebugController& controller);
};

// The debug window's toolbar: the chart style actions, the start/pause,
// stop and replay buttons, and at the right end the running status, the
// cursor's bar and its time. It keeps no state: it rebuilds from the
// controller whenever one of the observables it reads changes.
class BluePrintsDebugToolbar : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 44;
  static constexpr int kMetricGap = 10;

  // chartStyleControls, when given, leads the row (taken over).
  explicit BluePrintsDebugToolbar(BluePrintsDebugController& controller, QWidget* chartStyleControls = nullptr,
                                  QWidget* parent = nullptr);
  ~BluePrintsDebugToolbar() override;

  // ms > 0 as "yyyy-MM-dd HH:mm:ss" in the user's zone and date order; else "--".
  static QString formatDateTime(qint64 ms);

  const BluePrintsDebugToolbarState& state() const { return state_; }
  ButtonWidget* startButton() const { return start_; }
  ButtonWidget* stopButton() const { return stop_; }
  ButtonWidget* replayButton() const { return replay_; }
  const std::vector<detail::MetricCard*>& metrics() const { return metrics_; }

  QSize sizeHint() const override { return {1200, kHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void kitChanged(KitChange change) override;

 private:
  void rebuild();

  BluePrintsDebugController& controller_;
  BluePrintsDebugToolbarState state_;
  bool built_ = false;
  ButtonWidget* start_ = nullptr;
  ButtonWidget* stop_ = nullptr;
  ButtonWidget* replay_ = nullptr;
  std::vector<detail::MetricCard*> metrics_;
};

}  // namespace kw
