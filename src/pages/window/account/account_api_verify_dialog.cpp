#include "pages/window/account/account_api_verify_dialog.h"

#include "common/i18n/translation.h"
#include "common/utils/app_alert_dialog.h"
#include "foundation/async.h"
#include "foundation/errors.h"
#include "kit/components/window_bar.h"
#include "kit/components/window_body.h"
#include "kit/widgets/app_tooltip.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/dialogs/dialog_route.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/loaders/loading_spinner.h"
#include "kit/widgets/text_widget.h"
#include "services/platform/trade_platform_router.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kw {

namespace detail {

VerifyStatusCell::VerifyStatusCell(QWidget* parent) : KitWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  show(VerifyStatus::pending, {});
}

void VerifyStatusCell::show(VerifyStatus status, const QString& message) {
  if (shown_ == status && message_ == message) return;
  shown_ = status;
  status_ = status;
  message_ = message;
  if (content_) {
    AppTooltip::detach(content_);
    delete content_;
  }
  switch (status) {
    case VerifyStatus::pending:
      content_ = new TextWidget(
          {.text = QStringLiteral("pending_verification"), .color = KitColorRole::secondaryText, .size = 11});
      break;
    case VerifyStatus::running:
      content_ = new LoadingSpinner({.size = AccountApiVerifyDialog::kSpinnerSize,
                                     .strokeWidth = 2,
                                     .color = KitColorRole::accent});
      break;
    case VerifyStatus::success:
      content_ = new IconWidget({.type = IconWidgetType::svg,
                                 .assetPath = AccountApiVerifyDialog::kSuccessIcon,
                                 .size = AccountApiVerifyDialog::kIconSize});
      break;
    case VerifyStatus::error:
      content_ = new IconWidget({.type = IconWidgetType::svg,
                                 .assetPath = AccountApiVerifyDialog::kErrorIcon,
                                 .size = AccountApiVerifyDialog::kIconSize});
      AppTooltip::attach(content_, {.message = message.isEmpty() ? kw::tr(QStringLiteral("permission_not_met")) : message,
                                    .waitDurationMs = 300,
                                    .showDurationMs = 3000});
      break;
  }
  static_cast<QHBoxLayout*>(layout())->addWidget(content_, 0, Qt::AlignRight | Qt::AlignVCenter);
  updateGeometry();
}

QSize VerifyStatusCell::sizeHint() const { return content_ ? content_->sizeHint() : QSize(); }

}  // namespace detail

namespace {

using detail::VerifyStatus;

// What each step checks, and what it says once it passed: a green tick
// never stands beside the text of a failure.
const char* const kStepLabels[] = {"verify_api_key", "spot_trading_permission", "futures_trading_permission",
                                   "disable_withdrawal_permission"};
const char* const kPassedLabels[] = {"api_key_verified", "spot_trading_permission_enabled",
                                     "futures_trading_permission_enabled", "withdrawal_permission_disabled"};

}  // namespace

AccountApiVerifyDialog::AccountApiVerifyDialog(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                               QString platform, QWidget* parent)
    : KitWidget(parent),
      apiKey_(std::move(apiKey)),
      apiPassphrase_(std::move(apiPassphrase)),
      apiSecret_(std::move(apiSecret)),
      platform_(std::move(platform)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  titleBar_ = new WindowTitleBar({.leftTitle = QStringLiteral("api_verify"),
                                  .closeAction = [this] { closeDialog(); },
                                  .cornerRadius = 8});
  column->addWidget(titleBar_);

  auto* content = new QWidget();
  auto* steps = new QVBoxLayout(content);
  steps->setContentsMargins(20, 18, 20, 18);
  steps->setSpacing(kRowGap);
  for (int i = 0; i < 4; ++i) {
    auto* line = new QHBoxLayout();
    line->setSpacing(8);
    labels_[i] = new TextWidget({.text = QString::fromLatin1(kStepLabels[i]), .size = 13});
    line->addWidget(labels_[i], 1);
    cells_[i] = new detail::VerifyStatusCell();
    line->addWidget(cells_[i], 0, Qt::AlignRight | Qt::AlignVCenter);
    steps->addLayout(line);
  }
  steps->addSpacing(kButtonGap - kRowGap);
  button_ = new ButtonWidget(ButtonWidget::primary(QStringLiteral("verifying"),
                                                   {.height = 32, .fullWidth = true, .isEnabled = false}));
  steps->addWidget(button_);
  steps->addStretch(1);
  column->addWidget(new WindowBody(content, {.border = true, .roundedBottom = true}), 1);
  setFixedSize(kitPixels(kWidth), kitPixels(kHeight));

  finished_.changes([this](bool) { rebuildButton(); }, lifetime_);
  allPassed_.changes([this](bool) { rebuildButton(); }, lifetime_);
}

AccountApiVerifyDialog::~AccountApiVerifyDialog() {
  lifetime_.release();
  // The credentials go with the dialog.
  apiKey_ = SecretText();
  apiPassphrase_ = SecretText();
  apiSecret_ = SecretText();
}

QSize AccountApiVerifyDialog::sizeHint() const { return {kitPixels(kWidth), kitPixels(kHeight)}; }

