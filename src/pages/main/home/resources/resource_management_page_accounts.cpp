// The account nodes of the resource tree and their actions.
#include "blueprint_app/services/mounts/blueprint_trade_mount_service.h"
#include "common/i18n/translation.h"
#include "common/utils/account_key_utils.h"
#include "common/utils/app_alert_dialog.h"
#include "common/utils/trade_platform.h"
#include "common/values/app_constants.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/number_format.h"
#include "foundation/scheduler.h"
#include "kit/style/kit_color.h"
#include "kit/widgets/app_tooltip.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/kit_widget.h"
#include "kit/widgets/loaders/loading_spinner.h"
#include "kit/widgets/text_widget.h"
#include "pages/blueprint/index/controller/blueprint_controller.h"
#include "pages/main/home/resources/account_remark_dialog.h"
#include "pages/main/home/resources/resource_management_controller.h"
#include "pages/main/home/resources/resource_management_page.h"
#include "pages/main/home/resources/resource_mount_nodes.h"
#include "services/accounts/api_account_service.h"
#include "services/accounts/api_key_verify_service.h"
#include "services/accounts/api_account_switch_precheck_exception.h"
#include "services/system/audio_service.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace kw {

namespace {

using Accounts = ApiAccountService;

constexpr double kLogoSize = 16;
constexpr double kGlobeSize = 14;
constexpr double kWarningSize = 14;
constexpr double kSpinnerSize = 10;
constexpr double kMenuIconSize = 13;
constexpr int kBadgeGap = 4;

QString text(const Value& account, const QString& key) {
  const Value v = account.value(key);
  return v.isNull() ? QString() : textForm(v).trimmed();
}

qint64 statusOf(const Value& account) {
  const Value v = account.value(Accounts::kStatus);
  if (v.isInt()) return v.toInt();
  if (v.isNull()) return 0;
  return num::tryParseInt(textForm(v).trimmed()).value_or(0);
}

// The "Logged in" pill: 9-px white text on translucent grey with a thin
// grey border.
class LoggedInPill : public KitWidget {
 public:
  explicit LoggedInPill(QWidget* parent = nullptr) : KitWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(5, 1, 5, 1);
    label_ = new TextWidget({.text = QStringLiteral("logged_in_label"),
                             .color = KitColorRole::strongText,
                             .size = 9,
                             .maxLines = 1,
                             .softWrap = false},
                            this);
    row->addWidget(label_);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = KitColor(KitColorRole::secondaryText).resolve();
    fill.setAlphaF(0.2);
    QColor border = KitColor(KitColorRole::secondaryText).resolve();
    border.setAlphaF(0.6);
    p.setPen(QPen(border, 0.8));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  }

 private:
  TextWidget* label_ = nullptr;
};

ContextMenuItem menuItem(const char* label, const char* id, const char* icon, std::function<void()> onTap) {
  return {.label = QString::fromLatin1(label),
          .id = QString::fromLatin1(id),
          .onTap = std::move(onTap),
          .icon = IconWidgetOptions{
              .type = IconWidgetType::svg, .assetPath = QString::fromLatin1(icon), .size = kMenuIconSize}};
}

}  // namespace

bool ResourceManagementPage::isCurrentAccount(const Value& account, const std::optional<Value>& current) const {
  if (!current) return false;
  return AccountKeyUtils::keysReferToSameAccount(AccountKeyUtils::resolve(*current), AccountKeyUtils::resolve(account),
                                                 text(*current, Accounts::kPlatform),
                                                 text(account, Accounts::kPlatform));
}

std::vector<CollapsibleTreeNode> ResourceManagementPage::accountNodes() {
  std::vector<BlueprintTradeMount> mounts;
  if (BlueprintController* root = controller_->blueprintRootOrNull(false))
    mounts = root->mountService().mounts().items();
  const std::optional<Value> current = accounts_ ? accounts_->currentLoggedInAccount() : std::nullopt;
  const AccountMountIndex index(mounts);
  std::vector<CollapsibleTreeNode> nodes;
  QHash<QString, QString> logos;
  for (const Value& account : orderedAccounts(AppConstants::apiAccount().items())) {
    nodes.push_back(accountNode(account, index, current, logos));
  }
  return nodes;
}

