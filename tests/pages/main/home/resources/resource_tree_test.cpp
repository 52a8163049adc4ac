#include "foundation/errors.h"
#include "foundation/json_writer.h"
#include "kit/widgets/app_tooltip.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/dialogs/dialog_route.h"
#include "kit/widgets/fields/input_widget.h"
#include "kit/widgets/loaders/loading_spinner.h"
#include "kit/widgets/menus/context_menu_panel.h"
#include "pages/main/home/resources/account_remark_dialog.h"
#include "pages/main/home/resources/resource_tree_test_support.h"
#include "support/fixtures.h"
#include "support/style_sheet_reach.h"

#include <QDateTime>
#include <QLineEdit>
#include <QRegularExpression>

#include <gmock/gmock.h>

namespace kw::test {

bool ResourceTreeTest::choose(const QString& nodeId, const QString& itemId) {
  press(nodeId, Qt::RightButton);
  ContextMenuHost* host = page->menuHost();
  for (int i = 0; i < 5 && !host->isOpen(); ++i) {
    time->advance(ContextMenuHost::kActivationSettleMs);
    testing::pumpEvents(5);
  }
  if (!host->isOpen()) return false;
  const std::vector<ContextMenuItem>& items = host->menu()->items();
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].id != itemId) continue;
    QWidget* panel = host->menu();
    const QPointF at(20, 5 + contextMenuRowTop(items, int(i)) + 18);
    QTest::mouseMove(panel, at.toPoint());
    QTest::mousePress(panel, Qt::LeftButton, {}, at.toPoint());
    QTest::mouseRelease(panel, Qt::LeftButton, {}, at.toPoint());
    testing::pumpEvents(5);
    return true;
  }
  return false;
}

