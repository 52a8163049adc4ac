/*
 * Runs the controller behind the home data list against settings, account, log and bridge services
 * held in a registry that is emptied around each test. Refreshes go through an injected coroutine
 * that records the account it is given and then waits at a gate, so the test decides when a run
 * ends or whether it fails. Clock and scheduler are manual, so the refresh timer and work put off
 * to the end of a frame move only when told to. The other tests set accounts, keyword, mode, tab
 * or log entries and compare the rows, keys, counts and labels that result. Services are
 * registered before the controller is built and removed after it is destroyed.
 */
#include "pages/main/home/data_list/controller/home_data_list_controller.h"

#include "common/i18n/translation.h"
#include "common/utils/account_key_utils.h"
#include "common/values/app_constants.h"
#include "foundation/completion.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "services/accounts/api_account_service.h"
#include "services/order/order_service.h"
#include "services/settings/config_service.h"
#include "services/system/log_service.h"
#include "trading/presentation/home_presentation_bridge_service.h"

#include <QScrollBar>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace kw::test {
namespace {

// The market mode decides which tabs there are, which of them are history tabs and whether the
// timer refreshes.
const QString kFutures = QStringLiteral("Futures");
const QString kSpot = QStringLiteral("Spot");

// The API key is stored with a space on each side, so the credentials test can tell that it is
// trimmed: id 7 is stored as " key-7 " and must arrive as "key-7". Only an account built with
// current set is marked as the default one.
Value account(qint64 id, const char* platform, const char* name, bool current = false) {
  Value a = Value::object({{ApiAccountService::kId, Value(id)},
                           {ApiAccountService::kPlatform, Value(platform)},
                           {ApiAccountService::kName, Value(name)},
                           {ApiAccountService::kStatus, Value(1)},
                           {ApiAccountService::kIsDefault, Value(current ? 1 : 0)},
                           {ApiAccountService::kApiKey, Value::secret(QStringLiteral(" key-%1 ").arg(id))},
                           {ApiAccountService::kApiSecret, Value::secret(QStringLiteral("secret-%1").arg(id))},
                           {ApiAccountService::kApiPassphrase, Value::secret(QString())}});
  return a;
}

Value row(std::initializer_list<std::pair<QString, Value>> entries) { return Value::object(entries); }

// The settings, account, log and bridge services, manual time, and a refresh
// the test holds open or fails.
class DataListControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& r = ServiceRegistry::instance();
    // Drops whatever an earlier test left in the registry before this one fills it.
    r.reset();
    // One object is given for both roles, so the time that is read and the timers that fire
    // advance together.
    setTime(&time, &time);
    // Counts the errors that escape to the global handler; a failure the controller catches leaves
    // the count at 0.
    setZoneErrorHandler([this](std::exception_ptr, const QString&) { ++zoneErrors; });
    config = &r.put(std::make_unique<ConfigService>());
    config->marketMode().set(kFutures);
    r.put(std::make_unique<ApiAccountService>());
    log = &r.put(std::make_unique<LogService>());
    bridge = &r.put(std::make_unique<HomePresentationBridgeService>());
    // Both accounts are called Main, so a name identifies an account only together with its
    // platform. Id 7 is the current one.
    AppConstants::apiAccount().assign({account(7, "Binance", "Main", true), account(9, "OKX", "Main")});
    controller = std::make_unique<HomeDataListController>();
    controller->setFuturesRefresher([this](OrderAccount a) -> QCoro::Task<void> {
      // Recorded before the wait, so the size of the list counts the runs started, including those
      // still held or about to fail.
      accounts.push_back(a);
      // Each run keeps the gate that was current when it started; replacing nextGate later holds
      // only later runs.
      const Completion gate = nextGate;
      if (failNext) {
        // Reset before the throw, so just one run fails and the next one goes through.
        failNext = false;
        throw std::runtime_error("exchange unreachable");
      }
      co_await gate.wait();
    });
    // Opens the default gate, so refreshes finish at once unless a test holds them.
    nextGate.complete();
  }
  void TearDown() override {
    // The controller goes first, while the services and the clock it works with still exist.
    controller.reset();
    // Lets work that is still scheduled run before the accounts, the services and the manual clock
    // are taken away.
    time.advance(1'000);
    // The account list lives outside the registry, so the reset below would not empty it for the
    // next test.
    AppConstants::apiAccount().assign({});
    ServiceRegistry::instance().reset();
    // The handler captures this fixture and must not outlive it.
    setZoneErrorHandler({});
    setTime(nullptr, nullptr);
  }
  // Later refreshes wait until the test opens the returned gate.
  Completion holdRefreshes() {
    // A fresh completion is needed because the earlier one may already be open. The returned copy
    // and nextGate stand for the same gate, so completing either opens it.
    nextGate = Completion();
    return nextGate;
  }

  ManualScheduler time;
  // This pointer and the two after it are borrowed. The registry owns the services, and its reset
  // in TearDown ends their life.
  ConfigService* config = nullptr;
  LogService* log = nullptr;
  HomePresentationBridgeService* bridge = nullptr;
  std::unique_ptr<HomeDataListController> controller;
  std::vector<OrderAccount> accounts;
  Completion nextGate;
  bool failNext = false;
  int zoneErrors = 0;
};