CollapsibleTreeNode ResourceManagementPage::accountNode(const Value& account, const AccountMountIndex& mounts,
                                                        const std::optional<Value>& current,
                                                        QHash<QString, QString>& logos) {
  const QString key = AccountKeyUtils::resolve(account);
  const QString name = text(account, Accounts::kName);
  const QString platform = text(account, Accounts::kPlatform);
  const QString message = text(account, Accounts::kMessage);
  const bool isCurrent = isCurrentAccount(account, current);
  const bool verified = statusOf(account) == 1 && message.isEmpty();
  const bool checking = controller_->isChecking(key);

  auto known = logos.find(platform);
  if (known == logos.end()) {
    known = logos.insert(platform, TradePlatform::getPlatformValue(QStringLiteral("logo"), platform).trimmed());
  }
  const QString logo = known.value();
  IconWidgetOptions icon = logo.isEmpty()
                               ? IconWidgetOptions{.icon = IconGlyph::language(),
                                                   .size = kGlobeSize,
                                                   .color = KitColor(KitColorRole::secondaryText)}
                               : IconWidgetOptions{.type = IconWidgetType::svg, .assetPath = logo, .size = kLogoSize};

  const QString currentKey = current ? AccountKeyUtils::resolve(*current) : QString();
  std::vector<CollapsibleTreeNode> children;
  for (const BlueprintTradeMount& mount : mounts.forAccount(account, currentKey)) {
    children.push_back(buildAccountMountedBlueprintNode(*this, mount));
  }
  const bool hasMounts = !children.empty();

  const QString shown = name.isEmpty() ? QStringLiteral("--") : name;
  CollapsibleTreeNode node{
      .id = kAccountNodePrefix + key,
      .title = CollapsibleTreeView(
          [shown, isCurrent]() -> QWidget* {
            return new TextWidget({.text = shown,
                                   .literal = true,
                                   .color = isCurrent ? KitColorRole::strongText : KitColorRole::secondaryText,
                                   .size = 13,
                                   .maxLines = 1,
                                   .softWrap = false,
                                   .overflow = TextOverflow::ellipsis});
          },
          QString::number(int(isCurrent)) + u':' + shown),
      .icon = icon,
      .children = std::move(children),
      .expanded = true,
      .showToggle = hasMounts,
  };
  if (isCurrent || checking) {
    node.trailing = CollapsibleTreeView(
        [this, isCurrent, verified, checking, message]() -> QWidget* {
          return accountBadges(isCurrent, verified, checking, message);
        },
        QStringLiteral("%1%2%3:").arg(int(isCurrent)).arg(int(verified)).arg(int(checking)) + message);
  }
  const LifetimeGuard guard = lifetime_.guard();
  node.onDoubleTap = [this, guard, account] {
    if (guard) spawn(loginAccount(account));
  };
  node.onSecondaryTapDown = [this, guard, account](const CollapsibleTreeTapDetails& details) {
    if (guard) showContextMenu(details.globalPosition, accountMenuItems(account));
  };
  return node;
}

QWidget* ResourceManagementPage::accountBadges(bool current, bool verified, bool checking,
                                               const QString& message) const {
  auto* badges = new QWidget();
  auto* row = new QHBoxLayout(badges);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(kBadgeGap);
  if (current) {
    auto* pill = new LoggedInPill(badges);
    pill->setObjectName(QStringLiteral("logged_in_pill"));
    row->addWidget(pill, 0, Qt::AlignVCenter);
  }
  if (current && !verified) {
    auto* warning = new IconWidget({.type = IconWidgetType::svg,
                                    .assetPath = QStringLiteral("assets/svg/warning_alert.svg"),
                                    .size = kWarningSize},
                                   badges);
    warning->setObjectName(QStringLiteral("account_warning"));
    AppTooltip::attach(warning, {.message = message, .waitDurationMs = 300, .showDurationMs = 3000});
    row->addWidget(warning, 0, Qt::AlignVCenter);
  }
  if (checking) {
    auto* spinner =
        new LoadingSpinner({.size = kSpinnerSize, .strokeWidth = 1.5, .color = KitColorRole::accent}, badges);
    spinner->setObjectName(QStringLiteral("account_checking"));
    row->addWidget(spinner, 0, Qt::AlignVCenter);
  }
  return badges;
}

