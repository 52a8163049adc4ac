#include "pages/window/account/account_add_dialog.h"

#include "common/i18n/translation.h"
#include "common/utils/app_alert_dialog.h"
#include "common/utils/trade_platform.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/service_registry.h"
#include "kit/style/kit_color.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/dialogs/app_dialog.h"
#include "kit/widgets/fields/input_text_controller.h"
#include "kit/widgets/fields/input_widget.h"
#include "kit/widgets/fields/select_widget.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/kit_scroll_bar.h"
#include "kit/widgets/text_widget.h"
#include "pages/window/account/account_api_verify_dialog.h"
#include "pages/window/account/account_public_ip.h"
#include "services/accounts/account_user_ws_service.h"
#include "services/accounts/api_account_service.h"
#include "services/platform/trade_platform_router.h"
#include "services/platform/trade_platform_service.h"
#include "services/system/audio_service.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace kw {

namespace {

using detail::VerifyButtonStatus;

constexpr IconGlyph kEyeOpen{0xE8F4};    // visibility
constexpr IconGlyph kEyeClosed{0xE8F5};  // visibility_off
constexpr IconGlyph kGlobe{0xE80B};      // public

IconWidgetOptions eyeOptions(bool obscured) {
  return {.icon = obscured ? kEyeClosed : kEyeOpen,
          .size = AccountAddDialog::kEyeSize,
          .color = KitColorRole::secondaryText};
}

// A row's identifier: its "value", else its "name", else "".
QString rowValue(const Value& row) {
  const Value value = row.value(QStringLiteral("value"));
  if (value.isString()) return value.toString();
  const Value name = row.value(QStringLiteral("name"));
  return name.isString() ? name.toString() : QString();
}

QString rowText(const Value& row, const char* key) {
  const Value v = row.value(QString::fromLatin1(key));
  return v.isString() ? v.toString() : QString();
}

// The shaded panel around the key fields.
class ApiPanel : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(KitColor(KitColorRole::panelBackground).resolve());
    p.drawRoundedRect(QRectF(rect()), 6, 6);
  }
};

class Divider : public QWidget {
 public:
  Divider() { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), KitColor(KitColorRole::frameBorder).resolve());
  }
};

}  // namespace