TEST_F(DataListControllerTest, RequestsDuringARunCauseExactlyOneMoreRun) {
  struct Case {
    const char* name;
    int requestsWhileRunning;
    int runs;
  };
  // Three requests during a run give two runs, not four: they are remembered as one wish for a
  // rerun and not queued one by one.
  for (const Case& c : {Case{"none", 0, 1}, Case{"one", 1, 2}, Case{"three", 3, 2}}) {
    SCOPED_TRACE(c.name);
    // The controller and this list are shared by the cases, so the count has to start again from
    // zero.
    accounts.clear();
    Completion first = holdRefreshes();
    // The run goes up to its gate within this call, so the count can be checked without moving
    // time.
    controller->scheduleRefreshFuturesForCurrentAccount(false);
    ASSERT_EQ(accounts.size(), 1u);
    for (int i = 0; i < c.requestsWhileRunning; ++i) controller->scheduleRefreshFuturesForCurrentAccount(false);
    EXPECT_EQ(accounts.size(), 1u) << "a request never starts a second run beside the running one";
    // This is the gate the run is waiting at, so the run ends here, and a rerun that follows finds
    // the gate already open.
    nextGate.complete();
    first.complete();
    EXPECT_EQ(static_cast<int>(accounts.size()), c.runs);
    EXPECT_FALSE(controller->isFuturesRefreshRunning());
  }
  // After the loop ended a request starts a new one.
  accounts.clear();
  controller->scheduleRefreshFuturesForCurrentAccount(false);
  EXPECT_EQ(accounts.size(), 1u);
}

TEST_F(DataListControllerTest, TheLoadingFlagFollowsTheRequestThatStartedTheLoop) {
  Completion gate = holdRefreshes();
  controller->scheduleRefreshFuturesForCurrentAccount(true);
  EXPECT_TRUE(controller->isLoading().current());
  controller->scheduleRefreshFuturesForCurrentAccount(false);
  // Gives the queued rerun a gate of its own. Otherwise it would find the first one open and
  // finish before the flag could be looked at.
  nextGate = Completion();
  // Ends the first run only; the rerun starts at once and stops at the new gate.
  gate.complete();
  EXPECT_TRUE(controller->isLoading().current()) << "the queued rerun runs under the first request's flag";
  nextGate.complete();
  EXPECT_FALSE(controller->isLoading().current());
}

TEST_F(DataListControllerTest, AFailingRefreshIsCaughtKeepsNothingRunningAndLogsOneLineWithoutSecrets) {
  // Has to exist before the failure, since it gathers the lines written while it is in place.
  CapturedDiagnostics lines;
  failNext = true;
  // The failure comes before the first wait, so the run is over when this call returns and the
  // flags can be read straight away.
  controller->scheduleRefreshFuturesForCurrentAccount(true);
  EXPECT_FALSE(controller->isLoading().current());
  EXPECT_FALSE(controller->isFuturesRefreshRunning());
  EXPECT_EQ(zoneErrors, 0);
  EXPECT_EQ(lines.count(QStringLiteral("exchange unreachable")), 1);
  EXPECT_FALSE(lines.joined().contains(QStringLiteral("key-7")));
  EXPECT_FALSE(lines.joined().contains(QStringLiteral("secret-7")));
  controller->scheduleRefreshFuturesForCurrentAccount(false);
  // The failed run was recorded too, so two entries mean the failure plus one new run.
  EXPECT_EQ(accounts.size(), 2u) << "the next request starts a new run";
}