std::vector<ContextMenuItem> ResourceManagementPage::accountMenuItems(const Value& account) {
  const LifetimeGuard guard = lifetime_.guard();
  const QString key = AccountKeyUtils::resolve(account);
  const QString name = text(account, Accounts::kName);
  const QString platform = text(account, Accounts::kPlatform);
  return {
      menuItem("login_this_account", "login_account", "assets/svg/default.svg",
               [this, guard, account] {
                 if (guard) spawn(loginAccount(account));
               }),
      menuItem("edit", "edit_account", "assets/svg/edit.svg",
               [this, guard, account] {
                 if (guard) spawn(editAccount(account));
               }),
      menuItem("check_permission", "check_permission", "assets/svg/permission_check.svg",
               [this, guard, key, name, platform] {
                 if (guard) spawn(controller_->checkAccountPermission(key, name, platform));
               }),
      menuItem("delete", "delete_account", "assets/svg/remove.svg",
               [this, guard, account] {
                 if (guard) spawn(deleteAccount(account));
               }),
  };
}

QCoro::Task<void> ResourceManagementPage::loginAccount(Value account) {
  const LifetimeGuard guard = lifetime_.guard();
  if (!accounts_) co_return;
  ApiAccountService& accounts = *accounts_;
  if (isCurrentAccount(account, accounts.currentLoggedInAccount())) {
    auto alert = AppAlertDialog::show(this, QStringLiteral("account_already_logged_in"), AppAlertType::warning);
    co_await std::move(alert);
    co_return;
  }
  QString failure;
  AppAlertType failureType = AppAlertType::error;
  try {
    auto login = accounts.loginAccountWithProgress(text(account, Accounts::kName), text(account, Accounts::kPlatform),
                                                   [this, guard, account]() -> QCoro::Task<std::optional<QString>> {
                                                     if (!guard) co_return std::nullopt;
                                                     auto check = validateAccountBeforeLogin(account);
                                                     std::optional<QString> refusal = co_await std::move(check);
                                                     co_return refusal;
                                                   });
    co_await std::move(login);
  } catch (const ApiAccountSwitchPrecheckException& refused) {
    failure = refused.message();
    failureType = AppAlertType::warning;
  } catch (...) {
    failure = kw::tr(QStringLiteral("login_account_failed_with_error"),
                     {{QStringLiteral("error"), describeException(std::current_exception())}});
  }
  if (failure.isEmpty()) {
    auto load = accounts.ensureCurrentLoggedInCredentialsLoaded();
    const std::optional<Value> current = co_await std::move(load);
    if (current && text(*current, Accounts::kMessage).isEmpty() &&
        !current->value(Accounts::kApiKey).revealSecret().trimmed().isEmpty() &&
        !current->value(Accounts::kApiSecret).revealSecret().trimmed().isEmpty()) {
      if (AudioService* audio = kw::tryFind<AudioService>()) audio->playLoginSuccess();
    }
    co_return;
  }
  if (!guard) co_return;
  auto alert = AppAlertDialog::show(this, failure, failureType);
  co_await std::move(alert);
}

