/*
 * Supplies an AccountUserWsService with surroundings held in memory, so that its sessions can be
 * driven step by step. FakeUserExchange and its OKX and HTX variants play the exchanges and log
 * each call, and FakeSessionPorts plays the sockets, the account store and the order service.
 * AccountUserWsTest ties them together under a manual clock. Calls complete at once unless a test
 * sets a gate, which holds them until it is completed. Most fakes record a call before they wait
 * or fail, so a test can see that it was made while it is still pending or after it was refused.
 */
#pragma once

#include "foundation/completion.h"
#include "foundation/errors.h"
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"
#include "foundation/scheduler.h"
#include "services/accounts/account_user_ws_service.h"
#include "services/platform/user_socket_extensions.h"
#include "services/platform/account_user_ws_session_ports.h"
#include "services/platform/unavailable_trade_platform_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>

namespace kw::test {

// Keeps just the parsed value and drops whatever else the parser reports, so callers should pass
// well-formed JSON.
inline Value jsonValue(const QString& text) { return json::parseText(text).value; }

// An exchange service that answers the user-stream members from a script
// and counts the calls, each with the time it was made.
class FakeUserExchange : public UnavailableTradePlatformService {
 public:
  // The base is initialised before the member, so it still receives the full name before name_
  // takes the string over.
  explicit FakeUserExchange(QString exchange, QString suffix = {})
      : UnavailableTradePlatformService(exchange, suffix), name_(std::move(exchange)) {}

  // Hands out the scripted answers in order and then falls back to defaultListenKey for good. A
  // nullopt in the queue is an answer in itself, meaning that the exchange gave no key, and uses
  // up one place.
  QCoro::Task<std::optional<QString>> createUserListenKey(SecretText apiKey, bool) override {
    listenKeyAsks.push_back(clock().nowMs());
    seenKeys.push_back(apiKey.reveal());
    // The ask is already recorded at this point, so a test can count it while the gate is closed.
    // A gate that is done no longer suspends anyone.
    if (listenKeyGate && !listenKeyGate->isDone()) co_await listenKeyGate->wait();
    if (!listenKeys.empty()) {
      std::optional<QString> next = listenKeys.front();
      listenKeys.pop_front();
      co_return next;
    }
    // A copy: co_return moves from what it is given.
    std::optional<QString> answer = defaultListenKey;
    co_return answer;
  }
  // A failure travels in the task and reaches the service where it awaits the call.
  QCoro::Task<void> keepAliveUserListenKey(SecretText, bool, QString listenKey) override {
    keepAlives.push_back(listenKey);
    if (failKeepAlive) throw Error(QStringLiteral("keep-alive refused"));
    co_return;
  }
  QString buildUserWsUrl(bool, const QString& listenKey) override {
    // A null address is how this fake says that the exchange has no user stream.
    return offersStream ? urlBase + listenKey : QString();
  }
  // The market is part of the key, so a change of market mode means another socket:
  // id:7_futures_user becomes id:7_spot_user.
  QString buildUserWsKey(const QString& accountKey, bool isFutures) override {
    return accountKey + (isFutures ? QStringLiteral("_futures_user") : QStringLiteral("_spot_user"));
  }
  QCoro::Task<void> initUserWs(SecretText, SecretText, SecretText, bool, QString wsKey) override {
    logins.push_back(wsKey);
    // Counts down, so a value of 1 refuses the first login and lets the one after the reconnect
    // through. Refused logins are in the list as well.
    if (failLogins > 0) {
      --failLogins;
      throw Error(QStringLiteral("login refused"));
    }
    co_return;
  }
  // Stands for the request sent over the socket. The REST call is fetchUserBalanceList below, and
  // the two are counted apart because some exchanges use both.
  QCoro::Task<void> requestUserBalance(SecretText, SecretText, SecretText, bool, QString wsKey) override {
    balanceRequests.push_back(wsKey);
    co_return;
  }
  QCoro::Task<ValueList> fetchUserBalanceList(SecretText, SecretText, SecretText, bool) override {
    balanceFetches.push_back(clock().nowMs());
    ValueList answer = restBalances;
    co_return answer;
  }
  // Frames holding "balances" carry {"asset", "amount"} rows.
  std::optional<ValueList> parseUserBalanceList(const WebSocketFrame& frame) override {
    const std::optional<Value> decoded = decodeFrameJson(frame);
    // No value means that the frame is not about balances, while an empty list is passed on as
    // such. Since this parser looks for a member of its own, a test that wants a frame to change
    // the balance has to add balances to it.
    if (!decoded || !decoded->isMap() || !decoded->contains(QStringLiteral("balances"))) return std::nullopt;
    return decoded->get(QStringLiteral("balances")).asList();
  }