TEST_F(DataListControllerTest, TheRefreshUsesTheLoggedInAccountsCredentialsAsSecrets) {
  controller->scheduleRefreshFuturesForCurrentAccount(false);
  ASSERT_EQ(accounts.size(), 1u);
  EXPECT_EQ(accounts[0].platform, QStringLiteral("Binance"));
  EXPECT_EQ(accounts[0].apiKey.reveal(), QStringLiteral("key-7"));
  EXPECT_EQ(accounts[0].apiSecret.reveal(), QStringLiteral("secret-7"));
  EXPECT_EQ(accounts[0].accountKey, QStringLiteral("id:7")) << "the key form the order service files rows under";

  // Without a current account, or one without an API key, nothing is asked.
  accounts.clear();
  Value keyless = account(7, "Binance", "Main", true);
  // A key made only of spaces is empty after trimming and counts as no key.
  keyless.insert(ApiAccountService::kApiKey, Value::secret(QStringLiteral("  ")));
  AppConstants::apiAccount().assign({keyless});
  controller->scheduleRefreshFuturesForCurrentAccount(false);
  AppConstants::apiAccount().assign({});
  controller->scheduleRefreshFuturesForCurrentAccount(false);
  // One check covers both requests, the one with the blank key and the one with no account at all.
  EXPECT_TRUE(accounts.empty());
}

TEST_F(DataListControllerTest, TheTimerRefreshesOnlyInFuturesModeAndASwitchToFuturesRefreshesAtOnce) {
  // The mode changes before onReady, so that call already finds Spot.
  config->marketMode().set(kSpot);
  controller->onReady();
  EXPECT_TRUE(accounts.empty()) << "no refresh on ready in Spot mode";
  time.advance(HomeDataListController::kFuturesRefreshIntervalMs * 3);
  EXPECT_TRUE(accounts.empty()) << "the timer does nothing in Spot mode";
  config->marketMode().set(kFutures);
  // No time has moved since the switch, so this run comes from the mode change and not from the
  // timer.
  EXPECT_EQ(accounts.size(), 1u);
  time.advance(HomeDataListController::kFuturesRefreshIntervalMs);
  EXPECT_EQ(accounts.size(), 2u);
  controller->onClose();
  // Two whole intervals pass after the close; a timer still alive would have raised the count.
  time.advance(HomeDataListController::kFuturesRefreshIntervalMs * 2);
  EXPECT_EQ(accounts.size(), 2u) << "the timer ends with the controller";
}

TEST_F(DataListControllerTest, ApplyFiltersKeepsTheLoggedInAccountsMatchingRows) {
  const QString key7 = AccountKeyUtils::resolve(AppConstants::apiAccount().at(0));
  // The first two rows carry the two key forms of account 7. The fourth has no key and is matched
  // through platform and name, the platform in any case. The third belongs to account 9 and is
  // always out.
  const ValueList rows = {
      row({{"accountKey", Value(key7)}, {"symbol", Value("BTCUSDT")}, {"account", Value("Main")}}),
      row({{"accountKey", Value("id:7")}, {"symbol", Value("ETHUSDT")}, {"account", Value("Main")}}),
      row({{"accountKey", Value("Binance:id:9")}, {"symbol", Value("BTCUSDT")}}),
      row({{"platform", Value("binance")}, {"account", Value("Main")}, {"symbol", Value("XRPUSDT")}}),
      row({{"accountKey", Value(key7)}, {"symbol", Value("DOGEUSDT")}, {"accountName", Value("ShortBtc")}}),
  };
  // Sets the controller's keyword as a side effect, and the keyword stays set after the call.
  const auto symbolsFor = [&](const char* keyword) {
    controller->keyword().set(QString::fromLatin1(keyword));
    QStringList out;
    for (const Value& r : controller->applyFilters(rows)) out << r.value(QStringLiteral("symbol")).toString();
    return out;
  };
  EXPECT_EQ(symbolsFor(""), (QStringList{"BTCUSDT", "ETHUSDT", "XRPUSDT", "DOGEUSDT"}))
      << "keys of either form refer to the same account";
  // The keyword is trimmed and compared without case. DOGEUSDT stays because its account name,
  // ShortBtc, contains it.
  EXPECT_EQ(symbolsFor("  bTc "), (QStringList{"BTCUSDT", "DOGEUSDT"}));
  // Runs of one key, and a key again after another: each row gets its own account's verdict.
  controller->keyword().set(QString());
  // The verdict must not carry over from one key to the next: G has the key of A and B and is out,
  // although F before it was kept. Row E names no account at all and is dropped too.
  const ValueList runs = {
      row({{"accountKey", Value("Binance:id:9")}, {"symbol", Value("A")}}),
      row({{"accountKey", Value("Binance:id:9")}, {"symbol", Value("B")}}),
      row({{"accountKey", Value(key7)}, {"symbol", Value("C")}}),
      row({{"accountKey", Value(key7)}, {"symbol", Value("D")}}),
      row({{"symbol", Value("E")}}),
      row({{"accountKey", Value("id:7")}, {"symbol", Value("F")}}),
      row({{"accountKey", Value("Binance:id:9")}, {"symbol", Value("G")}}),
      row({{"accountKey", Value(key7)}, {"symbol", Value("H")}}),
  };
  QStringList kept;
  for (const Value& r : controller->applyFilters(runs)) kept << r.value(QStringLiteral("symbol")).toString();
  EXPECT_EQ(kept, (QStringList{"C", "D", "F", "H"}));
  AppConstants::apiAccount().assign({});
  EXPECT_TRUE(symbolsFor("").isEmpty()) << "without a logged-in account";
}

