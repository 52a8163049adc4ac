#pragma once

#include "foundation/scheduler.h"
#include "services/transport/http_answer_reader.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QSslError>
#include <QString>
#include <QUrl>

#include <coroutine>
#include <functional>
#include <memory>
#include <vector>

namespace kw {

// Keep-alive HTTP/1.1 connections written and read on this thread, for the
// requests whose time to the exchange matters most (an order changed from
// a dragged line). Qt's network manager hands each request to its own
// thread and back and builds a reply object per request, which on a warm
// connection costs several times the request itself.
//
// A connection serves one request at a time; an idle one is reused for the
// same scheme, host and port, and dropped once it has idled kIdleLimitMs
// (before servers commonly end an idle connection), when the server closes
// it, or when an answer leaves it unfit. TLS is verified as by the rest of
// the terminal (the default configuration, the host's name checked). The
// connections never use a proxy: HttpService sends here only what it would
// send directly.
//
// The end of an exchange reads like a Qt reply's, so that HttpService turns
// it into the same failures: a Qt error code (OperationCanceledError for a
// time-out or a cancel, ContentReSendError for a request sent once whose
// connection closed before any answer), the TLS errors, the status and the
// answer's head and body.
class KeptHttpConnections {
 public:
  struct Request {
    QByteArray method;
    QUrl url;
    QList<QPair<QString, QString>> headers;  // as they go on the wire
    QByteArray body;
    bool unrepeatable = false;  // never sent a second time by the connection
    qint64 connectLimitMs = 0;  // from the start to the request going out
    qint64 answerLimitMs = 0;   // 0: none
  };
  struct End {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString;
    bool connected = false;  // the request went out (connect and TLS done)
    bool connectTimedOut = false;
    bool answerTimedOut = false;
    QList<QSslError> sslErrors;
    bool headersReceived = false;
    int status = 0;
    HttpAnswerReader::Headers headers;
    QByteArray body;
  };

  static constexpr qint64 kIdleLimitMs = 50'000;
  static constexpr int kIdlePerOrigin = 2;

  KeptHttpConnections();
  ~KeptHttpConnections();
  KeptHttpConnections(const KeptHttpConnections&) = delete;
  KeptHttpConnections& operator=(const KeptHttpConnections&) = delete;

  // A request that closed its connection before any answer byte is sent
  // once more on a new connection, as Qt does, unless it is unrepeatable.
  QCoro::Task<End> send(Request request);

  // Every exchange on the wire ends now as cancelled, and every connection
  // closes.
  void abortAll();
  // Idle connections close; those carrying a request finish it first.
  void closeIdle();

  // "scheme://host:port", the port defaulted by scheme: requests to one
  // origin share connections.
  static QString originOf(const QUrl& url);

  // What the request's head says of its address: the target of its request
  // line, its Host header, and its origin.
  struct Address {
    QUrl url;
    QByteArray target;
    QByteArray host;
    QString origin;
  };

 private:
  struct Exchange;
  class Connection;
  class Wait;

  // What a limit's timer runs: the exchange on `connection` ends as a
  // cancel, with `flag` set, unless it has ended (or, for a connect
  // limit, gone out) already.
  std::function<void()> limitEnding(Connection* connection, const std::shared_ptr<Exchange>& exchange,
                                    bool End::*flag, bool onlyBeforeSent);
  Connection* idleConnectionTo(const QString& origin);
  void retire(Connection* connection);
  void sweep();
  // After an exchange: back to the idle connections or closed.
  void settle(Connection* connection, bool reusable);

  // An order road sends to one address again and again: the last one's
  // head is kept.
  const Address& addressOf(const QUrl& url);

  std::vector<std::unique_ptr<Connection>> connections_;
  Address lastAddress_;
};

}  // namespace kw
