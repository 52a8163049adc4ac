#pragma once

#include "common/utils/app_alert_dialog.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace kw::test {

// Stands in for the kit's alert: answers each alert with the next scripted
// answer (none once they run out). `onShow` sees the alert while it is open,
// and may type into its content, before the answer.
class AlertAnswerScript : public AppAlertPresenter {
 public:
  std::deque<std::optional<bool>> answers;
  std::vector<AppAlert> shown;
  std::function<void(const AppAlert&)> onShow;

  QCoro::Task<std::optional<bool>> present(QPointer<QObject>, AppAlert alert) override {
    if (onShow) onShow(alert);
    shown.push_back(std::move(alert));
    std::optional<bool> answer;
    if (!answers.empty()) {
      answer = answers.front();
      answers.pop_front();
    }
    co_return answer;
  }
};

}  // namespace kw::test