TEST_F(DataListControllerTest, HistoryRowsAreCopiesOfTheLoggedInAccountsRows) {
  // Registered only after the controller was built, so the controller has to look the service up
  // when it is asked for rows.
  auto* orders = &ServiceRegistry::instance().put(std::make_unique<OrderService>());
  const auto history = [](const char* key, const char* symbol) {
    return row({{"accountKey", Value(key)}, {"symbol", Value(symbol)}});
  };
  orders->futuresHistoryPositions.assign({history("id:7", "BTCUSDT"), history("id:9", "ETHUSDT")});
  // Both key forms of account 7 appear here, and the result below keeps them in the order in which
  // the service holds them.
  orders->futuresHistoryOrders.assign(
      {history("id:9", "XRPUSDT"), history("Binance:id:7", "SOLUSDT"), history("id:7", "BNBUSDT")});
  ValueList positions = controller->buildCurrentFuturesPositionHistoryRows();
  ASSERT_EQ(positions.size(), 1u);
  positions[0].insert(QStringLiteral("symbol"), Value("CHANGED"));
  EXPECT_EQ(orders->futuresHistoryPositions.at(0).value(QStringLiteral("symbol")).toString(), QStringLiteral("BTCUSDT"))
      << "the caller may change its copy";
  QStringList symbols;
  for (const Value& r : controller->buildCurrentFuturesOrderHistoryRows()) symbols << r.value("symbol").toString();
  EXPECT_EQ(symbols, (QStringList{"SOLUSDT", "BNBUSDT"}));
  AppConstants::apiAccount().assign({});
  EXPECT_TRUE(controller->buildCurrentFuturesOrderHistoryRows().empty());
}

TEST_F(DataListControllerTest, RowAccountKeysResolveThroughTheApiAccounts) {
  // Having no name, this account can only be referred to by its key, which rows then carry in
  // their account field.
  Value nameless = account(11, "OKX", "");
  AppConstants::apiAccount().assign({account(7, "Binance", "Main", true), account(9, "OKX", "Main"), nameless});
  const QString okxMain = AccountKeyUtils::resolve(AppConstants::apiAccount().at(1));
  const QString okxNameless = AccountKeyUtils::resolve(nameless);
  struct Case {
    const char* name;
    Value row;
    QString expected;
  };
  // A row's own key is taken first, trimmed, whatever else the row says. Without one, platform and
  // account have to lead to a known account together: okx and Main give id 9, although id 7 is
  // called Main as well. Whatever cannot be resolved, wrong value types included, gives an empty
  // key and not an error.
  const std::vector<Case> cases = {
      {"own key wins", row({{"accountKey", Value(" k1 ")}, {"platform", Value("okx")}}), QStringLiteral("k1")},
      {"platform and name", row({{"platform", Value("okx")}, {"account", Value("Main")}}), okxMain},
      {"nameless account by key", row({{"platform", Value("OKX")}, {"account", Value(okxNameless)}}), okxNameless},
      {"nameless account by the other key form", row({{"platform", Value("OKX")}, {"account", Value("id:11")}}),
       okxNameless},
      {"no platform", row({{"account", Value("Main")}}), QString()},
      {"unknown name", row({{"platform", Value("okx")}, {"account", Value("Other")}}), QString()},
      {"malformed values", row({{"platform", Value(ValueList{})}, {"account", Value(3)}}), QString()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HomeDataListController::resolveRowAccountKey(c.row), c.expected) << c.name;
  }
}

TEST_F(DataListControllerTest, SymbolsSplitIntoPrefixAndSuffix) {
  // Symbols are upper-cased and cut before a known quote asset, so btcusdt gives BTC and USDT.
  // USDT alone stays whole, because a cut would leave no prefix. ABCDEFGH ends in no known quote
  // and is cut after four letters, while the short XRP is left in one piece.
  const std::vector<std::tuple<const char*, const char*, const char*>> cases = {
      {"btcusdt", "BTC", "USDT"},   {"ETHBTC", "ETH", "BTC"}, {"USDT", "USDT", ""},
      {"ABCDEFGH", "ABCD", "EFGH"}, {"XRP", "XRP", ""},       {" ", "", ""},
      {"ethusdc", "ETH", "USDC"},   {"BTCUSD", "BTC", "USD"}};
  for (const auto& [symbol, prefix, suffix] : cases) {
    const auto parts = HomeDataListController::resolveSymbolPrefixSuffix(QString::fromLatin1(symbol));
    EXPECT_EQ(parts.prefix, QString::fromLatin1(prefix)) << symbol;
    EXPECT_EQ(parts.suffix, QString::fromLatin1(suffix)) << symbol;
  }
}

