#pragma once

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

 private:
  StatusProbe probe_;
};

}  // namespace kw
