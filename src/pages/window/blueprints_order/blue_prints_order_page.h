#pragma once

#include "foundation/observable.h"
#include "foundation/scheduler.h"
#include "kit/widgets/kit_widget.h"
#include "windowing/models/app_window_open_request.h"

#include <QCoro/QCoroTask>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace kw {

class BluePrintsOrderRecordController;
class LoadingBar;
class TextWidget;

namespace detail {
class OrderRecordCard;
class OrderSummaryStrip;
}  // namespace detail

// The order record window's page over its controller: the mount's title,
// the summary strip, the last error and the list of trade cards. It keeps
// nothing but the list's scroll position; the cards are rebuilt only when
// the records change.
class BluePrintsOrderPage : public KitWidget {
  Q_OBJECT
 public:
  static constexpr QSizeF kSize{650, 700};
  static constexpr int kInset = 12;
  // How long the list's thumb stays after the last scroll step.
  static constexpr qint64 kThumbLingerMs = 800;
  static inline const QString kMountIdKey = QStringLiteral("mountId");

  explicit BluePrintsOrderPage(BluePrintsOrderRecordController& controller, QWidget* parent = nullptr);
  ~BluePrintsOrderPage() override;

  // "blueprints_order_" + the trimmed mount id.
  static QString singletonKey(const QString& mountId);
  // The request for the trimmed mount id; the parent only when not blank.
  static AppWindowOpenRequest windowRequest(const QString& mountId, const std::optional<QString>& parentWindowId);
  // Opens or brings forward the mount's window; nothing for a blank mount
  // id. Throws kw::Error when the window manager is not registered.
  static QCoro::Task<void> openWindow(QString mountId, std::optional<QString> parentWindowId);

  TextWidget* title() const { return title_; }
  detail::OrderSummaryStrip* summaryStrip() const { return summary_; }
  TextWidget* errorText() const { return error_; }
  // Holds the error text and the gap below it; hidden without an error.
  QWidget* errorBox() const { return errorBox_; }
  TextWidget* emptyText() const { return empty_; }
  LoadingBar* loadingBar() const { return loadingBar_; }
  QScrollArea* list() const { return list_; }
  const std::vector<detail::OrderRecordCard*>& cards() const { return cards_; }
  // The list's thumb shows while the list scrolls, not at rest.
  bool isThumbShown() const { return thumbShown_; }

 private:
  void showRecords();
  void showState();
  void showThumb(bool shown);

  BluePrintsOrderRecordController& controller_;
  TextWidget* title_ = nullptr;
  detail::OrderSummaryStrip* summary_ = nullptr;
  TextWidget* error_ = nullptr;
  QWidget* errorBox_ = nullptr;
  TextWidget* empty_ = nullptr;
  LoadingBar* loadingBar_ = nullptr;
  QScrollArea* list_ = nullptr;
  QWidget* listContent_ = nullptr;
  QVBoxLayout* cardColumn_ = nullptr;
  std::vector<detail::OrderRecordCard*> cards_;
  bool thumbShown_ = true;
  TimerHandle thumbTimer_;
  Lifetime lifetime_;
};

}  // namespace kw