TEST_F(DataListControllerTest, LenientNumbersAndFlags) {
  // Exponents and surrounding spaces are accepted in text. A flag is not a number, so true reads 0
  // and not 1, and lists and nulls read 0 as well.
  const std::vector<std::pair<Value, double>> nums = {{Value("1e3"), 1000}, {Value("abc"), 0},      {Value(), 0},
                                                      {Value(" 42 "), 42},  {Value(2.5), 2.5},      {Value(7), 7},
                                                      {Value(true), 0},     {Value(ValueList{}), 0}};
  for (const auto& [v, expected] : nums)
    EXPECT_DOUBLE_EQ(HomeDataListController::asNum(v), expected) << textForm(v).toStdString();
  EXPECT_DOUBLE_EQ(HomeDataListController::parseInputDouble(QStringLiteral("  2.5 ")), 2.5);
  // A comma is not taken as a decimal point; the whole text is rejected and reads 0, not 2 or 25.
  EXPECT_DOUBLE_EQ(HomeDataListController::parseInputDouble(QStringLiteral("2,5")), 0);
  // Texts are trimmed and compared without case, and a number is true when it is not zero, so 2
  // counts as true.
  const std::vector<std::pair<Value, bool>> flags = {{Value("Yes"), true},    {Value(2), true},    {Value("0"), false},
                                                     {Value(" TRUE "), true}, {Value(), false},    {Value(0.0), false},
                                                     {Value(false), false},   {Value("no"), false}};
  for (const auto& [v, expected] : flags)
    EXPECT_EQ(HomeDataListController::asBool(v), expected) << textForm(v).toStdString();
}

TEST_F(DataListControllerTest, SpotTpSlKeysAndThePendingStore) {
  // The untidy side, type and plan type show what the key normalises: side and type are trimmed
  // and upper-cased, the plan type is trimmed but keeps its case.
  const Value base = row({{"accountKey", Value("id:7")},
                          {"symbol", Value("btc/usdt")},
                          {"side", Value(" buy ")},
                          {"type", Value("limit")},
                          {"planType", Value(" Normal ")},
                          {"price", Value("0.1")}});
  const QString key = HomeDataListController::buildSpotOpenOrderTpSlKey(base);
  EXPECT_TRUE(key.startsWith(QStringLiteral("id:7|"))) << key.toStdString();
  // The price is written with eight decimals, 0.1 becoming 0.10000000, so different spellings of
  // one number give one key. A missing size is written as a plain 0.
  EXPECT_TRUE(key.endsWith(QStringLiteral("|BUY|LIMIT|Normal|p:0.10000000|q:0"))) << key.toStdString();
  Value sized = base.shallowCopy();
  // The row now has two price fields. The key still takes 0.1 from price, and 9 from orderPx is
  // ignored.
  sized.insert(QStringLiteral("orderPx"), Value(9));
  // The size is part of the key, so the same order with another size files its pending prices
  // under another key.
  sized.insert(QStringLiteral("size"), Value("1.5"));
  EXPECT_TRUE(
      HomeDataListController::buildSpotOpenOrderTpSlKey(sized).endsWith(QStringLiteral("|p:0.10000000|q:1.50000000")))
      << "the first present price wins";

  controller->setPendingSpotOpenOrderTpSl(base, 110.0, std::nullopt);
  // Puts 5 ms between the two legs, so the check below can see that each keeps its own time.
  time.advance(5);
  // Setting only the stop-loss must leave the take-profit of 110 from the earlier call in place.
  controller->setPendingSpotOpenOrderTpSl(base, std::nullopt, 90.0);
  EXPECT_EQ(controller->pendingSpotOpenOrderTpByKey().current().value(key), 110.0);
  EXPECT_EQ(controller->pendingSpotOpenOrderSlByKey().current().value(key), 90.0);
  EXPECT_EQ(controller->pendingSpotOpenOrderSlSetAt().value(key) - controller->pendingSpotOpenOrderTpSetAt().value(key),
            5);
  // Through the bridge, as a chart window's line removal reaches it.
  controller->onReady();
  bridge->clearPendingSpotOpenOrderTpSl(base, {.takeProfit = true, .stopLoss = false});
  EXPECT_FALSE(controller->pendingSpotOpenOrderTpByKey().current().contains(key));
  EXPECT_TRUE(controller->pendingSpotOpenOrderSlByKey().current().contains(key));
  controller->onClose();
  // Asks for the leg that is still pending, so a controller that was still connected would visibly
  // lose it.
  bridge->clearPendingSpotOpenOrderTpSl(base, {.takeProfit = false, .stopLoss = true});
  EXPECT_TRUE(controller->pendingSpotOpenOrderSlByKey().current().contains(key)) << "unregistered on close";
}

