#pragma once

#include "foundation/observable.h"
#include "foundation/scheduler.h"
#include "kit/widgets/kit_widget.h"
#include "windowing/models/app_window_open_request.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QScrollArea;

namespace kw {

class CreateOrderController;
class CreateOrderForm;
class WindowBody;
class WindowTitleBar;

// What a caller opens the order window with.
struct CreateOrderShowOptions {
  ObservableValue<double>* currentPrice = nullptr;  // its value now is taken
  QString mode{};
  QString prefix{};
  QString suffix{};
  QString symbol{};
  QString type{};
};

struct CreateOrderOpenOptions {
  std::optional<double> currentPrice{};
  std::optional<QString> mode{};
  std::optional<QString> parentWindowId{};
  QString prefix{};
  QString suffix{};
  QString symbol{};
  QString type{};
};

// The view of one order window: its title bar with the pair and the close
// button over the order form, in a column that the window's height follows.
// The column's height is measured after the frame that laid it out and sent
// to the window manager; until the first measurement has gone out the body
// stays hidden, so the window never shows the form at a wrong height.
class CreateOrderPage : public KitWidget {
  Q_OBJECT
 public:
  static constexpr double kWidth = 400;
  static constexpr double kPreferredHeight = 441;
  static constexpr int kCenterTextSize = 16;
  // The wait after the first measurement before the body shows.
  static constexpr qint64 kRevealDelayMs = 32;
  // Height changes below this are not sent.
  static constexpr double kMinHeightChange = 0.5;
  // The window arguments' keys.
  static inline const QString kSymbolKey = QStringLiteral("symbol");
  static inline const QString kTypeKey = QStringLiteral("type");
  static inline const QString kPrefixKey = QStringLiteral("prefix");
  static inline const QString kSuffixKey = QStringLiteral("suffix");
  static inline const QString kModeKey = QStringLiteral("mode");
  static inline const QString kCurrentPriceKey = QStringLiteral("currentPrice");

  using CloseCallback = std::function<QCoro::Task<void>()>;

  // Opens an order window over the window that holds context (the main
  // window outside a secondary one).
  static QCoro::Task<void> show(QWidget* context, CreateOrderShowOptions options);
  // Throws kw::Error without a window manager and std::invalid_argument
  // when the symbol, type, prefix or suffix is blank; opens nothing then.
  static QCoro::Task<void> openWindow(CreateOrderOpenOptions options);
  // The request openWindow hands to the window manager; throws like it for
  // blank arguments.
  static AppWindowOpenRequest windowRequest(const CreateOrderOpenOptions& options);

  CreateOrderPage(CreateOrderController& controller, QString controllerTag, QString managedWindowId,
                  CloseCallback closeCallback, QString title, QWidget* parent = nullptr);
  ~CreateOrderPage() override;

  CreateOrderController& controller() const { return controller_; }
  const QString& controllerTag() const { return controllerTag_; }
  const QString& managedWindowId() const { return managedWindowId_; }
  WindowTitleBar* titleBar() const { return titleBar_; }
  WindowBody* body() const { return body_; }
  CreateOrderForm* form() const { return form_; }
  QWidget* contentColumn() const { return column_; }
  // The title bar's centre: a space, the pair, and " Perpetual" unless spot.
  QString titleCenterText() const;

  ObservableValue<bool>& contentReady() { return contentReady_; }
  bool resizePending() const { return resizePending_; }
  std::optional<double> lastAppliedHeight() const { return lastAppliedHeight_; }

  // Coalesced: one measurement runs on the loop's turn after the next frame.
  void scheduleResizeWindowToContent();
  void resizeWindowToContentNow();
  // The heights of the title bar and the body together, else the column's.
  double resolveDesiredHeight() const;

  // Closes the window through the close callback; its failure reaches the
  // caller.
  QCoro::Task<void> handleClose();
  // The title bar's close button: a failure is logged, the window stays.
  void handleTitleClose();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void onBuild();
  void buildView();
  WindowTitleBar* buildTitleBar();
  void scheduleInitialResizeIfNeeded();
  void syncBodyVisibility();

  CreateOrderController& controller_;
  QString controllerTag_;
  QString managedWindowId_;
  CloseCallback closeCallback_;
  QString title_;

  QScrollArea* scroll_ = nullptr;
  QWidget* column_ = nullptr;
  WindowTitleBar* titleBar_ = nullptr;
  WindowBody* body_ = nullptr;
  CreateOrderForm* form_ = nullptr;

  bool resizePending_ = false;
  bool initialResizeScheduled_ = false;
  ObservableValue<bool> contentReady_{false};
  std::optional<double> lastAppliedHeight_;
  Lifetime lifetime_;
};

}  // namespace kw