namespace {

using Page = ResourceManagementPage;
using Controller = ResourceManagementController;

Value account(Value id, const char* platform, const char* name) {
  return Value::object({{QStringLiteral("id"), std::move(id)},
                        {QStringLiteral("platform"), QString::fromLatin1(platform)},
                        {QStringLiteral("name"), QString::fromLatin1(name)}});
}

TEST(ResourceTreeOrder, ByNumericIdThenPlatformThenName) {
  const std::vector<Value> items = {
      account(12, "OKX", "twelve"),
      Value(QStringLiteral("not a map")),
      account(3, "OKX", "three"),
      account(QStringLiteral("x"), "Binance", "zeta"),
      account(Value(), " Binance ", "alpha"),
      account(QStringLiteral(" 7 "), "OKX", "seven"),
  };
  QStringList names;
  for (const Value& a : Page::orderedAccounts(items)) names << a.value(QStringLiteral("name")).toString();
  // 3 < 7 < 12 by id; an account without an id goes by platform, then name,
  // against any other.
  EXPECT_EQ(names, (QStringList{"alpha", "zeta", "three", "seven", "twelve"})) << names.join(',').toStdString();
  EXPECT_EQ(Page::orderedAccounts(items).size(), 5u);
}

struct ClassifierCase {
  const char* message;
  bool tree;   // the permission check's reading
  bool login;  // the login precheck's reading
};

TEST(ResourceTreeClassifiers, BothReadingsInBothLanguages) {
  const ClassifierCase english[] = {
      {"", false, false},
      {"   ", false, false},
      {"Request timed out while checking permission", false, false},
      {"No Permission for this key", true, true},
      {"Spot trading permission is not enabled", true, true},
      // "Not Enabled" with its own case only counts at login; the check lowers it.
      {"Spot trading is not enabled", true, false},
      {"Spot trading is Not Enabled", true, true},
      {"access denied", true, true},
      {"Network error: Permission", false, false},
      {"socket closed", false, false},
      {"Invalid API-key, IP, or permissions for action.", true, true},
      {"read only key", false, false},
      {"权限不足", false, true},
      {"网络异常，权限", false, false},
  };
  const ClassifierCase chinese[] = {
      {"权限不足", true, true},
      {"未开启现货交易", true, true},
      {"网络超时", false, false},
      {"连接失败，无权限", false, false},
      {"Spot trading is not enabled", false, false},
      {"no permission", true, true},
      {"timed out", false, false},
  };
  for (const auto& [locale, cases] : {std::pair{kLocaleEnUs, std::vector(std::begin(english), std::end(english))},
                                      std::pair{kLocaleZhCn, std::vector(std::begin(chinese), std::end(chinese))}}) {
    const ScopedLocale shown(locale);
    for (const ClassifierCase& c : cases) {
      const QString message = QString::fromUtf8(c.message);
      SCOPED_TRACE(locale.id().toStdString() + " / " + message.toStdString());
      EXPECT_EQ(Controller::isPermissionIssueMessage(message), c.tree);
      EXPECT_EQ(Page::isLoginPermissionIssueMessage(message), c.login);
    }
  }
}

QByteArray rights(const char* variant) {
  return json::write(fixture(QStringLiteral("binance"), QStringLiteral("rest_api_restrictions"),
                             QString::fromLatin1(variant)));
}

const QString kRestrictions = QStringLiteral("/sapi/v1/account/apiRestrictions");

// Local time with its offset and milliseconds, which the account service reads back.
void expectCheckTime(const QString& text, qint64 nowMs) {
  static const QRegularExpression form(
      QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(Z|[+-]\\d\\d:\\d\\d)$"));
  EXPECT_TRUE(form.match(text).hasMatch()) << text.toStdString();
  EXPECT_EQ(QDateTime::fromString(text, Qt::ISODateWithMs).toMSecsSinceEpoch(), nowMs) << text.toStdString();
}

struct ImitationCase {
  const char* what;
  const char* rights;                // the key's restrictions, nullptr: none set
  std::optional<HttpAnswer> answer;  // in place of them
  qint64 status;
  const char* message;  // as stored (a translation key when it has no space)
  AppAlertType alert;
  const char* alertText;  // translation key, or the exact text
};

TEST_F(ResourceTreeTest, PermissionOutcomesOnTheExchange) {
  const QString timeout = QStringLiteral("Binance error: -1007 Timeout waiting for response from backend server.");
  const ImitationCase cases[] = {
      {"every right", "trading", std::nullopt, 1, "", AppAlertType::success, "permission_ok"},
      {"withdrawals on", "withdrawals", std::nullopt, 0, "disable_withdrawal_permission_required",
       AppAlertType::warning, "disable_withdrawal_permission_required"},
      {"key refused", nullptr,
       BinanceImitation::error(401, -2015, QStringLiteral("Invalid API-key, IP, or permissions for action.")), 0,
       "Binance error: -2015 Invalid API-key, IP, or permissions for action.", AppAlertType::warning,
       "Binance error: -2015 Invalid API-key, IP, or permissions for action."},
      {"exchange busy: the status stays", nullptr,
       BinanceImitation::error(503, -1007, QStringLiteral("Timeout waiting for response from backend server.")), 7,
       "Binance error: -1007 Timeout waiting for response from backend server.", AppAlertType::warning, nullptr},
  };
  store(QStringLiteral("main"));
  showPage();
  for (const ImitationCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a known verdict: status 7, an old message.
    awaitSync(database->updateApiAccountVerifyInfo(QStringLiteral("old"), QStringLiteral("old message"),
                                                   QStringLiteral("main"), QStringLiteral("Binance"), qint64(7)));
    awaitSync(accounts->initAccountCache(false));
    alerts->alerts.clear();
    if (c.rights) binance.setApiRestrictions(kKey, rights(c.rights));
    if (c.answer) binance.failNext(kRestrictions, *c.answer, 20);
    const qint64 now = clock().nowMs();
    auto pending = launch(controller().checkAccountPermission(AccountKeyUtils::resolve(*cached("main")),
                                                              QStringLiteral("main"), QStringLiteral("Binance")));
    ASSERT_TRUE(settle([&] { return pending->done; }));
    binance.failNext(kRestrictions, HttpAnswer::of(200), 0);
    const QString message = QString::fromLatin1(c.message);
    const QString expected = message.contains(u' ') || message.isEmpty() ? message : tr(message);
    const Stored row = stored(QStringLiteral("main"));
    EXPECT_EQ(row.status, c.status);
    EXPECT_EQ(row.message, expected);
    expectCheckTime(row.checkedAt, now);
    const Value entry = *cached(QStringLiteral("main"));
    EXPECT_EQ(entry.value(ApiAccountService::kStatus), Value(c.status));
    EXPECT_EQ(entry.value(ApiAccountService::kMessage).toString(), expected);
    EXPECT_EQ(entry.value(ApiAccountService::kLastCheckedAt).toString(), row.checkedAt);
    ASSERT_EQ(alerts->alerts.size(), 1u);
    EXPECT_EQ(alerts->alerts[0].type, c.alert) << alerts->alerts[0].message.toStdString();
    const QString alertText = c.alertText ? QString::fromLatin1(c.alertText)
                                          : tr(QStringLiteral("permission_check_failed_keep_status"),
                                               {{QStringLiteral("message"), timeout}});
    EXPECT_EQ(tr(alerts->alerts[0].message), alertText.contains(u' ') ? alertText : tr(alertText));
    EXPECT_TRUE(controller().checkingAccountKeys().current().isEmpty());
  }
}

struct ScriptedCase {
  const char* what;
  std::function<QCoro::Task<PermissionCheckResult>()> answer;
  const char* name;  // the account asked about
  qint64 status;     // stored afterwards
  const char* message;
  bool timeStored;
  AppAlertType alert;
  QString alertText;
};

QCoro::Task<PermissionCheckResult> answering(PermissionCheckResult r) { co_return r; }
QCoro::Task<PermissionCheckResult> failing() {
  throw Error(QStringLiteral("socket closed"));
  co_return {};
}

TEST_F(ResourceTreeTest, OutcomesTheExchangeRarelyGives) {
  PermissionCheckResult allSet{true, true, true, true, true, true, true, QStringLiteral("stale"), {}, {}};
  PermissionCheckResult silent{true, true, false, true, true, true, true, {}, {}, {}};
  const ScriptedCase cases[] = {
      {"every flag set outweighs a message", [=] { return answering(allSet); }, "main", 1, "", true,
       AppAlertType::success, QStringLiteral("Permission OK")},
      {"incomplete without a message: a warning, the verdict kept", [=] { return answering(silent); }, "main", 7,
       "old message", true, AppAlertType::warning, tr(QStringLiteral("permission_check_incomplete"))},
      {"the exchange call fails", [] { return failing(); }, "main", 7, "old message", false, AppAlertType::error,
       QStringLiteral("Permission check failed: socket closed")},
      {"no such account", [=] { return answering(allSet); }, "gone", 7, "old message", false, AppAlertType::error,
       QStringLiteral("Account information not found")},
  };
  store(QStringLiteral("main"));
  showPage();
  int asked = 0;
  const std::function<QCoro::Task<PermissionCheckResult>()>* script = nullptr;
  controller().setPermissionVerifier([&](SecretText key, SecretText, SecretText secret, QString platform) {
    ++asked;
    EXPECT_EQ(key.reveal(), QString::fromLatin1(kKey));
    EXPECT_EQ(secret.reveal(), QString::fromLatin1(kSecret));
    EXPECT_EQ(platform, QStringLiteral("Binance"));
    return (*script)();
  });
  for (const ScriptedCase& c : cases) {
    SCOPED_TRACE(c.what);
    awaitSync(database->updateApiAccountVerifyInfo(QStringLiteral("old"), QStringLiteral("old message"),
                                                   QStringLiteral("main"), QStringLiteral("Binance"), qint64(7)));
    awaitSync(accounts->initAccountCache(false));
    alerts->alerts.clear();
    script = &c.answer;
    asked = 0;
    auto pending = launch(controller().checkAccountPermission(QStringLiteral("k"), QString::fromLatin1(c.name),
                                                              QStringLiteral("Binance")));
    ASSERT_TRUE(settle([&] { return pending->done; }));
    EXPECT_EQ(asked, QLatin1String(c.name) == QLatin1String("main") ? 1 : 0);
    const Stored row = stored(QStringLiteral("main"));
    EXPECT_EQ(row.status, c.status);
    EXPECT_EQ(row.message, QString::fromLatin1(c.message));
    EXPECT_EQ(row.checkedAt != QStringLiteral("old"), c.timeStored);
    EXPECT_EQ(cached("main")->value(ApiAccountService::kStatus), Value(c.status));
    ASSERT_EQ(alerts->alerts.size(), 1u);
    EXPECT_EQ(alerts->alerts[0].type, c.alert) << alerts->alerts[0].message.toStdString();
    EXPECT_EQ(tr(alerts->alerts[0].message), c.alertText) << alerts->alerts[0].message.toStdString();
    EXPECT_TRUE(controller().checkingAccountKeys().current().isEmpty());
  }
}

QCoro::Task<PermissionCheckResult> after(qint64 ms) {
  co_await scheduler().delay(ms);
  co_return PermissionCheckResult{true, true, true, true, true, true, true, {}, {}, {}};
}

TEST_F(ResourceTreeTest, TheSpinnerStaysUntilTheLastCheckOfTheAccountEnds) {
  store(QStringLiteral("main"));
  showPage();
  std::vector<qint64> delays{100, 300};
  size_t next = 0;
  controller().setPermissionVerifier([&](SecretText, SecretText, SecretText, QString) { return after(delays[next++]); });
  const QString key = AccountKeyUtils::resolve(*cached("main"));
  const auto spinning = [&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // rows the tree let go
    return page->tree()->findChild<LoadingSpinner*>(QStringLiteral("account_checking"));
  };
  EXPECT_EQ(spinning(), nullptr);
  auto first = launch(controller().checkAccountPermission(key, QStringLiteral("main"), QStringLiteral("Binance")));
  auto second = launch(controller().checkAccountPermission(key, QStringLiteral("main"), QStringLiteral("Binance")));
  ASSERT_TRUE(pumpUntil([&] { return next == 2; }));
  EXPECT_TRUE(controller().isChecking(key));
  EXPECT_NE(spinning(), nullptr);
  time->advance(100);
  ASSERT_TRUE(pumpUntil([&] { return first->done; }));
  EXPECT_TRUE(controller().isChecking(key));
  EXPECT_NE(spinning(), nullptr);
  time->advance(200);
  ASSERT_TRUE(pumpUntil([&] { return second->done; }));
  EXPECT_FALSE(controller().isChecking(key));
  EXPECT_EQ(spinning(), nullptr);
}

TEST_F(ResourceTreeTest, RootsPlaceholderAndBadges) {
  showPage();
  // The blueprint root's folders, empty without a workspace, show their placeholders.
  const QStringList folders{QStringLiteral("resource_blueprints_local"), QStringLiteral("resource_blueprints_local_empty"),
                            QStringLiteral("resource_blueprints_market"),
                            QStringLiteral("resource_blueprints_market_empty")};
  EXPECT_EQ(page->tree()->shownIds(),
            (QStringList{Page::kAccountsRootId, Page::kAccountsEmptyId, Page::kBlueprintsRootId} + folders));
  store(QStringLiteral("spot"));
  store(QStringLiteral("main"));  // current
  testing::pumpEvents(3);
  EXPECT_EQ(page->tree()->shownIds(), (QStringList{Page::kAccountsRootId, nodeOf("spot"), nodeOf("main"),
                                                   Page::kBlueprintsRootId} +
                                       folders));
  const auto badge = [&](const char* name) { return page->tree()->findChild<QWidget*>(QString::fromLatin1(name)); };
  // Current and verified: the pill only.
  awaitSync(accounts->recordAccountVerdict(QStringLiteral("t"), QString(), QStringLiteral("main"),
                                           QStringLiteral("Binance"), qint64(1)));
  testing::pumpEvents(3);
  EXPECT_NE(badge("logged_in_pill"), nullptr);
  EXPECT_EQ(badge("account_warning"), nullptr);
  // Status 1 with a message is not verified: the warning shows it.
  awaitSync(accounts->recordAccountVerdict(QStringLiteral("t"), QStringLiteral("Futures <b>off</b>"),
                                           QStringLiteral("main"), QStringLiteral("Binance"), std::nullopt));
  testing::pumpEvents(3);
  ASSERT_NE(badge("account_warning"), nullptr);
  EXPECT_EQ(AppTooltip::of(badge("account_warning"))->shownMessage(), QStringLiteral("Futures <b>off</b>"));
  EXPECT_EQ(page->tree()->findChildren<QWidget*>(QStringLiteral("logged_in_pill")).size(), 1);
}

TEST_F(ResourceTreeTest, TheRowsShowThePagesGroundWithNoStyleSheetOverThem) {
  showPage();
  store(QStringLiteral("spot"));
  store(QStringLiteral("main"));
  testing::pumpEvents(3);
  EXPECT_THAT(styleSheetReached(*page->tree()), ::testing::IsEmpty());
  // The scroll view and the tree's holder fill nothing: below the last row
  // the page's own ground shows, as it does in its header.
  const QImage image = page->grab().toImage();
  const QPoint belowRows =
      page->tree()->mapTo(page, QPoint(page->tree()->width() / 2, 0)) + QPoint(0, page->tree()->height() + 4);
  ASSERT_LT(belowRows.y(), page->height());
  EXPECT_EQ(image.pixel(belowRows), image.pixel(2, 2));
}

TEST_F(ResourceTreeTest, DoubleClickLogsInAfterTheCheckAndNotTwice) {
  binance.setApiRestrictions(kKey, rights("trading"));
  store(QStringLiteral("spot"));
  store(QStringLiteral("main"));
  showPage();
  doubleClick(nodeOf("main"));
  ASSERT_TRUE(settle([&] { return !alerts->alerts.empty(); }));
  EXPECT_EQ(alerts->alerts[0].message, QStringLiteral("account_already_logged_in"));
  EXPECT_EQ(alerts->alerts[0].type, AppAlertType::warning);
  EXPECT_EQ(binance.signedCalls().size(), 0);

  alerts->alerts.clear();
  doubleClick(nodeOf("spot"));
  ASSERT_TRUE(settle([&] {
    return !accounts->accountSwitching().current() && accounts->currentLoggedInAccount() &&
           accounts->currentLoggedInAccount()->value(ApiAccountService::kName).toString() == QStringLiteral("spot") &&
           audio->loginCues > 0;
  }));
  EXPECT_TRUE(alerts->alerts.empty()) << alerts->alerts[0].message.toStdString();
  EXPECT_EQ(stored(QStringLiteral("spot")).status, 1);
  EXPECT_EQ(audio->loginCues, 1);
  EXPECT_GE(binance.signedCalls().size(), 1);
}

TEST_F(ResourceTreeTest, TheLoginCheckRefusesAndRecords) {
  store(QStringLiteral("okx"), QStringLiteral("OKX"), "okx-key", "okx-secret");
  store(QStringLiteral("main"));
  showPage();
  int asked = 0;
  PermissionCheckResult answer;
  controller().setPermissionVerifier([&](SecretText, SecretText, SecretText, QString) {
    ++asked;
    return answering(answer);
  });
  struct Case {
    const char* what;
    const char* name;
    PermissionCheckResult result;
    std::optional<QString> refusal;
    qint64 status;
    int asks;
  };
  PermissionCheckResult timedOut;
  timedOut.spotMessage = QStringLiteral("  ");
  timedOut.futuresMessage = QStringLiteral(" request timed out ");
  PermissionCheckResult spotOff;
  spotOff.spotMessage = tr(QStringLiteral("spot_trading_permission_not_enabled"));
  const Case cases[] = {
      {"OKX without a passphrase", "okx", {}, tr(QStringLiteral("current_account_missing_api_credentials")), 0, 0},
      {"a network failure keeps the status", "main", timedOut, QStringLiteral("request timed out"), 7, 1},
      {"a missing permission", "main", spotOff, tr(QStringLiteral("spot_trading_permission_not_enabled")), 0, 1},
      {"no message at all", "main", {}, tr(QStringLiteral("account_connection_failed_check_permission_or_network")),
       7, 1},
      {"every flag", "main", PermissionCheckResult{true, true, true, true, true, true, true, {}, {}, {}},
       std::nullopt, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString name = QString::fromLatin1(c.name);
    const QString platform = name == QStringLiteral("okx") ? QStringLiteral("OKX") : QStringLiteral("Binance");
    awaitSync(database->updateApiAccountVerifyInfo(QStringLiteral("old"), QStringLiteral("old message"), name,
                                                   platform, qint64(7)));
    awaitSync(accounts->initAccountCache(false));
    answer = c.result;
    asked = 0;
    const std::optional<QString> refusal = awaitSync(page->validateAccountBeforeLogin(*cached(name)));
    EXPECT_EQ(refusal, c.refusal);
    EXPECT_EQ(asked, c.asks);
    const Stored row = stored(name);
    EXPECT_EQ(row.status, c.status);
    EXPECT_EQ(row.message, c.refusal.value_or(QString()));
    EXPECT_EQ(cached(name)->value(ApiAccountService::kMessage).toString(), row.message);
  }
  const std::optional<QString> unknown =
      awaitSync(page->validateAccountBeforeLogin(account(99, "Binance", "nobody")));
  EXPECT_EQ(unknown, tr(QStringLiteral("account_info_not_found")));
}

TEST_F(ResourceTreeTest, RenameThroughTheMenuAndItsDialog) {
  store(QStringLiteral("main"));
  showPage();
  ASSERT_TRUE(choose(nodeOf("main"), QStringLiteral("edit_account")));
  time->advance(DialogRoute::kTransitionMs);
  auto* dialog = window->findChild<AccountRemarkDialog*>();
  ASSERT_NE(dialog, nullptr);
  auto* edit = dialog->field()->findChild<QLineEdit*>();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->text(), QStringLiteral("main"));
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, QStringLiteral("  desk two "));
  QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
  time->advance(DialogRoute::kTransitionMs);
  ASSERT_TRUE(settle([&] { return cached(QStringLiteral("desk two")).has_value(); }));
  EXPECT_FALSE(cached(QStringLiteral("main")).has_value());
  EXPECT_TRUE(page->tree()->shownIds().contains(nodeOf("desk two")));
  EXPECT_EQ(window->findChild<AccountRemarkDialog*>(), nullptr);
}

TEST_F(ResourceTreeTest, DeleteOnlyAfterConfirming) {
  store(QStringLiteral("spot"));
  store(QStringLiteral("main"));
  showPage();
  alerts->answer = false;
  ASSERT_TRUE(choose(nodeOf("spot"), QStringLiteral("delete_account")));
  ASSERT_TRUE(settle([&] { return !alerts->alerts.empty(); }));
  EXPECT_EQ(alerts->alerts[0].type, AppAlertType::caution);
  EXPECT_EQ(alerts->alerts[0].message, QStringLiteral("confirm_delete_account"));
  testing::pumpEvents(5);
  EXPECT_TRUE(cached(QStringLiteral("spot")).has_value());

  alerts->answer = true;
  const QString spot = nodeOf("spot");
  ASSERT_TRUE(choose(spot, QStringLiteral("delete_account")));
  ASSERT_TRUE(settle([&] { return !cached(QStringLiteral("spot")).has_value(); }));
  EXPECT_EQ(stored(QStringLiteral("spot")).status, -1);  // the row is gone
  EXPECT_FALSE(page->tree()->shownIds().contains(spot));
  EXPECT_TRUE(page->tree()->shownIds().contains(nodeOf("main")));
}

}  // namespace
}  // namespace kw::test
