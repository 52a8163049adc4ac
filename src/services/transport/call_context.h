#pragma once

#include <QtGlobal>

#include <functional>
#include <utility>

namespace kw {

// What a chain of awaited calls carries along with it. Coroutines have no
// ambient context, so every operation that may run inside such a chain (an
// exchange call, a refresh) takes a CallContext and hands it on to the calls
// it makes, down to HttpService:
//
//   QCoro::Task<Rows> fetchOrders(Account a, CallContext ctx = {}) {
//     auto r = co_await HttpService::to().get(url, headers, query, ctx);
//   }
//
// A default CallContext carries nothing. It is a small value: copy it freely.
class CallContext {
 public:
  using StatusProbe = std::function<void(int statusCode)>;

  CallContext() = default;

  // A copy whose requests report their failing HTTP statuses to `probe`.
  // The new probe replaces any probe of this context: a request started
  // inside nested probes reports to the innermost one only.
  CallContext withHttpStatusProbe(StatusProbe probe) const {
    CallContext next = *this;
    next.probe_ = std::move(probe);
    return next;
  }

  bool hasHttpStatusProbe() const { return static_cast<bool>(probe_); }

  // Called by the HTTP client for a failure that came with a status > 0.
  void noteHttpErrorStatus(int statusCode) const {
    if (probe_) probe_(statusCode);
  }

  // A copy whose requests go out once whatever their method: no second
  // attempt after a network failure, and no resend by Qt on a closed
  // connection. POST, PUT and DELETE go out once already unless marked
  // idempotent(); this is for a GET that must not repeat either.
  CallContext sentOnce() const {
    CallContext next = *this;
    next.sentOnce_ = true;
    return next;
  }
  bool isSentOnce() const { return sentOnce_; }

  // A copy whose POST, PUT and DELETE requests may be repeated like a GET
  // (three attempts): for a read or a renewal that acts the same however
  // often it arrives. Never for anything that places, cancels, changes or
  // moves money, even where the exchange dedupes by client id: there a
  // lost answer is settled by a look-up, not by sending again.
  CallContext idempotent() const {
    CallContext next = *this;
    next.idempotent_ = true;
    return next;
  }
  bool isIdempotent() const { return idempotent_; }

  // A copy whose requests ride a kept connection of this thread when they
  // would go out directly (no proxy), instead of Qt's network manager: for
  // the few requests whose time to the exchange is felt (an order changed
  // from a dragged line).
  CallContext onKeptConnection() const {
    CallContext next = *this;
    next.keptConnection_ = true;
    return next;
  }
  bool isOnKeptConnection() const { return keptConnection_; }

  // A copy whose requests give up an attempt without its whole answer after
  // ms: a receive time-out, a network failure like any other. 0 (the
  // default): HttpService::kDefaultAnswerLimitMs. A long download sets a
  // longer limit; there is no request without one.
  CallContext withAnswerLimit(qint64 ms) const {
    CallContext next = *this;
    next.answerLimitMs_ = ms > 0 ? ms : 0;
    return next;
  }
  qint64 answerLimitMs() const { return answerLimitMs_; }

  // A copy whose successful answers come as their bytes alone: no decoded
  // data and no body text, for a caller that reads a large answer with a
  // reader of its own. Error answers are decoded as usual.
  CallContext withRawAnswer() const {
    CallContext next = *this;
    next.rawAnswer_ = true;
    return next;
  }
  bool wantsRawAnswer() const { return rawAnswer_; }

 private:
  StatusProbe probe_;
  bool sentOnce_ = false;
  bool idempotent_ = false;
  bool keptConnection_ = false;
  qint64 answerLimitMs_ = 0;
  bool rawAnswer_ = false;
};

}  // namespace kw