TEST_F(DataListControllerTest, TheBridgeResetPutsThePanelOnItsFirstTabAndKeepsPendingValues) {
  controller->onReady();
  // From here each piece of panel state is moved off its initial value, so that the checks after
  // the reset can tell a reset from a value never touched.
  controller->currentTabIndex().set(3);
  controller->openOrderTypeTabIndex().set(2);
  controller->historyOrderTypeTabIndex().set(1);
  controller->keyword().set(QStringLiteral("btc"));
  controller->isLoading().set(true);
  controller->setPendingSpotOpenOrderTpSl(row({{"symbol", Value("BTCUSDT")}}), 1.0, std::nullopt);
  int rebuilds = 0;
  Lifetime views;
  // The comparison adds 1 for a request that names the data list and 0 for any other id.
  controller->updateRequests().subscribe([&](const QString& id) { rebuilds += id == QStringLiteral("data_list"); },
                                         views);
  // The checks follow without any time passing, so the reset has to take effect within this call.
  // The result is kept until the end of the test.
  auto reset = bridge->resetDataListForMarketMode(kSpot);
  // The test leaves the mode in the settings alone, so Spot here comes from the argument given to
  // the bridge.
  EXPECT_EQ(controller->currentMarketMode().current(), kSpot);
  EXPECT_EQ(controller->currentTabIndex().current(), 0);
  EXPECT_EQ(controller->openOrderTypeTabIndex().current(), 0);
  EXPECT_EQ(controller->historyOrderTypeTabIndex().current(), 0);
  EXPECT_TRUE(controller->keyword().current().isEmpty());
  EXPECT_FALSE(controller->isLoading().current());
  EXPECT_EQ(rebuilds, 1);
  // A pending price belongs to an order and not to the panel's view, so the reset must not drop
  // it.
  EXPECT_EQ(controller->pendingSpotOpenOrderTpByKey().current().size(), 1);
}

