// What the positions panel's row-action and dialog tests share: alerts that
// answer as a test says, a depth opener that records, and the dialog routes
// of a window.
#pragma once

#include "common/utils/app_alert_dialog.h"
#include "foundation/scheduler.h"
#include "kit/components/chart/chart_window_openers.h"
#include "kit/widgets/dialogs/dialog_route.h"
#include "support/event_turns.h"
#include "support/recorded_alerts.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace kw::test {

// Records each alert as RecordedAlerts does and answers it with the next
// scripted answer (none once they run out), at once.
class RowActionAlerts : public RecordedAlerts {
 public:
  QCoro::Task<std::optional<bool>> present(QPointer<QObject> context, AppAlert alert) override {
    shown.push_back({context.data(), std::move(alert)});
    std::optional<bool> answer;
    if (!answers.empty()) {
      answer = answers.front();
      answers.pop_front();
    }
    co_return answer;
  }

  // "type|title|message" of each alert shown, in order.
  QStringList lines() const {
    QStringList out;
    for (const Shown& s : shown) {
      out << toString(s.alert.type).mid(13) + u'|' + s.alert.options.title.value_or(QString()) + u'|' +
                 s.alert.message;
    }
    return out;
  }

  std::deque<std::optional<bool>> answers;
};

// Installs a fresh RowActionAlerts for the scope of a test.
class ScopedRowActionAlerts {
 public:
  ScopedRowActionAlerts() : previous_(AppAlertDialog::presenter()) { AppAlertDialog::installPresenter(alerts_); }
  ~ScopedRowActionAlerts() { AppAlertDialog::installPresenter(previous_); }
  RowActionAlerts& operator*() const { return *alerts_; }
  RowActionAlerts* operator->() const { return alerts_.get(); }

 private:
  std::shared_ptr<AppAlertPresenter> previous_;
  std::shared_ptr<RowActionAlerts> alerts_ = std::make_shared<RowActionAlerts>();
};

// Records the depth windows asked for instead of opening them.
class RowActionDepthOpeners : public ChartWindowOpeners {
 public:
  struct Opened {
    QObject* context;
    ChartWindowOpenerSymbol chart;
  };
  QCoro::Task<void> showDepth(QObject* context, ChartWindowOpenerSymbol chart) override {
    opened->push_back({context, std::move(chart)});
    co_return;
  }
  std::shared_ptr<std::vector<Opened>> opened = std::make_shared<std::vector<Opened>>();
};

class ScopedRowActionDepthOpeners {
 public:
  ScopedRowActionDepthOpeners() : previous_(ChartWindowOpeners::current()) { ChartWindowOpeners::install(openers_); }
  ~ScopedRowActionDepthOpeners() { ChartWindowOpeners::install(previous_); }
  std::vector<RowActionDepthOpeners::Opened>& opened() const { return *openers_->opened; }

 private:
  std::shared_ptr<ChartWindowOpeners> previous_;
  std::shared_ptr<RowActionDepthOpeners> openers_ = std::make_shared<RowActionDepthOpeners>();
};

// The topmost open dialog's content of type T in the window, or null.
template <class T>
T* topRowActionDialog(const QWidget* window) {
  const std::vector<DialogRoute*> routes = DialogRoute::stackOf(window);
  if (routes.empty()) return nullptr;
  return routes.back()->findChild<T*>();
}

// Lets dialog transitions and end-of-frame work run on manual time.
inline void runRowActionTransitions(ManualScheduler& time, int rounds = 4) {
  for (int i = 0; i < rounds; ++i) {
    testing::pumpEvents(5);
    time.advance(DialogRoute::kTransitionMs);
    testing::pumpEvents(5);
  }
}

}  // namespace kw::test