AccountAddDialog::AccountAddDialog(QString title, QString preferredPlatform, QWidget* parent)
    : KitWidget(parent),
      title_(std::move(title)),
      preferredPlatform_(std::move(preferredPlatform)),
      remarkText_(new InputTextController({}, this)),
      publicIpText_(new InputTextController({}, this)),
      apiKeyText_(new InputTextController({}, this)),
      apiSecretText_(new InputTextController({}, this)),
      apiPassphraseText_(new InputTextController({}, this)) {
  const Value rows = TradePlatform::platformRows();
  if (rows.isList()) {
    for (const Value& row : rows.asList()) platforms_.push_back(row);
  }

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* formBody = new QWidget();
  auto* form = new QVBoxLayout(formBody);
  form->setContentsMargins(20, 16, 20, 16);
  form->setSpacing(14);

  remark_ = new InputWidget({.type = InputWidgetType::textBorder,
                             .controller = remarkText_,
                             .textInputAction = TextInputAction::next,
                             .title = QStringLiteral("remark_name_required")},
                            formBody);
  form->addWidget(remark_);

  std::vector<AppDropdownItem> items;
  for (const Value& row : platforms_) {
    const QString logo = rowText(row, "logo");
    const QString name = rowText(row, "name");
    items.push_back({.value = rowValue(row),
                     .text = name,
                     .view = [this, logo, name]() -> QWidget* { return buildPlatformItem(logo, name); }});
  }
  platformSelect_ = new SelectWidget({.label = QStringLiteral("trading_platform"),
                                      .items = std::move(items),
                                      .onChanged = [this](const Value& v) { selectPlatform(v); },
                                      .height = 34,
                                      .showBorder = true,
                                      .valueBuilder =
                                          [this](const Value& value) -> QWidget* {
                                            const QString platform = value.isString() ? value.toString() : QString();
                                            const Value row = platformRowOf(platform);
                                            QString name = rowText(row, "name");
                                            if (name.isEmpty()) name = platform;
                                            if (name.isEmpty()) name = kw::tr(QStringLiteral("please_select_label"));
                                            return buildPlatformItem(rowText(row, "logo"), name);
                                          },
                                      .searchable = false},
                                     formBody);
  form->addWidget(platformSelect_);

  publicIp_ = new InputWidget(
      {.type = InputWidgetType::textBorder, .controller = publicIpText_, .title = QStringLiteral("local_ip")},
      formBody);
  form->addWidget(publicIp_);

  auto* infoLine = new QHBoxLayout();
  infoLine->addWidget(new TextWidget({.text = QStringLiteral("api_info"), .size = 13}));
  infoLine->addStretch(1);
  infoLine->addWidget(new TextWidget(
      {.text = QStringLiteral("how_to_get_api_key"), .color = KitColorRole::secondaryText, .size = 12}));
  form->addLayout(infoLine);

  auto* panel = new ApiPanel(formBody);
  auto* panelColumn = new QVBoxLayout(panel);
  panelColumn->setContentsMargins(12, 12, 12, 12);
  panelColumn->setSpacing(12);
  apiKey_ = new InputWidget(
      {.type = InputWidgetType::textBorder, .controller = apiKeyText_, .title = QStringLiteral("api_key_label")},
      panel);
  panelColumn->addWidget(apiKey_);

  secretEyeIcon_ = new IconWidget(eyeOptions(true));
  secretEye_ = new ButtonWidget({.type = ButtonWidgetType::child,
                                 .onTap = [this] { apiSecretObscured_.set(!apiSecretObscured_.current()); },
                                 .child = secretEyeIcon_});
  apiSecret_ = new InputWidget({.type = InputWidgetType::textBorder,
                                .controller = apiSecretText_,
                                .title = QStringLiteral("api_secret_label"),
                                .obscureText = true,
                                .suffixAction = secretEye_},
                               panel);
  panelColumn->addWidget(apiSecret_);

  passphraseEyeIcon_ = new IconWidget(eyeOptions(true));
  passphraseEye_ = new ButtonWidget({.type = ButtonWidgetType::child,
                                     .onTap = [this] { apiPassphraseObscured_.set(!apiPassphraseObscured_.current()); },
                                     .child = passphraseEyeIcon_});
  apiPassphrase_ = new InputWidget({.type = InputWidgetType::textBorder,
                                    .controller = apiPassphraseText_,
                                    .title = QStringLiteral("api_passphrase_label"),
                                    .obscureText = true,
                                    .suffixAction = passphraseEye_},
                                   panel);
  panelColumn->addWidget(apiPassphrase_);

  verify_ = new ButtonWidget(ButtonWidget::primary(QStringLiteral("verify_label"), {}), panel);
  panelColumn->addWidget(verify_);
  panelColumn->addWidget(new TextWidget({.text = QStringLiteral("remark_with_colon"), .size = 12}));
  panelColumn->addSpacing(8 - panelColumn->spacing());
  panelColumn->addWidget(new TextWidget(
      {.text = QStringLiteral("account_api_notice"), .color = KitColorRole::secondaryText, .size = 12}));
  form->addWidget(panel);
  form->addStretch(1);

  scroll_ = newKitVerticalScrollArea(this);
  scroll_->setWidget(formBody);
  column->addWidget(scroll_, 1);
  column->addWidget(new Divider());

  auto* buttons = new QWidget(this);
  buttons->setFixedHeight(kButtonRowHeight);
  auto* buttonRow = new QHBoxLayout(buttons);
  buttonRow->setContentsMargins(20, 0, 20, 0);
  buttonRow->setSpacing(12);
  buttonRow->addStretch(1);
  cancel_ = new ButtonWidget(ButtonWidget::secondary(QStringLiteral("cancel"), [this] { closeDialog(); },
                                                     {.width = kButtonWidth, .height = kButtonHeight}),
                             buttons);
  confirm_ = new ButtonWidget(ButtonWidget::primary(QStringLiteral("confirm"),
                                                    {.onTap = [this] { spawn(save()); },
                                                     .width = kButtonWidth,
                                                     .height = kButtonHeight,
                                                     .defaultDialogAction = false}),
                              buttons);
  buttonRow->addWidget(cancel_);
  buttonRow->addWidget(confirm_);
  column->addWidget(buttons);

  setFixedWidth(kitPixels(kMaxWidth));

  verifyStatus_.changes([this](VerifyButtonStatus) { rebuild(); }, lifetime_);
  saving_.changes([this](bool) { rebuild(); }, lifetime_);
  apiSecretObscured_.changes([this](bool) { rebuild(); }, lifetime_);
  apiPassphraseObscured_.changes([this](bool) { rebuild(); }, lifetime_);
  selectedPlatform_.changes([this](const QString&) { rebuild(); }, lifetime_);
  initDefaultPlatform();
  rebuild();
}

