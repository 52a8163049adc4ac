#pragma once

#include "kit/widgets/kit_animation.h"
#include "kit/widgets/kit_widget.h"

#include <QEasingCurve>
#include <QString>

class QGraphicsOpacityEffect;

namespace kw {

class LoadingSpinner;
class TextWidget;

struct ChartHistoryLoadingBadgeOptions {
  bool isLoading = false;
  QString label{};  // a translation key, or a plain text
  bool operator==(const ChartHistoryLoadingBadgeOptions&) const = default;
};

// The pill in a chart's header while older candles load: a spinning ring
// and the label on the accent. It fades in (ease-out) and out (ease-in)
// over kFadeMs; a new label alone does not restart the fade. Hidden it
// takes no room; pointer events pass through it.
class ChartHistoryLoadingBadge : public KitWidget {
  Q_OBJECT
 public:
  static constexpr qint64 kFadeMs = 180;
  // The pill's identity: the fade runs when it comes or goes, not when it changes.
  static constexpr const char* kPillName = "history-loading-indicator";

  explicit ChartHistoryLoadingBadge(ChartHistoryLoadingBadgeOptions options = {}, QWidget* parent = nullptr);

  void setOptions(ChartHistoryLoadingBadgeOptions options);
  const ChartHistoryLoadingBadgeOptions& options() const { return options_; }

  // How much of the pill shows now: 0 not at all ... 1 fully.
  double opacity() const;
  // Whether the pill takes its room: loading, or still fading out.
  bool pillShown() const;
  const KitAnimation& fade() const { return fade_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QSize pillSize() const;
  void place();
  void frame();

  ChartHistoryLoadingBadgeOptions options_;
  LoadingSpinner* ring_ = nullptr;
  TextWidget* label_ = nullptr;
  QGraphicsOpacityEffect* effect_ = nullptr;
  QEasingCurve easeIn_;
  QEasingCurve easeOut_;
  // Linear progress of the switch, 0 nothing ... 1 the pill; opacity() curves it.
  KitAnimation fade_{this, [this] { frame(); }};
};

}  // namespace kw
