#pragma once

#include "common/models/depth_payload.h"
#include "foundation/observable.h"
#include "foundation/value.h"
#include "foundation/scheduler.h"

#include <QString>

#include <tsl/ordered_map.h>

#include <functional>
#include <unordered_map>

namespace kw {

// Holds the depth updates of the last 200 ms, one per book, and hands them
// on together in one flush. A book is a symbol of one market (its mode and
// numbering), so updates of a socket that was just switched away never mix
// with the new socket's. Within the window a snapshot replaces what waits,
// and an increment merges into it level by level (the later quantity wins,
// a quantity of 0 stays so that the subscriber removes that price), so no
// increment is lost between two flushes. An increment that does not follow
// on from the waiting one by its exchange's rule (depthContinuity) is never
// merged over the gap: what waits is handed on at once and the increment
// waits alone; one the waiting update already holds is dropped.
class DepthBuffer {
 public:
  static constexpr qint64 kFlushDelayMs = 200;

  using Deliver = std::function<void(const DepthPayload&)>;
  // `deliver` receives each waiting update at the flush, in the order the
  // books first came in.
  explicit DepthBuffer(Deliver deliver);
  ~DepthBuffer();
  DepthBuffer(const DepthBuffer&) = delete;
  DepthBuffer& operator=(const DepthBuffer&) = delete;

  // Keeps the update until the next flush, starting one when none is due.
  void add(const DepthPayload& update);
  // Forgets what waits and the flush that was due (shutdown).
  void clear();

  qsizetype waitingCount() const { return static_cast<qsizetype>(waiting_.size()); }
  bool isFlushPending() const { return flushTimer_.isActive(); }

 private:
  // A book's waiting update with where each of its prices stands, kept
  // across merges so that one costs what the later update holds.
  struct Waiting {
    DepthPayload update;
    std::unordered_map<double, size_t> bidAt;
    std::unordered_map<double, size_t> askAt;
  };
  void flush();

  Deliver deliver_;
  tsl::ordered_map<QString, Waiting, QStringHasher> waiting_;
  TimerHandle flushTimer_;
  Lifetime lifetime_;
};

}  // namespace kw