AccountAddDialog::~AccountAddDialog() {
  lifetime_.release();
  // Nothing of the form outlives the dialog.
  for (InputTextController* text : {remarkText_, apiKeyText_, apiSecretText_, apiPassphraseText_}) text->clear();
}

bool AccountAddDialog::needPassphrase(const QString& platform) {
  return platform == QLatin1String("Bitget") || platform == QLatin1String("OKX");
}

QSize AccountAddDialog::sizeHint() const {
  const int width = kitPixels(kMaxWidth);
  QWidget* body = scroll_->widget();
  const int formHeight = body->layout()->hasHeightForWidth() ? body->layout()->totalHeightForWidth(width)
                                                             : body->layout()->totalSizeHint().height();
  int height = formHeight + 1 + kButtonRowHeight;
  // At most 90 % of the window, less its title bar.
  if (const DialogRoute* route = DialogRoute::of(this)) {
    const int available = static_cast<int>(route->height() * kMaxHeightShare) - 34;
    if (available > kButtonRowHeight + 1) height = std::min(height, available);
  }
  return {width, height};
}

void AccountAddDialog::showEvent(QShowEvent* event) {
  KitWidget::showEvent(event);
  if (started_) return;
  started_ = true;
  spawn(loadPublicIp());
}

QCoro::Task<void> AccountAddDialog::show(QWidget* context) {
  if (!context || !context->isVisible()) co_return;
  auto showTask = AppDialog::show<bool>(context, new AccountAddDialog(QStringLiteral("add_account"), QString()),
                                        QStringLiteral("add_account"), kMaxWidth, {.barrierDismissible = false});
  co_await std::move(showTask);
}

void AccountAddDialog::initDefaultPlatform() {
  const QString preferred = preferredPlatform_.trimmed();
  if (!preferred.isEmpty()) {
    for (const Value& row : platforms_) {
      if (rowText(row, "value") == preferred || rowText(row, "name") == preferred) {
        selectedPlatform_.set(preferred);
        return;
      }
    }
  }
  selectedPlatform_.set(platforms_.empty() ? QString() : rowValue(platforms_.front()));
}

QCoro::Task<void> AccountAddDialog::loadPublicIp() {
  const LifetimeGuard alive = lifetime_.guard();
  auto fetching = AccountPublicIp::fetch();
  const QString ip = co_await std::move(fetching);
  if (!alive) co_return;
  publicIpText_->setText(ip);
}

bool AccountAddDialog::isOpen() const {
  const DialogRoute* route = DialogRoute::of(this);
  return route && !route->isClosing();
}

void AccountAddDialog::closeDialog() {
  if (DialogRoute* route = DialogRoute::of(this)) route->close();
}

void AccountAddDialog::resetApiInputs() {
  apiKeyText_->clear();
  apiSecretText_->clear();
  apiPassphraseText_->clear();
  apiSecretObscured_.set(true);
  apiPassphraseObscured_.set(true);
  verifyStatus_.set(VerifyButtonStatus::idle);
}

void AccountAddDialog::selectPlatform(const Value& value) {
  if (value.isNull()) return;
  selectedPlatform_.set(value.isString() ? value.toString() : textForm(value));
  resetApiInputs();
  rebuild();
}

Value AccountAddDialog::platformRowOf(const QString& platform) const {
  for (const Value& row : platforms_) {
    if (rowValue(row) == platform) return row;
  }
  return {};
}

QWidget* AccountAddDialog::buildPlatformItem(const QString& logo, const QString& name) const {
  auto* item = new QWidget();
  auto* row = new QHBoxLayout(item);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  if (!logo.trimmed().isEmpty()) {
    row->addWidget(new IconWidget({.type = IconWidgetType::svg, .assetPath = logo, .size = kLogoSize}));
  } else {
    row->addWidget(new IconWidget(
        {.icon = kGlobe, .size = kGlobeSize, .color = KitColorRole::secondaryText}));
  }
  row->addWidget(new TextWidget({.text = name,
                                 .literal = true,
                                 .size = 12,
                                 .maxLines = 1,
                                 .softWrap = false,
                                 .overflow = TextOverflow::ellipsis}),
                 1);
  return item;
}