  QString name_;
  std::deque<std::optional<QString>> listenKeys;
  std::optional<QString> defaultListenKey = QStringLiteral("lk-1");
  // Unset means that key requests are answered without waiting.
  std::optional<Completion> listenKeyGate;
  bool offersStream = true;
  QString urlBase = QStringLiteral("wss://user.test/ws/");
  bool failKeepAlive = false;
  int failLogins = 0;
  ValueList restBalances;
  std::vector<qint64> listenKeyAsks;
  std::vector<QString> seenKeys;
  std::vector<QString> keepAlives;
  std::vector<QString> logins;
  std::vector<QString> balanceRequests;
  std::vector<qint64> balanceFetches;
};

// OKX has a second private socket beside the first, with its own key, login and failure switch, so
// a test can refuse the business login while the main one succeeds.
class FakeOkxExchange : public FakeUserExchange, public SecondUserSocket {
 public:
  FakeOkxExchange() : FakeUserExchange(QStringLiteral("OKX"), QStringLiteral("_okx")) {}
  QString buildUserBusinessWsKey(const QString& accountKey, bool isFutures) override {
    return accountKey + (isFutures ? QStringLiteral("_okx_futures_business") : QStringLiteral("_okx_spot_business"));
  }
  QCoro::Task<void> initUserBusinessWs(SecretText, SecretText, SecretText, bool, QString wsKey) override {
    businessLogins.push_back(wsKey);
    if (failBusinessLogin) throw Error(QStringLiteral("business login refused"));
    co_return;
  }
  std::vector<QString> businessLogins;
  bool failBusinessLogin = false;
};

// HTX keeps spot channels per symbol. Each sync is stored as one string of socket key and symbols,
// such as "id:7_spot_user:BTCUSDT,ETHUSDT", so one comparison checks both.
class FakeHtxExchange : public FakeUserExchange, public UserSocketChannelSubscriptions {
 public:
  FakeHtxExchange() : FakeUserExchange(QStringLiteral("HTX"), QStringLiteral("_htx")) {}
  QCoro::Task<void> syncSpotOrderSubscriptions(QStringList symbols, QString wsKey) override {
    orderSyncs.push_back(wsKey + QStringLiteral(":") + symbols.join(u','));
    co_return;
  }
  QCoro::Task<void> syncSpotTradeClearingSubscriptions(QStringList symbols, QString wsKey) override {
    clearingSyncs.push_back(wsKey + QStringLiteral(":") + symbols.join(u','));
    co_return;
  }
  // Both clear calls write to the same list, which is why a full cleanup shows the socket key
  // twice.
  void clearSpotOrderSubscriptions(const QString& wsKey) override { cleared.push_back(wsKey); }
  void clearSpotTradeClearingSubscriptions(const QString& wsKey) override { cleared.push_back(wsKey); }
  std::vector<QString> orderSyncs;
  std::vector<QString> clearingSyncs;
  std::vector<QString> cleared;
};

// The sessions' surroundings in memory: sockets that open at once (or when a
// gate opens), refreshes that complete at once (or when their gate opens).
class FakeSessionPorts : public AccountUserSessionPorts {
 public:
  // A socket is open for as long as it has an entry in sockets. The stream is shared, so whoever
  // listens to it may keep it beyond the entry's removal.
  struct Socket {
    QString url;
    WebSocketConnectOptions options;
    std::shared_ptr<WebSocketFrameStream> stream = std::make_shared<WebSocketFrameStream>();
  };
  struct Refresh {
    qint64 at;
    OrderAccount account;
    bool isFutures;
    RefreshOptions options;
  };
  struct Ingested {
    QString accountKey;
    WebSocketFrame frame;
    bool isFutures;
  };

