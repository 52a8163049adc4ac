#pragma once

#include "blueprint_core/services/runtime/blueprint_runtime_diagnostic.h"
#include "blueprint_core/services/runtime/matching/blueprint_runtime_order_intent.h"
#include "blueprint_core/services/runtime/nodes/blueprint_runtime_node_trace.h"
#include "foundation/value.h"

#include <QString>

#include <cstddef>
#include <deque>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

namespace kw {

// One trade of a backtest as the run windows list it.
struct BlueprintOrderRecord {
  qint64 openTimeMs = 0;
  QString symbol;
  QString side;  // "BUY", "SELL" or "CLOSE"
  double qty = 0;
  double price = 0;
  QString status;
  double openAmount = 0;
  double openPrice = 0;
  double closePrice = 0;
  qint64 closeTimeMs = 0;  // below 1: still open
  double profit = 0;
  double fee = 0;
  double balance = 0;
  QString marketType;
  double leverage = 1;
  QString remark;
  qint64 cycleOpenTimeMs = 0;
  friend bool operator==(const BlueprintOrderRecord&, const BlueprintOrderRecord&) = default;
};

// The headline figures of a backtest; all zero before the first run.
struct BlueprintBacktestSummary {
  double netPnl = 0;
  double maxDrawdownPct = 0;
  double winRatePct = 0;
  qint64 closedTradeCount = 0;
  double totalFees = 0;
  friend bool operator==(const BlueprintBacktestSummary&, const BlueprintBacktestSummary&) = default;
};

// One recorded step of a debug replay.
struct BlueprintBacktestDebugFrame {
  qint64 timeMs = 0;
  qint64 barIndex = -1;
  std::vector<runtime::BlueprintRuntimeNodeTrace> nodeTraces;
  std::vector<runtime::BlueprintRuntimeOrderIntent> orderIntents;
  std::vector<runtime::BlueprintRuntimeDiagnostic> diagnostics;
  Value runtimeSnapshot;  // read-only, shared by the frames of one batch
};

// The recorded frames of a debug replay. The editor and the debug window
// hold the same immutable frames, so handing a list on copies pointers, not
// traces. Changing a frame through the non-const accessors puts a new frame
// in its place (those who hold the old one keep it): read through a const
// list to avoid the copy.
class BlueprintBacktestDebugFrames {
 public:
  using Frame = BlueprintBacktestDebugFrame;
  using Shared = std::shared_ptr<const Frame>;

 private:
  using Slots = std::deque<Shared>;

 public:
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = Frame;
    using difference_type = std::ptrdiff_t;
    using pointer = const Frame*;
    using reference = const Frame&;

    const_iterator() = default;
    explicit const_iterator(Slots::const_iterator it) : it_(it) {}
    reference operator*() const { return **it_; }
    pointer operator->() const { return it_->get(); }
    reference operator[](difference_type n) const { return *it_[n]; }
    const_iterator& operator++() { return ++it_, *this; }
    const_iterator& operator--() { return --it_, *this; }
    const_iterator operator++(int) { return const_iterator(it_++); }
    const_iterator operator--(int) { return const_iterator(it_--); }
    const_iterator& operator+=(difference_type n) { return it_ += n, *this; }
    const_iterator& operator-=(difference_type n) { return it_ -= n, *this; }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a.it_ - b.it_; }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.it_ == b.it_; }
    friend bool operator<(const const_iterator& a, const const_iterator& b) { return a.it_ < b.it_; }
    friend bool operator>(const const_iterator& a, const const_iterator& b) { return b < a; }
    friend bool operator<=(const const_iterator& a, const const_iterator& b) { return !(b < a); }
    friend bool operator>=(const const_iterator& a, const const_iterator& b) { return !(a < b); }
    Slots::const_iterator base() const { return it_; }

   private:
    Slots::const_iterator it_;
  };
  using iterator = const_iterator;
  using value_type = Frame;
  using size_type = size_t;

  BlueprintBacktestDebugFrames() = default;
  BlueprintBacktestDebugFrames(std::initializer_list<Frame> frames) {
    for (const Frame& frame : frames) push_back(frame);
  }
  template <std::input_iterator It>
  BlueprintBacktestDebugFrames(It from, It to) {
    for (; from != to; ++from) push_back(Frame(*from));
  }
  BlueprintBacktestDebugFrames(const std::vector<Frame>& frames) {  // NOLINT(google-explicit-constructor)
    for (const Frame& frame : frames) push_back(frame);
  }
  BlueprintBacktestDebugFrames(std::vector<Frame>&& frames) {  // NOLINT(google-explicit-constructor)
    for (Frame& frame : frames) push_back(std::move(frame));
  }

  size_t size() const { return slots_.size(); }
  bool empty() const { return slots_.empty(); }
  const_iterator begin() const { return const_iterator(slots_.begin()); }
  const_iterator end() const { return const_iterator(slots_.end()); }
  const Frame& operator[](size_t i) const { return *slots_[i]; }
  const Frame& front() const { return *slots_.front(); }
  const Frame& back() const { return *slots_.back(); }
  Frame& operator[](size_t i) { return renew(i); }
  Frame& front() { return renew(0); }
  Frame& back() { return renew(slots_.size() - 1); }

  const Shared& shared(size_t i) const { return slots_[i]; }
  const Shared& sharedBack() const { return slots_.back(); }

  void push_back(Frame frame) { slots_.push_back(std::make_shared<const Frame>(std::move(frame))); }
  void push_back(Shared frame) { slots_.push_back(std::move(frame)); }
  void replace(size_t i, Shared frame) { slots_[i] = std::move(frame); }
  void replaceBack(Frame frame) { replace(slots_.size() - 1, std::make_shared<const Frame>(std::move(frame))); }
  // Takes the oldest frame out and hands it back.
  Shared takeFront() {
    Shared frame = std::move(slots_.front());
    slots_.pop_front();
    return frame;
  }
  void eraseFront(size_t count) { slots_.erase(slots_.begin(), slots_.begin() + std::ptrdiff_t(count)); }
  void erase(const_iterator at) { slots_.erase(at.base()); }
  void erase(const_iterator from, const_iterator to) { slots_.erase(from.base(), to.base()); }
  void resize(size_t count) {
    if (count <= slots_.size()) {
      eraseBack(slots_.size() - count);
    } else {
      while (slots_.size() < count) push_back(Frame{});
    }
  }
  void clear() { slots_.clear(); }

 private:
  void eraseBack(size_t count) { slots_.erase(slots_.end() - std::ptrdiff_t(count), slots_.end()); }
  // The frame at `i` becomes a copy of itself only this list holds.
  Frame& renew(size_t i) {
    auto frame = std::make_shared<Frame>(*slots_[i]);
    Frame& writable = *frame;
    slots_[i] = std::move(frame);
    return writable;
  }

  Slots slots_;
};

}  // namespace kw