void AccountAddDialog::rebuild() {
  const QString platform = selectedPlatform_.current();
  const VerifyButtonStatus status = verifyStatus_.current();
  const bool verified = status == VerifyButtonStatus::success;
  const bool busy = saving_.current();

  SelectWidgetOptions select = platformSelect_->options();
  select.value = platform.isEmpty() ? Value() : Value(platform);
  platformSelect_->setOptions(std::move(select));

  const auto lockField = [verified](InputWidget* field, std::optional<bool> obscured) {
    InputWidgetOptions options = field->options();
    options.readOnly = verified;
    if (obscured) options.obscureText = *obscured;
    field->setOptions(std::move(options));
  };
  lockField(apiKey_, std::nullopt);
  lockField(apiSecret_, apiSecretObscured_.current());
  lockField(apiPassphrase_, apiPassphraseObscured_.current());
  secretEyeIcon_->setOptions(eyeOptions(apiSecretObscured_.current()));
  passphraseEyeIcon_->setOptions(eyeOptions(apiPassphraseObscured_.current()));
  apiPassphrase_->setVisible(needPassphrase(platform));

  const QString label = verified                                ? QStringLiteral("verified_label")
                        : status == VerifyButtonStatus::verifying ? QStringLiteral("verifying")
                        : status == VerifyButtonStatus::failed    ? QStringLiteral("reverify_label")
                                                                  : QStringLiteral("verify_label");
  ButtonWidgetOptions verifyOptions = ButtonWidget::primary(
      label, {.onTap = [this] { spawn(verify()); },
              .height = kButtonHeight,
              .fullWidth = true,
              .isEnabled = status != VerifyButtonStatus::verifying && !verified,
              .defaultDialogAction = false});
  if (verified) {
    const KitColor green = KitColorRole::signalGood;
    verifyOptions.backgroundColor = KitColor::fixed(Qt::transparent);
    verifyOptions.border = true;
    verifyOptions.borderColor = green;
    verifyOptions.textColor = green;
    verifyOptions.showDisabledOverlay = false;
  }
  verify_->setOptions(std::move(verifyOptions));

  ButtonWidgetOptions cancel = cancel_->options();
  cancel.isEnabled = !busy;
  cancel_->setOptions(std::move(cancel));
  ButtonWidgetOptions confirm = confirm_->options();
  confirm.loading = busy;
  confirm_->setOptions(std::move(confirm));
  updateGeometry();
}

QCoro::Task<void> AccountAddDialog::verify() {
  const VerifyButtonStatus status = verifyStatus_.current();
  if (status == VerifyButtonStatus::verifying || status == VerifyButtonStatus::success) co_return;
  const LifetimeGuard alive = lifetime_.guard();
  const QString platform = selectedPlatform_.current();
  const QString key = apiKeyText_->text().trimmed();
  const QString secret = apiSecretText_->text().trimmed();
  const QString passphrase = needPassphrase(platform) ? apiPassphraseText_->text().trimmed() : QString();
  const auto warn = [this](const char* message) -> QCoro::Task<void> {
    auto alert = AppAlertDialog::show(this, QString::fromLatin1(message), AppAlertType::warning);
    co_await std::move(alert);
  };
  if (platform.isEmpty()) {
    auto w = warn("please_select_trading_platform");
    co_await std::move(w);
    co_return;
  }
  if (key.isEmpty() || secret.isEmpty()) {
    auto w = warn("please_enter_complete_api_key_and_secret");
    co_await std::move(w);
    co_return;
  }
  if (needPassphrase(platform) && passphrase.isEmpty()) {
    auto w = warn("please_enter_api_passphrase");
    co_await std::move(w);
    co_return;
  }
  verifyStatus_.set(VerifyButtonStatus::verifying);
  auto verifying =
      AccountApiVerifyDialog::show(this, SecretText(key), SecretText(passphrase), SecretText(secret), platform);
  const std::optional<bool> answer = co_await std::move(verifying);
  if (!alive) co_return;
  verifyStatus_.set(answer == std::optional<bool>(true) ? VerifyButtonStatus::success : VerifyButtonStatus::failed);
}

void AccountAddDialog::markVerifyFailedIfNeeded() {
  if (verifyStatus_.current() != VerifyButtonStatus::success) verifyStatus_.set(VerifyButtonStatus::failed);
}

namespace {

// What a login whose account is not stored leaves behind goes: the
// exchange's own login sockets, and any user session that is not the
// stored current account's.
QCoro::Task<void> abandonLogin(QString platform) {
  if (TradePlatformService* service = TradePlatformRouter::installedService(platform)) {
    auto abandoning = service->abandonLogin();
    co_await std::move(abandoning);
  }
  if (AccountUserWsService* streams = tryFind<AccountUserWsService>()) {
    auto sync = streams->syncNowAsync();
    co_await std::move(sync);
  }
  debugPrint(QStringLiteral("[account][add] the dialog closed during the login; nothing stored, user sessions "
                            "follow the stored current account"));
}

}  // namespace