QCoro::Task<std::optional<QString>> ResourceManagementPage::validateAccountBeforeLogin(Value account) {
  if (!accounts_) co_return kw::tr(QStringLiteral("account_info_not_found"));
  const LifetimeGuard guard = lifetime_.guard();
  ApiAccountService& accounts = *accounts_;
  const QString platform = text(account, Accounts::kPlatform);
  const QString name = text(account, Accounts::kName);
  const QString checkedAt = ApiAccountService::checkTimeText(clock().nowMs());
  auto find = accounts.findStoredAccount(name, platform);
  const std::optional<db::ApiAccount> row = co_await std::move(find);
  if (!row) co_return kw::tr(QStringLiteral("account_info_not_found"));

  const SecretText apiKey(row->apiKey.reveal().trimmed());
  const SecretText apiSecret(row->apiSecret.reveal().trimmed());
  const SecretText passphrase(row->apiPassphrase.reveal().trimmed());
  const bool complete = !apiKey.isEmpty() && !apiSecret.isEmpty() &&
                        (!ApiAccountService::requiresApiPassphrase(platform) || !passphrase.isEmpty());
  if (!complete) {
    const QString missing = kw::tr(QStringLiteral("current_account_missing_api_credentials"));
    auto record = accounts.recordAccountVerdict(checkedAt, missing, name, platform, qint64(0));
    co_await std::move(record);
    co_return missing;
  }

  const QString fallback = kw::tr(QStringLiteral("account_connection_failed_check_permission_or_network"));
  std::optional<PermissionCheckResult> result;
  QString failure;
  try {
    // The page's controller asks the exchange while the page lives.
    if (guard) {
      auto verify = controller_->verifyPermissions(apiKey, passphrase, apiSecret, platform);
      result = co_await std::move(verify);
    } else {
      auto verify = TradePlatformRouter::verifyPermissionSteps(apiKey, passphrase, apiSecret, platform);
      result = co_await std::move(verify);
    }
  } catch (...) {
    failure = describeException(std::current_exception()).trimmed();
    debugPrint(QStringLiteral("[resource-tree][login-precheck-failed] platform=") + platform +
               QStringLiteral(" name=") + name + QStringLiteral(" error=") + failure);
  }
  if (!result) {
    const QString message = failure.isEmpty() ? fallback : failure;
    auto record = accounts.recordAccountVerdict(checkedAt, message, name, platform, std::nullopt);
    co_await std::move(record);
    co_return message;
  }
  if (result->passes()) {
    auto record = accounts.recordAccountVerdict(checkedAt, QString(), name, platform, qint64(1));
    co_await std::move(record);
    co_return std::nullopt;
  }
  const QString picked = ResourceManagementController::firstPermissionMessage(*result).trimmed();
  const QString message = picked.isEmpty() ? fallback : picked;
  const std::optional<qint64> status = isLoginPermissionIssueMessage(picked) ? std::optional<qint64>(0) : std::nullopt;
  auto record = accounts.recordAccountVerdict(checkedAt, message, name, platform, status);
  co_await std::move(record);
  co_return message;
}

bool ResourceManagementPage::isLoginPermissionIssueMessage(const QString& message) {
  // The login precheck reads a verdict as the background key check does.
  return ApiKeyVerifyService::isPermissionMessage(message);
}

QCoro::Task<void> ResourceManagementPage::editAccount(Value account) {
  const LifetimeGuard guard = lifetime_.guard();
  if (!accounts_) co_return;
  ApiAccountService& accounts = *accounts_;
  const QString name = text(account, Accounts::kName);
  const QString platform = text(account, Accounts::kPlatform);
  auto dialog = AccountRemarkDialog::show(this, name);
  const std::optional<QString> renamed = co_await std::move(dialog);
  if (!renamed || renamed->isEmpty()) co_return;
  QString failure;
  try {
    auto rename = accounts.updateAccountName(*renamed, name, platform);
    co_await std::move(rename);
  } catch (...) {
    failure = describeException(std::current_exception());
  }
  if (failure.isEmpty() || !guard) co_return;
  auto alert =
      AppAlertDialog::show(this, kw::tr(QStringLiteral("save_failed_with_error"), {{QStringLiteral("error"), failure}}),
                           AppAlertType::error);
  co_await std::move(alert);
}

QCoro::Task<void> ResourceManagementPage::deleteAccount(Value account) {
  const LifetimeGuard guard = lifetime_.guard();
  if (!accounts_) co_return;
  ApiAccountService& accounts = *accounts_;
  auto ask = AppAlertDialog::show(this, QStringLiteral("confirm_delete_account"), AppAlertType::caution);
  const std::optional<bool> confirmed = co_await std::move(ask);
  if (!guard || confirmed != true) co_return;
  QString failure;
  try {
    auto remove = accounts.deleteAccount(text(account, Accounts::kName), text(account, Accounts::kPlatform));
    co_await std::move(remove);
  } catch (...) {
    failure = describeException(std::current_exception());
  }
  if (failure.isEmpty() || !guard) co_return;
  auto alert = AppAlertDialog::show(
      this, kw::tr(QStringLiteral("account_delete_failed_with_error"), {{QStringLiteral("error"), failure}}),
      AppAlertType::error);
  co_await std::move(alert);
}

}  // namespace kw
