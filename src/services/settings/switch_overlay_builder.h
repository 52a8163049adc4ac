#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace kw {

// The two long switches that show a progress overlay.
enum class SwitchOverlayKind { marketMode, account };

// Builds the overlay views of the switches. The services cannot make
// widgets, so the UI installs a builder (the panel it builds follows the
// switch's own observables); without one, no view is built and the mask
// shows nothing.
class SwitchOverlayBuilder {
 public:
  // label: the market mode or the account label the switch was started
  // with. The caller owns the view it gets.
  using Builder = std::function<QObject*(SwitchOverlayKind kind, const QString& label)>;

  static void install(Builder builder);
  static bool installed();
  // Null when no builder is installed.
  static QObject* build(SwitchOverlayKind kind, const QString& label);
};

}  // namespace kw
