#pragma once

#include "common/models/switch_task_status.h"

#include <QString>

namespace kw::detail {

// The market-mode switch uses the same states with the same weights.
using AccountSwitchTaskStatus = SwitchTaskStatus;

// One step of the account switch: its id, the translation key of its title,
// a detail (its detail key at first, then what happened) and how far it got.
struct AccountSwitchTaskState {
  QString id;
  QString title;
  QString detail;
  AccountSwitchTaskStatus status = AccountSwitchTaskStatus::pending;

  AccountSwitchTaskState copyWith(QString nextDetail, AccountSwitchTaskStatus next) const {
    return {id, title, std::move(nextDetail), next};
  }
  bool operator==(const AccountSwitchTaskState&) const = default;
};

}  // namespace kw::detail
