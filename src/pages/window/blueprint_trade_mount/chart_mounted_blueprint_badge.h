#pragma once

#include "blueprint_app/models/blueprint_trade_mount.h"
#include "kit/widgets/kit_animation.h"
#include "kit/widgets/kit_widget.h"
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_dialog.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace kw {

namespace detail {

// One line, 14 high and at most 220 wide: a dot (green while the mount
// runs, grey otherwise), a "Live" or "Paper" tag and the blueprint's name,
// elided. A hand cursor, the
// name as a tooltip, and a tap that calls onTap.
class MountedBlueprintBadgeView : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 14;
  static constexpr int kMaxWidth = 220;
  static constexpr int kDot = 5;
  static constexpr int kGap = 5;
  static constexpr double kTextSize = 11;
  static constexpr double kTagTextSize = 9;
  static constexpr int kTagHeight = 12;
  static constexpr int kTagPadding = 4;
  static constexpr qint64 kResizeMs = 140;
  static constexpr qint64 kTooltipWaitMs = 500;

  MountedBlueprintBadgeView(BlueprintTradeMount mount, std::function<void()> onTap, QWidget* parent = nullptr);

  // A new mount; a change of width slides to the new one.
  void setMount(BlueprintTradeMount mount);
  const BlueprintTradeMount& mount() const { return mount_; }
  bool isRunningDot() const { return mount_.status == BlueprintTradeMountStatus::running; }
  bool isLive() const;
  // The translated "Live" or "Paper" of the tag.
  QString modeTag() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void kitChanged(KitChange change) override;

 private:
  int naturalWidth() const;
  void syncWidth(bool animate);

  BlueprintTradeMount mount_;
  std::function<void()> onTap_;
  KitAnimation width_;
};

}  // namespace detail

// The mount of the current account on a chart's symbol and market, shown
// in the chart's header; empty when there is none or no editor controller.
// It follows the controller's mount list and the account list. A tap opens
// the mount in the strategy-mount window on its parameters tab.
class ChartMountedBlueprintBadge : public KitWidget {
  Q_OBJECT
 public:
  // What a tap asks for; by default BlueprintTradeMountDialog::show.
  using Opener = std::function<QCoro::Task<void>(QObject* context, BlueprintTradeMountShowOptions options)>;
  static constexpr int kParametersTab = 1;

  ChartMountedBlueprintBadge(QString symbol, QString marketType, QString interval, QString chartWindowKey,
                             QWidget* parent = nullptr);
  ~ChartMountedBlueprintBadge() override;

  // The chart's interval after a switch: a tap passes it on.
  void setInterval(QString interval) { interval_ = std::move(interval); }
  void setOpener(Opener opener) { opener_ = std::move(opener); }
  // The view of the mount shown now; null while the badge is empty.
  detail::MountedBlueprintBadgeView* view() const { return view_; }

  QSize sizeHint() const override;

  // The choice of the shown mount: of those that belong to the account and
  // show the symbol and market, the first by status (running, paused,
  // error, stopped) and then by newest update.
  static std::optional<BlueprintTradeMount> resolveCurrentMount(std::vector<BlueprintTradeMount> mounts,
                                                                const QString& accountKey, const QString& marketType,
                                                                const QString& symbol);
  // The key of the current account; "" without one.
  static QString currentMountBadgeAccountKey();
  // A mount without an account key belongs to every account; one with a
  // key never to "no account".
  static bool mountBadgeBelongsToAccount(const BlueprintTradeMount& mount, const QString& accountKey);
  // "spot" or "futures".
  static QString normalizeMountBadgeMarketType(const QString& marketType);

 private:
  void rebuild();
  void open(const BlueprintTradeMount& mount);

  QString symbol_;
  QString marketType_;
  QString interval_;
  QString chartWindowKey_;
  Opener opener_;
  detail::MountedBlueprintBadgeView* view_ = nullptr;
  Lifetime watch_;
};

}  // namespace kw