void AccountApiVerifyDialog::showEvent(QShowEvent* event) {
  KitWidget::showEvent(event);
  if (started_) return;
  started_ = true;
  spawn(verifyApiKey());
}

QCoro::Task<std::optional<bool>> AccountApiVerifyDialog::show(QWidget* context, SecretText apiKey,
                                                              SecretText apiPassphrase, SecretText apiSecret,
                                                              QString platform) {
  auto* dialog = new AccountApiVerifyDialog(std::move(apiKey), std::move(apiPassphrase), std::move(apiSecret),
                                            std::move(platform));
  auto showing = showOverlayDialog<bool>(context, dialog, {.barrierDismissible = false});
  co_return co_await std::move(showing);
}

void AccountApiVerifyDialog::setStep(Step step, VerifyStatus status, QString message) {
  statuses_[step] = status;
  messages_[step] = std::move(message);
  cells_[step]->show(status, messages_[step]);
  labels_[step]->setSourceText(
      QString::fromLatin1(status == VerifyStatus::success ? kPassedLabels[step] : kStepLabels[step]));
}

void AccountApiVerifyDialog::resetStepStatus() {
  setStep(apiKeyStep, VerifyStatus::running, {});
  for (Step step : {spotStep, futuresStep, withdrawalStep}) setStep(step, VerifyStatus::pending, {});
}

void AccountApiVerifyDialog::startPermissionChecking() {
  const QString upper = platform_.toUpper();
  const bool known = upper == QLatin1String("BINANCE") || upper == QLatin1String("HTX") ||
                     upper == QLatin1String("BYBIT") || upper == QLatin1String("BITGET") ||
                     upper == QLatin1String("OKX");
  for (Step step : {spotStep, futuresStep, withdrawalStep}) {
    setStep(step, known ? VerifyStatus::running : VerifyStatus::pending, {});
  }
}

void AccountApiVerifyDialog::finishVerify(bool passed) {
  allPassed_.set(passed);
  finished_.set(true);
  rebuildButton();
}

void AccountApiVerifyDialog::closeDialog() {
  if (DialogRoute* route = DialogRoute::of(this)) route->close(allPassed_.current());
}

void AccountApiVerifyDialog::rebuildButton() {
  const bool done = finished_.current();
  const bool passed = allPassed_.current();
  if (!done) {
    button_->setOptions(ButtonWidget::primary(QStringLiteral("verifying"),
                                              {.height = 32, .fullWidth = true, .isEnabled = false}));
  } else if (passed) {
    button_->setOptions(ButtonWidget::primary(QStringLiteral("finish_label"),
                                              {.onTap = [this] { closeDialog(); },
                                               .height = 32,
                                               .fullWidth = true,
                                               .backgroundColor = KitColorRole::signalGood}));
  } else {
    button_->setOptions(ButtonWidget::primary(QStringLiteral("retry_verification"),
                                              {.onTap = [this] { spawn(verifyApiKey()); },
                                               .height = 32,
                                               .fullWidth = true}));
  }
}

QCoro::Task<void> AccountApiVerifyDialog::verifyApiKey() {
  const LifetimeGuard alive = lifetime_.guard();
  finished_.set(false);
  allPassed_.set(false);
  resetStepStatus();
  rebuildButton();
  QString failure;
  try {
    auto keyCheck = TradePlatformRouter::verifyApiKey(apiKey_, apiPassphrase_, apiSecret_, platform_);
    const Value answer = co_await std::move(keyCheck);
    if (!alive) co_return;
    if (answer.value(QStringLiteral("status")) != Value(0)) {
      const QString message = answer.value(QStringLiteral("message")).toString();
      setStep(apiKeyStep, VerifyStatus::error, message);
      if (message == kw::tr(QStringLiteral("unsupported_unified_account"))) {
        // A literal text: the exchange's message is shown as it came.
        auto alert = AppAlertDialog::show(this, message, AppAlertType::error);
        co_await std::move(alert);
        if (!alive) co_return;
      }
      finishVerify(false);
      co_return;
    }
    setStep(apiKeyStep, VerifyStatus::success, {});
    startPermissionChecking();

    auto permissionCheck = TradePlatformRouter::verifyPermissionSteps(apiKey_, apiPassphrase_, apiSecret_, platform_);
    const PermissionCheckResult result = co_await std::move(permissionCheck);
    if (!alive) co_return;
    const auto apply = [this](Step step, bool checked, bool passed, const QString& message) {
      if (checked) {
        setStep(step, passed ? VerifyStatus::success : VerifyStatus::error, message);
      } else {
        setStep(step, VerifyStatus::pending, {});
      }
    };
    apply(spotStep, result.spotChecked, result.spotEnabled, result.spotMessage);
    apply(futuresStep, result.futuresChecked, result.futuresEnabled, result.futuresMessage);
    apply(withdrawalStep, result.withdrawalChecked, result.withdrawalsDisabled, result.withdrawalMessage);
    finishVerify(result.spotChecked && result.futuresChecked && result.withdrawalChecked && result.spotEnabled &&
                 result.futuresEnabled && result.withdrawalsDisabled);
    co_return;
  } catch (...) {
    failure = describeException(std::current_exception());
  }
  if (!alive) co_return;
  setStep(apiKeyStep, VerifyStatus::error, failure);
  finishVerify(false);
}

}  // namespace kw
