#pragma once

#include "foundation/observable.h"

#include <functional>

namespace kw {

// What joins the settings dialog's footer to its panel: the panel installs
// its reset here, the footer enables its reset button while one is set.
class IndicatorSettingsActions {
 public:
  bool hasResetDefaults() const { return static_cast<bool>(onResetDefaults_); }
  const std::function<void()>& onResetDefaults() const { return onResetDefaults_; }
  // Clearing an empty hook tells no one; any other assignment tells the
  // listeners (functions cannot be compared, so a new one always counts).
  void setOnResetDefaults(std::function<void()> reset) {
    if (!reset && !onResetDefaults_) return;
    onResetDefaults_ = std::move(reset);
    changed_.emit();
  }
  // Runs the hook, when one is set.
  void resetDefaults() const {
    if (onResetDefaults_) onResetDefaults_();
  }

  void listen(std::function<void()> listener, Lifetime& lifetime) { changed_.subscribe(std::move(listener), lifetime); }

 private:
  std::function<void()> onResetDefaults_;
  Signal<> changed_;
};

}  // namespace kw