QCoro::Task<void> AccountAddDialog::save() {
  const LifetimeGuard alive = lifetime_.guard();
  const QString key = apiKeyText_->text().trimmed();
  const QString secret = apiSecretText_->text().trimmed();
  const QString passphrase = apiPassphraseText_->text().trimmed();
  const QString remark = remarkText_->text().trimmed();
  const QString platform = selectedPlatform_.current();
  const bool withPassphrase = needPassphrase(platform);
  const QString sentPassphrase = withPassphrase ? passphrase : QString();

  const auto refuse = [this](const char* message, bool mark) -> QCoro::Task<void> {
    if (mark) markVerifyFailedIfNeeded();
    auto alert = AppAlertDialog::show(this, QString::fromLatin1(message), AppAlertType::warning);
    co_await std::move(alert);
  };
  const char* refusal = nullptr;
  bool mark = true;
  if (remark.isEmpty()) {
    refusal = "please_enter_account_remark";
  } else if (remark.size() > kRemarkMaxLength) {
    refusal = "remark_too_long_max_15";
  } else if (key.isEmpty() || secret.isEmpty()) {
    refusal = "please_enter_complete_api_key_and_secret";
  } else if (withPassphrase && passphrase.isEmpty()) {
    refusal = "please_enter_api_passphrase";
  } else if (verifyStatus_.current() != VerifyButtonStatus::success) {
    refusal = "please_verify_api_key_first";
    mark = false;
  }
  if (refusal) {
    auto r = refuse(refusal, mark);
    co_await std::move(r);
    co_return;
  }

  ApiAccountService* accounts = tryFind<ApiAccountService>();
  if (accounts) {
    auto existing = accounts->isApiKeyExists(SecretText(key), platform);
    const bool exists = co_await std::move(existing);
    if (!alive || !isOpen()) co_return;
    if (exists) {
      auto r = refuse("api_key_already_exists", true);
      co_await std::move(r);
      co_return;
    }
  }
  if (saving_.current()) co_return;
  saving_.set(true);

  QString failure;
  bool loginOpened = false;
  try {
    TradePlatformService& service = TradePlatformRouter::getService(platform);
    auto login = service.loginHandle({.platform = platform,
                                      .name = remark,
                                      .apiKey = SecretText(key),
                                      .apiSecret = SecretText(secret),
                                      .apiPassphrase = SecretText(sentPassphrase)});
    const bool loggedIn = co_await std::move(login);
    if (!alive || !isOpen()) {
      // The widget may be gone: from here on only what this frame holds.
      auto abandoning = abandonLogin(platform);
      co_await std::move(abandoning);
      if (alive) saving_.set(false);
      co_return;
    }
    if (loggedIn) {
      loginOpened = true;
      auto storing = ApiAccountService::to().saveAccountAndCache(SecretText(key), SecretText(sentPassphrase),
                                                                 SecretText(secret), remark, platform);
      co_await std::move(storing);
      if (!alive) co_return;
      if (isOpen()) {
        verifyStatus_.set(VerifyButtonStatus::success);
        if (AudioService* audio = tryFind<AudioService>()) audio->playLoginSuccess();
        saving_.set(false);
        closeDialog();
        co_return;
      }
      saving_.set(false);
      co_return;
    }
    markVerifyFailedIfNeeded();
    saving_.set(false);
    auto alert = AppAlertDialog::show(this, QStringLiteral("account_connection_failed_check_permission_or_network"),
                                      AppAlertType::error);
    co_await std::move(alert);
    co_return;
  } catch (...) {
    failure = describeException(std::current_exception());
  }
  if (loginOpened) {
    // Storing failed after the login: what the login opened goes, and the
    // sessions follow whatever the database now holds.
    auto abandoning = abandonLogin(platform);
    co_await std::move(abandoning);
  }
  if (!alive) co_return;
  saving_.set(false);
  if (!isOpen()) co_return;
  markVerifyFailedIfNeeded();
  auto alert = AppAlertDialog::show(this, kw::tr(QStringLiteral("save_failed_with_error"), {{QStringLiteral("error"), failure}}),
                                    AppAlertType::error);
  co_await std::move(alert);
}

}  // namespace kw