  std::optional<Value> currentAccount() override { return current; }
  QCoro::Task<std::optional<Value>> loadCurrentCredentials() override {
    std::optional<Value> answer = current;
    co_return answer;
  }
  QCoro::Task<void> storeVerifyInfo(QString, QString message, QString name, QString platform) override {
    verifyInfos.push_back(platform + QStringLiteral("::") + name + QStringLiteral(" ") + message);
    co_return;
  }
  ObservableList<Value>& accountList() override { return accounts; }
  ObservableValue<QString>* marketMode() override { return &mode; }
  ObservableList<QString>* spotChartSymbols() override { return &chartSymbols; }
  // Throwing for a name that is not registered lets a test play an unsupported platform by simply
  // using one.
  TradePlatformService& exchange(const QString& platform) override {
    const auto it = exchanges.find(platform);
    if (it == exchanges.end()) throw Error(QStringLiteral("Unsupported platform: ") + platform);
    return *it->second;
  }
  // The key is logged before the wait but the socket appears after it, so with the gate closed a
  // connect has begun while isOpen is still false. Whatever closes the key in between finds no
  // socket to remove.
  QCoro::Task<void> connect(QString key, QString url, WebSocketConnectOptions options) override {
    connects.push_back(key);
    if (connectGate && !connectGate->isDone()) co_await connectGate->wait();
    // Finds or creates the entry. A key that is still open keeps its stream and gets the new
    // address and options, so a reconnect without a close goes on with the same stream.
    Socket& socket = sockets[key];
    socket.url = url;
    socket.options = std::move(options);
  }
  std::shared_ptr<WebSocketFrameStream> stream(const QString& key) override {
    const auto it = sockets.find(key);
    return it == sockets.end() ? nullptr : it->second.stream;
  }
  void send(const QString& key, Value message) override { sent.push_back(key + QStringLiteral(" ") + json::writeText(message)); }
  // The stream is closed before its entry goes, so listeners see it end. Closing a key that is not
  // open does nothing but is logged too.
  QCoro::Task<void> close(QString key) override {
    closes.push_back(key);
    if (auto it = sockets.find(key); it != sockets.end()) {
      it->second.stream->close();
      sockets.erase(it);
    }
    co_return;
  }
  QCoro::Task<void> refreshOrders(OrderAccount account, bool isFutures, RefreshOptions options) override {
    // Logged before the wait, so a refresh held at the gate already counts.
    refreshes.push_back({clock().nowMs(), std::move(account), isFutures, options});
    if (refreshGate && !refreshGate->isDone()) co_await refreshGate->wait();
  }
  QCoro::Task<std::optional<QString>> warmupOrderWs(OrderAccount account, OrderMarketType) override {
    const QString key = account.accountKey + QStringLiteral("_order");
    // Naming the key is enough to create the open order socket. It does not pass through connect
    // and so is absent from connects.
    sockets[key];
    co_return key;
  }
  void ingestUserWsEvent(const QString& accountKey, const WebSocketFrame& frame, bool isFutures,
                         const QString&) override {
    ingested.push_back({accountKey, frame, isFutures});
  }
  std::vector<Value> spotOpenOrders() override { return openOrders; }
  void showStartupWarning(QString message, QString title) override { warnings.push_back(title + QStringLiteral(": ") + message); }

  // Pushes a text frame on an open socket.
  void push(const QString& key, const QString& text) {
    // A failed assertion leaves this function, not the test, and it also keeps the line below from
    // creating a socket that nobody opened.
    ASSERT_TRUE(sockets.contains(key)) << key.toStdString();
    sockets[key].stream->add(WebSocketFrame(text));
  }
  bool isOpen(const QString& key) const { return sockets.contains(key); }
  size_t refreshCount(bool includeHistory) const {
    return size_t(std::count_if(refreshes.begin(), refreshes.end(),
                                [&](const Refresh& r) { return r.options.includeHistory == includeHistory; }));
  }