TEST_F(DataListControllerTest, TabSwitchesClearTheKeywordAndHistoryTabsRefreshWithTheLoadingFlag) {
  struct Case {
    const char* name;
    const QString mode;
    int from;
    int to;
    bool keywordKept;
    bool refreshes;
  };
  // In Futures mode tabs 2 and 3 are history tabs, in Spot mode tab 2 is not. The keyword is
  // cleared only when the index really changes, while choosing a history tab refreshes even if it
  // was already active, as 3 to 3 shows.
  const std::vector<Case> cases = {
      {"another tab", kFutures, 0, 1, false, false},
      {"to a history tab", kFutures, 0, 2, false, true},
      {"the history tab again", kFutures, 3, 3, true, true},
      {"the same plain tab", kFutures, 1, 1, true, false},
      {"spot tab 2 is no history tab", kSpot, 0, 2, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    config->marketMode().set(c.mode);
    controller->currentTabIndex().set(c.from);
    controller->keyword().set(QStringLiteral("eth"));
    // Cleared after the mode and the tab are set, so that only runs started by the switch itself
    // are counted.
    accounts.clear();
    // The run is held open because the loading flag could not be observed if the refresh finished
    // within the call.
    Completion gate = holdRefreshes();
    controller->switchMainTab(c.to);
    EXPECT_EQ(controller->currentTabIndex().current(), c.to);
    EXPECT_EQ(controller->keyword().current().isEmpty(), !c.keywordKept);
    EXPECT_EQ(accounts.size(), c.refreshes ? 1u : 0u);
    EXPECT_EQ(controller->isLoading().current(), c.refreshes);
    gate.complete();
    EXPECT_FALSE(controller->isLoading().current());
  }
}

TEST_F(DataListControllerTest, TheLogTabIsTheLastInBothModes) {
  // The unknown mode is included to show that the log tab keeps index 4 there as well.
  for (const QString& mode : {kFutures, kSpot, QStringLiteral("Other")}) {
    config->marketMode().set(mode);
    controller->currentTabIndex().set(4);
    EXPECT_TRUE(controller->isRuntimeLogTabActive()) << mode.toStdString();
    controller->currentTabIndex().set(3);
    EXPECT_FALSE(controller->isRuntimeLogTabActive()) << mode.toStdString();
  }
  // The loop left the mode at Other, which gets the open-orders tab first, as Spot does.
  EXPECT_EQ(controller->currentTabs().at(0), QStringLiteral("current_entrust_tab"));
  config->marketMode().set(kFutures);
  EXPECT_EQ(controller->currentTabs().at(0), QStringLiteral("current_position_tab"));
  EXPECT_EQ(controller->currentTabKeys().size(), 5u);
}

RuntimeLogEntry entry(qint64 at, const char* message) {
  return {.timeMs = at,
          .level = QStringLiteral("info"),
          .source = QStringLiteral("blueprint"),
          .message = QString::fromLatin1(message)};
}

// The messages in the order the list shows them, which is newest first and so the reverse of the
// order in which the log service holds them.
QStringList shown(HomeDataListController& c) {
  QStringList out;
  for (const RuntimeLogEntry& e : c.runtimeLogEntries().items()) out << e.message;
  return out;
}

TEST_F(DataListControllerTest, NewLogEntriesWaitWhileTheReaderIsScrolledAwayAndLoadWhenTheyComeBack) {
  log->runtimeLogs().assign({entry(1, "one"), entry(2, "two")});
  QScrollBar bar(Qt::Vertical);
  // The range comes first because a scroll bar clamps its value: with the default maximum of 99,
  // the later 200 would not be reached.
  bar.setRange(0, 500);
  controller->runtimeLogScrollController().attach(&bar);
  // New entries are loaded only while the log tab is active, so it is chosen before the controller
  // starts.
  controller->currentTabIndex().set(4);
  controller->onReady();
  EXPECT_EQ(shown(*controller), (QStringList{"two", "one"})) << "newest first";

  bar.setValue(20);  // within 24 px of the newest entry: still at it
  log->runtimeLogs().append(entry(3, "three"));
  EXPECT_EQ(shown(*controller), (QStringList{"three", "two", "one"}));
  EXPECT_EQ(bar.value(), 20) << "a new entry alone does not scroll";

  // Well beyond the 24 px, so the reader counts as being elsewhere in the list, and the next entry
  // only marks it stale.
  bar.setValue(200);
  log->runtimeLogs().append(entry(4, "four"));
  EXPECT_EQ(shown(*controller), (QStringList{"three", "two", "one"})) << "the reader's place stays";
  EXPECT_TRUE(controller->isRuntimeLogStale());

  // Coming back within 24 px is enough to load what was held back; the exact top at 0 is not
  // needed.
  bar.setValue(10);
  EXPECT_EQ(shown(*controller), (QStringList{"four", "three", "two", "one"}));
  EXPECT_EQ(bar.value(), 10) << "the jump waits for the end of the frame";
  // Runs the work put off to the end of the frame, which now moves the bar from 10 to the newest
  // entry at 0.
  time.runPending();
  EXPECT_EQ(bar.value(), 0);
  EXPECT_FALSE(controller->isRuntimeLogStale());
}

TEST_F(DataListControllerTest, TheKeywordNarrowsTheLogAndOtherTabsOnlyMarkItStale) {
  log->runtimeLogs().assign({entry(1, "order sent"), entry(2, "candles loaded")});
  controller->onReady();
  controller->switchMainTab(4);
  EXPECT_EQ(shown(*controller).size(), 2);
  // Trimmed and compared without case, so it finds the one message containing order.
  controller->keyword().set(QStringLiteral(" ORDER "));
  EXPECT_EQ(shown(*controller), (QStringList{"order sent"}));
  // Leaving clears the keyword, but the log tab is no longer active, so the list keeps its single
  // narrowed entry until the tab is opened again.
  controller->switchMainTab(0);
  log->runtimeLogs().append(entry(3, "order filled"));
  // The new entry would match the old keyword and still is not loaded, because another tab is
  // showing.
  EXPECT_TRUE(controller->isRuntimeLogStale());
  EXPECT_EQ(shown(*controller), (QStringList{"order sent"}));
  controller->switchMainTab(4);
  EXPECT_EQ(shown(*controller), (QStringList{"order filled", "candles loaded", "order sent"}))
      << "the switch cleared the keyword and loaded the new entry";
  EXPECT_FALSE(controller->isRuntimeLogStale());
}

TEST_F(DataListControllerTest, SpotLegsCountOncePerGroup) {
  struct Case {
    const char* name;
    ValueList rows;
    int count;
  };
  // Legs are joined by the part of their client id between the known prefix and the leg ending:
  // main, tp and sl around abc make one group. An order list id counts alike as the number 55 and
  // as text, while -1 and 0 mean no list, so such rows count one by one. The first client id field
  // present decides even when it is empty, so the two algo ids in the last case are not read and
  // give 2.
  const std::vector<Case> cases = {
      {"no rows", {}, 0},
      {"tp/sl legs of one group",
       {row({{"clientOrderId", Value("jv_spot_tpsl_abc_main")}}),
        row({{"clientOrderId", Value("JV_SPOT_TPSL_abc_tp")}}), row({{"clientOrderId", Value("jv_spot_tpsl_abc_sl")}})},
       1},
      {"compact form",
       {row({{"clientAlgoId", Value("jvspottpslXmain")}}), row({{"clientAlgoId", Value("jvspottpslXtp")}})},
       1},
      {"another group key form counts by itself",
       {row({{"groupKey", Value("custom:1")}}), row({{"groupKey", Value("custom:1")}})},
       2},
      {"an order list", {row({{"orderListId", Value(55)}}), row({{"orderListId", Value("55")}})}, 1},
      {"outside any order list",
       {row({{"orderListId", Value("-1")}}), row({{"orderListId", Value("0")}}), row({{"orderListId", Value(-1)}})},
       3},
      {"bybit links in any case",
       {row({{"platform", Value(" bybit ")}, {"parentOrderLinkId", Value("AbC")}}),
        row({{"platform", Value("BYBIT")}, {"parentOrderLinkId", Value("abc")}})},
       1},
      {"order-list client ids",
       {row({{"clientOrderId", Value("jv_binance_spot_order_list_9_main")}}),
        row({{"clientOrderId", Value("jv_binance_spot_order_list_9_list")}})},
       1},
      {"an empty first client id ends the search",
       {row({{"clientOrderId", Value("")}, {"clientAlgoId", Value("jv_spot_tpsl_a_tp")}}),
        row({{"clientOrderId", Value("")}, {"clientAlgoId", Value("jv_spot_tpsl_a_sl")}})},
       2},
  };
  for (const Case& c : cases) {
    // With false the rows are counted as given. They name no account that could be resolved, so
    // the list filters would have dropped them.
    EXPECT_EQ(controller->countSpotOpenOrdersForDisplay(c.rows, false), c.count) << c.name;
  }
}

TEST_F(DataListControllerTest, TabLabelsCarryTheirCountsOnlyAboveZero) {
  // Captured by reference below, so the test can change the count between two builds of the
  // labels.
  int positions = 0;
  // Collects the flag the controller passes at each build, in call order.
  std::vector<bool> filtered;
  controller->setTabCountSources({.futuresPositions =
                                      [&](bool useListFilters) {
                                        filtered.push_back(useListFilters);
                                        return positions;
                                      },
                                  .futuresOpenOrders = [](bool) { return 3; },
                                  .spotOpenOrders = {}});
  // The mode is Futures, so the empty Spot source plays no part in these labels.
  QStringList labels = controller->buildTabsWithCount();
  ASSERT_EQ(labels.size(), 5);
  // The source returned 0, so the label carries no brackets.
  EXPECT_EQ(labels[0], tr(QStringLiteral("current_position_tab")));
  EXPECT_EQ(labels[1], tr(QStringLiteral("current_entrust_tab")) + QStringLiteral("(3)"));
  positions = 2;
  // Makes the open-orders tab the active one, so the positions source must now be asked without
  // the list filters.
  controller->currentTabIndex().set(1);
  labels = controller->buildTabsWithCount();
  EXPECT_EQ(labels[0], tr(QStringLiteral("current_position_tab")) + QStringLiteral("(2)"));
  // Two entries for two builds also show that the source is asked once per build.
  EXPECT_EQ(filtered, (std::vector<bool>{true, false})) << "the list filters apply only on the active tab";

  // Spot: the keyword narrows the count only on the open-orders tab.
  config->marketMode().set(kSpot);
  // Both rows belong to the current account, so a difference in the counts below comes from the
  // keyword alone.
  const ValueList spot = {row({{"accountKey", Value("id:7")}, {"symbol", Value("BTCUSDT")}}),
                          row({{"accountKey", Value("id:7")}, {"symbol", Value("ETHUSDT")}})};
  controller->setTabCountSources(
      {.futuresPositions = {}, .futuresOpenOrders = {}, .spotOpenOrders = [&] { return spot; }});
  controller->currentTabIndex().set(0);
  // Of the two symbols only BTCUSDT contains it, hence the count of 1 while this tab is active.
  controller->keyword().set(QStringLiteral("btc"));
  EXPECT_EQ(controller->buildTabsWithCount()[0], tr(QStringLiteral("current_entrust_tab")) + QStringLiteral("(1)"));
  // The switch also clears the keyword, and the label goes back to counting both orders.
  controller->switchMainTab(1);
  EXPECT_EQ(controller->buildTabsWithCount()[0], tr(QStringLiteral("current_entrust_tab")) + QStringLiteral("(2)"));
}

}  // namespace
}  // namespace kw::test
