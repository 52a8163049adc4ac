#pragma once

#include "blueprint_app/models/blueprint_trade_mount.h"
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_choices.h"
#include "windowing/models/app_window_open_request.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace kw {

class BlueprintController;
class BlueprintDocument;

// The named arguments of BlueprintTradeMountDialog::show and openWindow.
struct BlueprintTradeMountShowOptions {
  QString blueprintId{};
  std::optional<BlueprintTradeMount> initialMount{};
  int initialTabIndex = 0;
  QString marketType{};
  QString sourceChartInterval{};
  QString sourceChartWindowKey{};
  QString sourceWindowId{};
  QString symbol{};
};
struct BlueprintTradeMountOpenOptions {
  QObject* context = nullptr;
  std::optional<BlueprintTradeMount> initialMount{};
  int initialTabIndex = 0;
  QString preconfirmedReplaceMountId{};
};

// What the existing-mount check decided: open the window or not, and the
// mount the user agreed to replace.
struct BlueprintTradeMountReplaceCheck {
  bool proceed = true;
  std::optional<QString> replaceMountId{};

  bool operator==(const BlueprintTradeMountReplaceCheck&) const = default;
};

// The strategy-mount window's openers. A new mount is checked first: the
// blueprint's market scope must allow the market, and a mount already on
// the same account, symbol and market is replaced only when the user
// agrees. Editing a mount opens at once. Every request opens a window of
// its own, a modal child of the window it was asked from.
class BlueprintTradeMountDialog {
 public:
  static constexpr double kWidth = 450;
  static constexpr double kHeight = 550;

  // Runs both checks (stopping when `context` goes meanwhile), then opens
  // the window under the window enclosing `context`, or under
  // `sourceWindowId` when that is not blank.
  static QCoro::Task<void> show(QObject* context, BlueprintTradeMountShowOptions options);
  // With a context, runs both checks first and takes the replacement they
  // agreed on; without one, opens at once with the given replacement.
  // Throws when no window manager is registered.
  static QCoro::Task<void> openWindow(QString blueprintId, QString marketType, QString parentWindowId,
                                      QString sourceChartInterval, QString sourceChartWindowKey, QString symbol,
                                      BlueprintTradeMountOpenOptions options = {});
  // The open request for those arguments; the parent only when not blank.
  static AppWindowOpenRequest windowRequest(const BlueprintTradeMountWindowArguments& arguments,
                                            const QString& parentWindowId);

  // True to go on: when editing, without a blueprint or market, without an
  // editor or when the blueprint's scope allows the market. Otherwise warns
  // and answers false.
  static QCoro::Task<bool> confirmBlueprintMarketBeforeOpen(QObject* context, QString blueprintId, bool editing,
                                                            QString marketType);
  // Asks before a new mount replaces the current account's mount on the
  // same symbol and market. Goes on without asking when editing, without a
  // symbol, an editor, an account or an account key.
  static QCoro::Task<BlueprintTradeMountReplaceCheck> confirmExistingMountBeforeOpen(QObject* context, bool editing,
                                                                                    QString marketType,
                                                                                    QString symbol);
  // The warning that the blueprint's scope excludes the market, shown while
  // `context` is there; completes once it is dismissed.
  static QCoro::Task<void> showUnsupportedMarketWarning(QObject* context, const BlueprintController& controller,
                                                        const BlueprintDocument& document, QString market);
};

}  // namespace kw