  std::optional<Value> current;
  ObservableList<Value> accounts;
  ObservableValue<QString> mode{QStringLiteral("Futures")};
  ObservableList<QString> chartSymbols;
  // Borrowed pointers: the exchanges belong to the test and must outlive every use the service
  // makes of them.
  std::map<QString, TradePlatformService*> exchanges;
  std::map<QString, Socket> sockets;
  std::optional<Completion> connectGate;
  std::optional<Completion> refreshGate;
  std::vector<QString> connects;
  std::vector<QString> closes;
  std::vector<QString> sent;
  std::vector<Refresh> refreshes;
  std::vector<Ingested> ingested;
  std::vector<Value> openOrders;
  std::vector<QString> verifyInfos;
  std::vector<QString> warnings;
};

// A service over the fake ports, with one fake service per exchange and
// time on the manual scheduler.
class AccountUserWsTest : public ::testing::Test {
 protected:
  // The exchanges are registered before the service is built, each under the name it was
  // constructed with, which has to equal the platform in the account.
  void SetUp() override {
    ports = std::make_shared<FakeSessionPorts>();
    // The element type is spelled out because the list mixes three classes.
    for (FakeUserExchange* e : std::initializer_list<FakeUserExchange*>{&binance, &bybit, &okx, &bitget, &htx}) {
      ports->exchanges[e->name_] = e;
    }
    service = std::make_unique<AccountUserWsService>(ports);
  }
  // Ends the service while the clock, the ports, the exchanges and the pending tasks all still
  // exist.
  void TearDown() override { service.reset(); }

  static Value account(const QString& platform, int id, const QString& apiKey = QStringLiteral("test-key-1")) {
    return Value::object({{QStringLiteral("id"), id},
                          {QStringLiteral("platform"), platform},
                          {QStringLiteral("name"), QStringLiteral("main")},
                          {QStringLiteral("apiKey"), Value::secret(apiKey)},
                          {QStringLiteral("apiSecret"), Value::secret(QStringLiteral("test-secret-1"))},
                          {QStringLiteral("apiPassphrase"), Value::secret(QStringLiteral(""))}});
  }
  // Makes the account current (and listed) in the market mode, then syncs.
  void login(const QString& platform, int id, const char* mode = "Futures") {
    ports->mode.set(QString::fromLatin1(mode));
    ports->current = account(platform, id);
    ports->accounts.assign({*ports->current});
    sync();
  }
  // Whether the sync completed without waiting on a gate.
  bool sync() { return finishes(service->syncNowAsync()); }
  // Whether the task completed at once; one that waits is kept running.
  bool finishes(QCoro::Task<void> task) {
    auto done = std::make_shared<bool>(false);
    // The task and the flag are parameters, not captures, because parameters live in the coroutine
    // while captures would go with the temporary lambda. The flag is shared as it may be set long
    // after this function has returned.
    pending.push_back([](QCoro::Task<void> t, std::shared_ptr<bool> flag) -> QCoro::Task<void> {
      co_await std::move(t);
      *flag = true;
    }(std::move(task), done));
    return *done;
  }
  const AccountUserSession* sessionOf(int id) const { return service->session(QStringLiteral("id:") + QString::number(id)); }

  // Declared first, so it is in place before the others are built and goes after them; the fakes
  // read the time from it.
  ScopedManualTime time;
  FakeUserExchange binance{QStringLiteral("Binance")};
  FakeUserExchange bybit{QStringLiteral("ByBit"), QStringLiteral("_bybit")};
  FakeOkxExchange okx;
  FakeUserExchange bitget{QStringLiteral("Bitget"), QStringLiteral("_bitget")};
  FakeHtxExchange htx;
  std::shared_ptr<FakeSessionPorts> ports;
  std::unique_ptr<AccountUserWsService> service;
  std::vector<QCoro::Task<void>> pending;
};

}  // namespace kw::test
