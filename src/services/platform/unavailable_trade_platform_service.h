/*
 * Lets code that works through ExchangeService call an exchange that has no adapter. Members that
 * only build or parse something are answered inline with empty values, while the requests are
 * defined in the source file, where they complete empty, report failure or throw. A derived
 * exchange can override the members it is able to serve and inherit the rest. The class adds no
 * fields to its base.
 */
#pragma once

#include "services/platform/exchange_service.h"

namespace kw {

// An exchange service whose adapter is not built yet: every member answers
// "not available". Market data and fetches give empty results, account
// checks fail in their result, and sockets and sends fail.
class UnavailableTradePlatformService : public ExchangeService {
 public:
  // Both arguments go to ExchangeService; failUnavailable later reads the name through exchange()
  // for its error text.
  UnavailableTradePlatformService(QString exchange, QString userWsKeySuffix);

  // The stand-in's key checks reach no exchange; an exchange service built
  // on it that checks keys says true.
  bool checksApiKeys() const override { return false; }

  QCoro::Task<std::vector<KLineEntity>> fetchKline(QString symbol, QString interval, int limit, QString mode,
                                                   QString marketType, std::optional<qint64> startTime,
                                                   std::optional<qint64> endTime) override;
  // fetchKline's list, so a stand-in that overrides fetchKline answers pages too.
  QCoro::Task<KlinePage> fetchKlinePage(QString symbol, QString interval, int limit, QString mode, QString marketType,
                                        std::optional<qint64> startTime, std::optional<qint64> endTime) override {
    // The qualified name skips virtual dispatch, so this runs the TradePlatformService version
    // even when a class between them overrides it. The function is no coroutine itself: it moves
    // its own strings on and returns the base's task.
    return TradePlatformService::fetchKlinePage(std::move(symbol), std::move(interval), limit, std::move(mode),
                                                std::move(marketType), startTime, endTime);
  }
  QCoro::Task<std::optional<DepthBookModel>> getDepth(QString mode, QString symbol, QString marketType) override;
  QCoro::Task<ValueList> getMarketPrice() override;

  // Throws before any use of onConnected, so the callback never runs.
  QCoro::Task<void> connectSocket(SocketRole role, OnConnected onConnected) override;
  // Null because connectSocket never opens a stream; test the pointer before using it.
  std::shared_ptr<WebSocketFrameStream> socketStream(SocketRole) override { return nullptr; }
  QCoro::Task<void> sendOnSocket(SocketRole role, Value payload) override;
  // Closing completes normally although connecting and sending throw, so cleanup can call it when
  // no socket was ever opened.
  QCoro::Task<void> closeSocket(SocketRole) override { co_return; }

  // This builder and the three after it return a default Value in place of a message.
  Value buildKlineSubscribe(const QString&, const QString&, const QString&) override { return {}; }
  Value buildKlineUnsubscribe(const QString&, const QString&, const QString&) override { return {}; }
  Value buildAggTradeSubscribe(const QString&, const QString&) override { return {}; }
  Value buildAggTradeUnsubscribe(const QString&, const QString&) override { return {}; }
  QCoro::Task<void> depthSubscribe(QString mode, QString symbol, QString marketType) override;
  QCoro::Task<void> depthUnsubscribe(QString mode, QString symbol, QString marketType) override;

  QCoro::Task<bool> loginHandle(AccountLoginRequest account) override;
  // Mind the argument order: the secret comes before the passphrase here, but after it in
  // verifyApiPermissions and the balance calls. All are SecretText, so the compiler accepts a
  // swapped pair.
  QCoro::Task<Value> verifyApiKey(SecretText apiKey, SecretText apiSecret, SecretText apiPassphrase) override;
  QCoro::Task<Value> verifyApiPermissions(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret) override;

  QCoro::Task<std::optional<QString>> createUserListenKey(SecretText apiKey, bool isFutures) override;
  // An empty address matches createUserListenKey, which gives no key to build one from.
  QString buildUserWsUrl(bool, const QString&) override { return {}; }
  QCoro::Task<void> requestUserBalance(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                       bool isFutures, QString wsKey) override;
  QCoro::Task<ValueList> fetchUserBalanceList(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                              bool isFutures) override;
  // Nullopt means the frame gave no balance list, which differs from a list that is present but
  // empty.
  std::optional<ValueList> parseUserBalanceList(const WebSocketFrame&) override { return std::nullopt; }
  void handleUserWsEvent(const QString&, const WebSocketFrame&, bool) override {}

  // Default arguments of virtual functions follow the static type of the object, so keep this
  // CallContext default equal to the one in the base and in derived classes.
  QCoro::Task<ValueList> fetchSpotOpenOrders(SecretText, SecretText, SecretText, CallContext = {}) override;
  QCoro::Task<ValueList> fetchSpotOrderHistory(SecretText, SecretText, SecretText, CallContext = {}) override;
  QCoro::Task<ValueList> fetchSpotTradeHistory(SecretText, SecretText, SecretText, CallContext = {}) override;
  QCoro::Task<ValueList> fetchFuturesOpenOrders(SecretText, SecretText, SecretText, CallContext = {}) override;
  QCoro::Task<ValueList> fetchFuturesOrderHistory(SecretText, SecretText, SecretText, CallContext = {}) override;
  QCoro::Task<ValueList> fetchFuturesPositions(SecretText, SecretText, SecretText, CallContext = {}) override;
  QCoro::Task<ValueList> fetchFuturesPositionHistory(SecretText, SecretText, SecretText, CallContext = {}) override;

 private:
  // Because of noreturn, the definition must throw on every path; returning from it would be
  // undefined behaviour.
  [[noreturn]] void failUnavailable() const;
};

}  // namespace kw
