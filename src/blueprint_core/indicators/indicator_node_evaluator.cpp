#include "blueprint_core/indicators/indicator_node_evaluator.h"

#include "blueprint_core/indicators/indicator_context.h"
#include "blueprint_core/indicators/indicator_evaluators.h"
#include "blueprint_core/indicators/indicator_tail_scans.h"
#include "blueprint_core/indicators/indicator_utils.h"
#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/nodes/runtime_node_inputs.h"
#include "foundation/kept_map.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <span>
#include <utility>

namespace kw {
namespace {

using indicators::SeriesView;
using Form = BlueprintIndicatorNodeEvaluator::Form;

struct FormSpec {
  Form form;
  int fallback, min, max;  // of the period parameter, as the evaluator reads it
  const char* period = "period";
};

std::optional<FormSpec> seriesForm(const QString& schemaId) {
  if (schemaId == QStringLiteral("indicator.sma")) return FormSpec{Form::sma, 20, 2, 500};
  if (schemaId == QStringLiteral("indicator.rsi")) return FormSpec{Form::rsi, 14, 2, 300};
  if (schemaId == QStringLiteral("indicator.vwap")) return FormSpec{Form::vwap, 20, 2, 500};
  if (schemaId == QStringLiteral("indicator.bb")) return FormSpec{Form::bands, 20, 2, 300};
  if (schemaId == QStringLiteral("indicator.donchian")) return FormSpec{Form::donchian, 20, 2, 500};
  if (schemaId == QStringLiteral("indicator.ema")) return FormSpec{Form::ema, 21, 2, 500};
  if (schemaId == QStringLiteral("indicator.macd")) return FormSpec{Form::macd, 12, 2, 300};  // the fast period
  if (schemaId == QStringLiteral("indicator.keltner")) return FormSpec{Form::keltner, 10, 2, 300, "atrPeriod"};
  if (schemaId == QStringLiteral("indicator.kama")) return FormSpec{Form::kama, 10, 2, 200, "erPeriod"};
  if (schemaId == QStringLiteral("indicator.supertrend")) return FormSpec{Form::supertrend, 10, 2, 300};
  if (schemaId == QStringLiteral("indicator.adx")) return FormSpec{Form::adx, 14, 2, 300};
  return std::nullopt;
}

// Bit for bit, so a NaN matches itself and the routines see the very same
// values.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof(double)) == 0; }

// Which elements of the previous output still hold for the next input. An
// element depends only on its own window: the leading `warm` elements also
// on where the series starts, every later one on the `period` (+1) values
// ending at it.
struct Reuse {
  size_t shift = 0;  // 0: same start; 1: the window moved on by one bar
  size_t from = 0;   // reuse next[i] = previous[i + shift] for from <= i < to
  size_t to = 0;
  size_t count() const { return to > from ? to - from : 0; }
};

// How many leading elements of `next` equal those of `previous` from
// `offset` on. One block compare settles the usual cases (the window moved
// on by a bar, or only its newest bar changed).
size_t matchingPrefix(SeriesView previous, size_t offset, SeriesView next) {
  if (previous.size() <= offset) return 0;
  const size_t limit = std::min(next.size(), previous.size() - offset);
  const double* a = next.data();
  const double* b = previous.data() + offset;
  if (limit > 1 && std::memcmp(a, b, (limit - 1) * sizeof(double)) == 0)
    return sameBits(a[limit - 1], b[limit - 1]) ? limit : limit - 1;
  size_t m = 0;
  while (m < limit && sameBits(a[m], b[m])) ++m;
  return m;
}

size_t warmOf(int period) { return static_cast<size_t>(std::max(period, 1)); }

Reuse planReuse(SeriesView previous, SeriesView next, int period) {
  const Reuse same{0, 0, matchingPrefix(previous, 0, next)};
  const Reuse moved{1, warmOf(period), matchingPrefix(previous, 1, next)};
  return moved.count() > same.count() ? moved : same;
}

// The plan the stamps give without reading either series: `next` holds the
// kept input from `drops` elements on, then new bars.
std::optional<Reuse> stampedReuse(const SeriesStamp& kept, size_t keptSize, const Value& next, int period) {
  const auto drops = seriesStamp(next).dropsSince(kept, keptSize, static_cast<size_t>(next.size()));
  if (!drops) return std::nullopt;
  return Reuse{*drops, *drops == 0 ? 0 : warmOf(period), keptSize - std::min(*drops, keptSize)};
}

// Whether two stamps of the same size name the same elements.
bool sameStampedSeries(const SeriesStamp& kept, size_t keptSize, const SeriesStamp& next, size_t size) {
  return kept.lineage != 0 && kept.lineage == next.lineage && kept.dropped == next.dropped && keptSize == size;
}

// Whether the plan only appends: the kept series stays whole and in place.
bool appendsOnly(const Reuse& reuse, const Value& kept) {
  return reuse.shift == 0 && reuse.from == 0 && reuse.to == static_cast<size_t>(kept.size()) && reuse.to > 0;
}

// The new elements of an appending plan, reused from step to step.
RealSeries& scratchTail() {
  thread_local RealSeries tail;
  tail.clear();
  return tail;
}

// Under copy-on-write a write into a container that another Value shares
// leaves the other one as it was, so outputs share the kept series and a
// write copies one only while a caller still holds it. With shared
// references every output gets copies of them (a caller may keep an output
// across steps: a state variable does). A kept series as an output hands
// it out so.
Value handedOut(const Value& kept) {
  return detail::copiesOnWrite() ? kept : Value(RealSeries(kept.asRealSeries()));
}

// The kept series without its first `drop` elements, resized to `size`,
// ready to be written.
RealSeries& rewritable(Value& kept, size_t drop, size_t size) {
  RealSeries& series = kept.mutableRealSeries();
  series.erase(series.begin(), series.begin() + static_cast<ptrdiff_t>(std::min(drop, series.size())));
  series.resize(size);
  return series;
}

// The room a kept series computed afresh over `size` elements is made
// with when the next steps extend it: as many again. They append to it in
// place, where a series made to its size would move whole to a larger
// block at the first of them, into memory not touched before; one that
// slides by a bar a step gets the block it would grow to at its first
// slide. A recurrence computed afresh because its window moved on is
// computed afresh at the next step too (`extended` false), and gets none.
size_t keptRoom(size_t size, bool extended = true) { return extended ? 2 * size : size; }

// A kept series computed afresh: `size` zeros with the kept room.
RealSeries freshKept(size_t size, bool extended = true) {
  return indicators::zeroSeries(size, keptRoom(size, extended));
}

// The kept line of a recurrence as `size` elements with the kept room, to
// be computed afresh by a caller who writes every one of them. Held by
// `kept` alone (the usual case once the step let go of its output), it is
// refilled in its own block, a new history all the same, and its elements
// are not zeroed first; one that another Value holds (a state, a trace, a
// caller) keeps what it holds, and the kept series becomes a new one. A
// recurrence's lines never drop head elements, so the refill starts at the
// block's front and the next steps append to it in place.
RealSeries& afresh(Value& kept, size_t size, bool extended = true) {
  if (!kept.isRealSeries() || !holdsAlone(kept)) kept = stampedSeries(RealSeries());
  RealSeries& series = kept.mutableRealSeries();
  series.reserve(keptRoom(size, extended));
  series.resize(size);
  return series;
}

using Single = double (*)(SeriesView, int);
using Expanding = RealSeries (*)(SeriesView, int, size_t room);
// Writes the first `count` elements of the expanding series to `out`; none
// where the single value is applied element by element.
using Head = void (*)(SeriesView, int, size_t, double*);

// Turns `kept`, an expanding series over the previous input, into the one
// over `next` (`size` elements), recomputing only what the reuse plan leaves
// out: element(i) gives element i, whole(room) the series afresh and
// head(count, out) its first `count` elements.
template <class Element, class Whole, class First>
void extendWith(const Reuse& reuse, Value& kept, size_t size, Element element, Whole whole, First head) {
  if (reuse.count() == 0) {
    kept = stampedSeries(whole(keptRoom(size)));
    return;
  }
  // Appended bars append to the output too, so it keeps its lineage and a
  // series node reading it extends in turn.
  if (appendsOnly(reuse, kept)) {
    if (reuse.to == size) return;
    RealSeries& tail = scratchTail();
    for (size_t i = reuse.to; i < size; ++i) tail.push_back(element(i));
    slideSeries(kept, 0, tail);
    return;
  }
  RealSeries& out = rewritable(kept, reuse.shift, size);
  head(reuse.from, out.data());
  for (size_t i = reuse.to; i < size; ++i) out[i] = element(i);
}

// The same for the expanding series of `single`.
void extend(const Reuse& reuse, Value& kept, SeriesView next, int period, Single single, Expanding expanding,
            Head head = nullptr) {
  const auto element = [&](size_t i) { return single(next.first(i + 1), period); };
  extendWith(
      reuse, kept, next.size(), element, [&](size_t room) { return expanding(next, period, room); },
      [&](size_t count, double* out) {
        if (head) {
          head(next, period, count, out);
        } else {
          for (size_t i = 0; i < count; ++i) out[i] = element(i);
        }
      });
}

// The Bollinger node's deviations, after its middle line `means`
// (smaSeries over `next`) was extended by the same plan: each element's
// window mean is taken from the line, not summed again.
void extendDeviations(const Reuse& reuse, Value& kept, SeriesView next, int period, SeriesView means) {
  extendWith(
      reuse, kept, next.size(), [&](size_t i) { return indicators::stddevAround(next.first(i + 1), period, means[i]); },
      [&](size_t room) { return indicators::rollingStddevSeriesAround(next, period, means, room); },
      [&](size_t count, double* out) { indicators::stddevHeadAround(next, period, count, means.data(), out); });
}

// How many leading elements of a recurrence's kept output still hold: its
// elements each follow from the one before, so only a plan that keeps the
// start keeps any.
size_t keptStart(const Reuse& reuse, size_t keptSize, size_t nextSize) {
  return reuse.shift == 0 ? std::min({reuse.to, keptSize, nextSize}) : 0;
}

// The kept start of a recurrence that carries state beside its lines (kept
// after their last two elements, `kept` and `kept.before()`): how many
// elements it continues after, and in `previous` the state after the last
// of them; 0 when it starts afresh. An input one bar shorter computes
// nothing and would leave the state before its last element unknown: it
// starts afresh too.
template <class State>
size_t keptStartWithState(const Reuse& reuse, size_t size, size_t nextSize, const State& kept, State& previous) {
  const size_t keep = keptStart(reuse, size, nextSize);
  if (keep > 0 && keep == size) {
    previous = kept;
    return keep;
  }
  if (keep > 0 && keep + 1 == size && keep < nextSize) {
    previous = kept.before();
    return keep;
  }
  return 0;
}

// Turns `kept`, the series of a recurrence over the previous input, into
// the one over `next`, continuing it after the elements the plan keeps:
// whole(next, out) writes it afresh to out[0, size), from(next, i,
// element i - 1, out) its elements from i on.
template <class Whole, class From>
void continueLine(const Reuse& reuse, Value& kept, SeriesView next, Whole whole, From from) {
  const size_t keep = keptStart(reuse, static_cast<size_t>(kept.size()), next.size());
  if (keep == 0) {
    whole(next, afresh(kept, next.size(), reuse.shift == 0).data());
    return;
  }
  const double previous = kept.asRealSeries()[keep - 1];
  if (appendsOnly(reuse, kept)) {
    if (keep == next.size()) return;
    RealSeries& tail = scratchTail();
    tail.resize(next.size() - keep);
    from(next, keep, previous, tail.data());
    slideSeries(kept, 0, tail);
    return;
  }
  RealSeries& out = rewritable(kept, 0, next.size());
  from(next, keep, previous, out.data() + keep);
}

void continueEma(const Reuse& reuse, Value& kept, SeriesView next, int period) {
  continueLine(
      reuse, kept, next, [&](SeriesView s, double* out) { indicators::emaSeriesFrom(s, period, 0, 0.0, out); },
      [&](SeriesView s, size_t i, double previous, double* out) {
        indicators::emaSeriesFrom(s, period, i, previous, out);
      });
}

void continueKama(const Reuse& reuse, Value& kept, SeriesView next, int erPeriod, int fast, int slow) {
  continueLine(
      reuse, kept, next, [&](SeriesView s, double* out) { indicators::kamaSeriesInto(s, erPeriod, fast, slow, out); },
      [&](SeriesView s, size_t i, double previous, double* out) {
        indicators::kamaSeriesFrom(s, erPeriod, fast, slow, i, previous, out);
      });
}

// The supertrend's line and trend (`line`, `trends`) over `next` with its
// ATR series `atr` already extended, continued after the kept elements
// when those end at one of the last two, with the bands after them.
void continueSupertrend(const Reuse& reuse, Value& line, Value& trends, indicators::SupertrendBands& bands,
                        SeriesView next, SeriesView atr, double multiplier) {
  const size_t size = static_cast<size_t>(line.size());
  indicators::SupertrendBands previous;
  const size_t keep = keptStartWithState(reuse, size, next.size(), bands, previous);
  if (keep == 0) {
    const bool extended = reuse.shift == 0;
    RealSeries& l = afresh(line, next.size(), extended);
    RealSeries& t = afresh(trends, next.size(), extended);
    bands = indicators::supertrendFrom(next, atr, multiplier, 0, {}, 1.0, l.data(), t.data());
    return;
  }
  const double trend = trends.asRealSeries()[keep - 1];
  if (keep == size && appendsOnly(reuse, line)) {
    if (keep == next.size()) return;
    const size_t added = next.size() - keep;
    thread_local std::array<RealSeries, 2> tails;
    for (RealSeries& tail : tails) tail.resize(added);
    bands = indicators::supertrendFrom(next, atr, multiplier, keep, previous, trend, tails[0].data(), tails[1].data());
    slideSeries(line, 0, tails[0]);
    slideSeries(trends, 0, tails[1]);
    return;
  }
  RealSeries& l = rewritable(line, 0, next.size());
  RealSeries& t = rewritable(trends, 0, next.size());
  bands = indicators::supertrendFrom(next, atr, multiplier, keep, previous, trend, l.data() + keep, t.data() + keep);
}

// The KAMA node's numbers beside its line, from the line as its evaluator
// takes them.
void writeKamaNumbers(Value& output, const Value& kama, int slopeLookback) {
  const RealSeries& line = kama.asRealSeries();
  const double last = indicators::lastValue(line);
  const double previous = indicators::valueStepsBack(line, slopeLookback).value_or(last);
  const double slope = last - previous;
  const double trend = slope > indicators::kNearZero ? 1.0 : slope < -indicators::kNearZero ? -1.0 : 0.0;
  static const Key kPrevious{"previous"};
  static const Key kSlope{"slope"};
  static const Key kTrend{"trend"};
  output.member(kPrevious) = previous;
  output.member(kSlope) = slope;
  output.member(kTrend) = trend;
}

// The MACD node's lines: first the MACD line, second the signal, third the
// histogram, with the averages after their last two elements. They
// continue after the kept elements when those end at one of the last two.
void continueMacd(const Reuse& reuse, Value& macd, Value& signal, Value& hist, indicators::MacdAverages& averages,
                  SeriesView next, const std::array<int, 3>& periods) {
  const auto [fast, slow, signalPeriod] = periods;
  const size_t size = static_cast<size_t>(macd.size());
  indicators::MacdAverages previous;
  const size_t keep = keptStartWithState(reuse, size, next.size(), averages, previous);
  if (keep == 0) {
    const bool extended = reuse.shift == 0;
    RealSeries& m = afresh(macd, next.size(), extended);
    RealSeries& s = afresh(signal, next.size(), extended);
    RealSeries& h = afresh(hist, next.size(), extended);
    averages = indicators::macdSeriesFrom(next, fast, slow, signalPeriod, 0, {}, m.data(), s.data(), h.data());
    return;
  }
  if (keep == size && appendsOnly(reuse, macd)) {
    if (keep == next.size()) return;
    const size_t added = next.size() - keep;
    thread_local std::array<RealSeries, 3> tails;
    for (RealSeries& tail : tails) tail.resize(added);
    averages = indicators::macdSeriesFrom(next, fast, slow, signalPeriod, keep, previous, tails[0].data(),
                                          tails[1].data(), tails[2].data());
    slideSeries(macd, 0, tails[0]);
    slideSeries(signal, 0, tails[1]);
    slideSeries(hist, 0, tails[2]);
    return;
  }
  RealSeries& m = rewritable(macd, 0, next.size());
  RealSeries& s = rewritable(signal, 0, next.size());
  RealSeries& h = rewritable(hist, 0, next.size());
  averages = indicators::macdSeriesFrom(next, fast, slow, signalPeriod, keep, previous, m.data() + keep,
                                        s.data() + keep, h.data() + keep);
}

// The bands around `middle` and `width` after both were extended by the
// same reuse plan; `extended`: whether the next steps extend bands computed
// afresh (see keptRoom).
void extendBands(const Reuse& reuse, const Value& middle, const Value& width, double multiplier, Value& upper,
                 Value& lower, bool extended = true) {
  const SeriesView m = middle.asRealSeries();
  const double* d = width.asRealSeries().data();
  if (reuse.count() == 0) {
    RealSeries fresh = freshKept(m.size(), extended);
    RealSeries below = freshKept(m.size(), extended);
    indicators::fillBands(m.data(), d, multiplier, fresh.data(), below.data(), 0, m.size());
    upper = stampedSeries(std::move(fresh));
    lower = stampedSeries(std::move(below));
    return;
  }
  if (appendsOnly(reuse, upper) && appendsOnly(reuse, lower)) {
    const size_t added = m.size() - reuse.to;
    if (added == 0) return;
    RealSeries& above = scratchTail();
    above.resize(added);
    RealSeries below(added);
    indicators::fillBands(m.data() + reuse.to, d + reuse.to, multiplier, above.data(), below.data(), 0, added);
    slideSeries(upper, 0, above);
    slideSeries(lower, 0, below);
    return;
  }
  RealSeries& up = rewritable(upper, reuse.shift, m.size());
  RealSeries& down = rewritable(lower, reuse.shift, m.size());
  indicators::fillBands(m.data(), d, multiplier, up.data(), down.data(), 0, reuse.from);
  indicators::fillBands(m.data(), d, multiplier, up.data(), down.data(), reuse.to, m.size());
}

// The channel's middle line between `upper` and `lower` after both were
// extended by the same reuse plan.
void extendMiddle(const Reuse& reuse, const Value& upper, const Value& lower, Value& middle) {
  const SeriesView u = upper.asRealSeries();
  const SeriesView l = lower.asRealSeries();
  const auto fill = [&](double* out, size_t from, size_t to, size_t at) {
    for (size_t i = from; i < to; ++i) out[i - at] = (u[i] + l[i]) / 2.0;
  };
  if (reuse.count() == 0) {
    RealSeries fresh = freshKept(u.size());
    fill(fresh.data(), 0, u.size(), 0);
    middle = stampedSeries(std::move(fresh));
    return;
  }
  if (appendsOnly(reuse, middle)) {
    if (reuse.to == u.size()) return;
    RealSeries& tail = scratchTail();
    tail.resize(u.size() - reuse.to);
    fill(tail.data(), reuse.to, u.size(), reuse.to);
    slideSeries(middle, 0, tail);
    return;
  }
  RealSeries& out = rewritable(middle, reuse.shift, u.size());
  fill(out.data(), 0, reuse.from, 0);
  fill(out.data(), reuse.to, u.size(), 0);
}

}  // namespace

BlueprintIndicatorNodeEvaluator::BlueprintIndicatorNodeEvaluator(BlueprintIndicatorRegistry::Evaluator evaluator,
                                                                 Form form, QString nodeId, Value params, int period)
    : evaluator_(evaluator), form_(form), nodeId_(std::move(nodeId)), params_(std::move(params)), period_(period) {}

QStringList BlueprintIndicatorNodeEvaluator::heldStateKeys(const QString& schemaId, const QString& nodeId) {
  using namespace runtime;
  if (schemaId == QStringLiteral("indicator.stoch")) return {keys::stochK(nodeId), keys::stochD(nodeId)};
  if (schemaId == QStringLiteral("indicator.stoch_rsi"))
    return {keys::stochRsiSource(nodeId), keys::stochRsiK(nodeId), keys::stochRsiD(nodeId)};
  if (schemaId == QStringLiteral("indicator.parabolic_sar"))
    return {keys::psarSar(nodeId), keys::psarEp(nodeId), keys::psarAf(nodeId), keys::psarTrend(nodeId)};
  if (schemaId == QStringLiteral("indicator.obv")) return {keys::obvValue(nodeId)};
  return {};
}

std::shared_ptr<BlueprintIndicatorNodeEvaluator> BlueprintIndicatorNodeEvaluator::create(const QString& schemaId,
                                                                                         const QString& nodeId,
                                                                                         const Value& params) {
  const auto evaluator = BlueprintIndicatorRegistry::evaluatorFor(schemaId);
  if (!evaluator) return nullptr;
  const Value safeParams = params.isMap() ? params : Value::map();
  const indicators::SeriesKernel* kernel = indicators::seriesKernelFor(schemaId);
  auto spec = seriesForm(schemaId);
  if (kernel) spec = FormSpec{Form::kernel, kernel->fallback, kernel->min, kernel->max};
  // The parameters as their evaluators read them.
  Value noState = Value::map();
  const Value noInputs = Value::map();
  const BlueprintIndicatorContext context(nodeId, safeParams, noInputs, noState);
  const int period =
      spec ? context.intParam(QString::fromLatin1(spec->period), spec->fallback, spec->min, spec->max) : 0;
  auto node = std::make_shared<BlueprintIndicatorNodeEvaluator>(evaluator, spec ? spec->form : Form::plain, nodeId,
                                                                params, period);
  if (spec && spec->form == Form::macd) {
    node->periods_ = {context.intParam(QStringLiteral("fastPeriod"), 12, 2, 300),
                      context.intParam(QStringLiteral("slowPeriod"), 26, 2, 300),
                      context.intParam(QStringLiteral("signalPeriod"), 9, 2, 200)};
  }
  if (spec && spec->form == Form::kama) {
    node->periods_ = {context.intParam(QStringLiteral("fastPeriod"), 2, 1, 50),
                      context.intParam(QStringLiteral("slowPeriod"), 30, 2, 300),
                      context.intParam(QStringLiteral("slopeLookback"), 5, 1, 50)};
  }
  if (spec && spec->form == Form::keltner) {
    node->keltnerEmaPeriod_ = context.intParam(QStringLiteral("emaPeriod"), 20, 2, 300);
    node->multiplier_ = context.doubleParam(QStringLiteral("multiplier"), 2.0, 0.1, 20.0);
  }
  if (spec && spec->form == Form::supertrend)
    node->multiplier_ = context.doubleParam(QStringLiteral("multiplier"), 3.0, 0.1, 20.0);
  node->kernel_ = kernel;
  node->heldStateKeys_ = heldStateKeys(schemaId, nodeId);
  return node;
}

Value BlueprintIndicatorNodeEvaluator::evaluatePlain(const Value& inputs, Value& runtimeState,
                                                     Value* keptOutput) const {
  const BlueprintIndicatorContext context(nodeId_, params_, inputs, runtimeState, keptOutput);
  return evaluator_(context);
}

const Value& BlueprintIndicatorNodeEvaluator::placedRead(const runtime::RuntimeNodeInputs& read, const Key& key,
                                                         indicators::InputPlaces::Read& kept) {
  runtime::RuntimeNodeInputs::Place place{kept.index.load(std::memory_order_relaxed),
                                          kept.text.load(std::memory_order_relaxed)};
  const void* const was = place.text;
  const Value& value = read.getPlaced(key, place);
  if (place.text != was) {
    kept.index.store(place.index, std::memory_order_relaxed);
    kept.text.store(place.text, std::memory_order_relaxed);
  }
  return value;
}

// The "series" input read by key, first where it stood the last time.
const Value& BlueprintIndicatorNodeEvaluator::seriesRead(const runtime::RuntimeNodeInputs& read) const {
  return placedRead(read, indicators::detail::kSeriesEntry, places_.readSeries);
}

namespace {

const Key kHighEntry{"high"};
const Key kLowEntry{"low"};

}  // namespace

// The ADX node's prices as BlueprintIndicatorContext::priceInputs reads
// them where its close, high and low ports each hold a non-empty real
// series: those series as they stand, with no input map made, no entry
// copied and the period read once. Any other input takes the evaluator's
// way.
Value BlueprintIndicatorNodeEvaluator::evaluateAdx(const Value& inputs, Value& runtimeState, Value* keptOutput,
                                                   const runtime::RuntimeNodeInputs* read) const {
  using indicators::detail::realSeriesElements;
  const auto input = [&](const Key& key, indicators::InputPlaces::Read& place) {
    return realSeriesElements(read ? &placedRead(*read, key, place) : &inputs.get(key));
  };
  const SeriesView close = input(indicators::detail::kCloseEntry, pricePlaces_[0]);
  const SeriesView high = input(kHighEntry, pricePlaces_[1]);
  const SeriesView low = input(kLowEntry, pricePlaces_[2]);
  if (close.empty() || high.empty() || low.empty())
    return evaluatePlain(read ? read->map() : inputs, runtimeState, keptOutput);
  return indicators::adxOutput(BlueprintIndicatorContext(nodeId_, params_, inputs, runtimeState, keptOutput), close,
                               high, low, period_);
}

// A kernel given its input map (evaluate() reads a view in line): the
// "series" entry as it stands; a map holding nothing there reads as a
// missing one.
Value BlueprintIndicatorNodeEvaluator::evaluateKernel(const Value& inputs, Value& runtimeState,
                                                      Value* keptOutput) const {
  const Value* series =
      inputs.isMap() ? indicators::detail::placedEntry(inputs.asMap(), indicators::detail::kSeriesEntry, places_.series)
                     : nullptr;
  // Any other input goes the evaluator's way, which reads it as the kernel
  // would be given it.
  Value out = indicators::evaluateDirect(*kernel_, period_, series, places_, keptOutput);
  if (out.isNull()) out = evaluatePlain(inputs, runtimeState, keptOutput);
  return out;
}

namespace {

// The "series" input `series` as BlueprintIndicatorContext::seriesInputOf
// reads it. A candle bundle's "close" entry, which decides when it holds a
// non-empty real series, is looked for first at the slot it held last
// (`closePlace`, checked at each use), not by a hash probe every bar; any
// other input takes the whole read, made in `made`.
const Value& placedSeriesInput(const Value& series, std::atomic<std::uint32_t>& closePlace, Value& made) {
  const Value* close =
      series.isMap() ? indicators::detail::placedEntry(series.asMap(), indicators::detail::kCloseEntry, closePlace)
                     : &series;
  if (close && close->kind() == Value::Kind::realSeries && close->size() > 0) return *close;
  made = BlueprintIndicatorContext::seriesInputOf(series);
  return made;
}

const Key kValuePort{"value"};
const Key kSeriesEntry{"series"};
const Key kUpperPort{"upper"};
const Key kMiddlePort{"middle"};
const Key kLowerPort{"lower"};
const Key kMacdPort{"macd"};
const Key kSignalPort{"signal"};
const Key kHistPort{"hist"};
const Key kTrendPort{"trend"};

// One line of an output: {"value": the last element, "series": the series}
// under its port.
struct Line {
  const Key* port = nullptr;
  const Value* kept = nullptr;
  double fallback = 0.0;
};

// With copy-on-write the last output is kept and written again in place:
// a caller still holding it makes a write copy the level it walks, and one
// that let go of it leaves nothing to copy. Its series entries are let go
// of first, so that extending the kept series copies none of them unless a
// caller still holds one. Otherwise the output is made anew.
// The entry of `key` in `map` (made when missing, as Value::member makes
// it), looked for first at `at`: the kept output keeps the layout it was
// made with (the lines in order, each its value and then its series), so
// its entries stand at their places and no hash is probed for them.
Value& placedMember(Value& map, size_t at, const Key& key) {
  ValueMap& entries = map.mutableMap();
  if (at < entries.size()) {
    auto it = entries.begin() + static_cast<std::ptrdiff_t>(at);
    if (indicators::detail::isKeyText(it->first, key)) return it.value();
  }
  return map.member(key);
}

// The value and series entries of each line of a kept output, found where
// its layout puts them when the step lets go of its series, and written
// there again when the step ends: nothing else writes the output between
// the two, and entries found at their places were not inserted, so none has
// moved. Empty (`count` 0) when the layout is not the one made, which the
// lookups by key then mend.
struct LineEntries {
  struct Entry {
    Value* value = nullptr;
    Value* series = nullptr;
  };
  std::array<Entry, 3> lines;
  size_t count = 0;
};

// The entry at `at` when its key is `key`; null otherwise.
Value* entryAt(ValueMap& entries, size_t at, const Key& key) {
  if (at >= entries.size()) return nullptr;
  auto it = entries.begin() + static_cast<std::ptrdiff_t>(at);
  return indicators::detail::isKeyText(it->first, key) ? &it.value() : nullptr;
}

LineEntries placedLines(Value& output, std::span<const Line> lines) {
  LineEntries found;
  if (lines.size() > found.lines.size()) return found;
  ValueMap& entries = output.mutableMap();
  for (size_t i = 0; i < lines.size(); ++i) {
    Value* entry = entryAt(entries, i, *lines[i].port);
    if (!entry || !entry->isMap()) return found;
    ValueMap& members = entry->mutableMap();
    Value* value = entryAt(members, 0, kValuePort);
    Value* series = entryAt(members, 1, kSeriesEntry);
    if (!value || !series) return found;
    found.lines[i] = {value, series};
  }
  found.count = lines.size();
  return found;
}

LineEntries releaseLines(Value& output, std::span<const Line> lines) {
  if (!detail::copiesOnWrite() || !output.isMap()) {
    output = Value();
    return {};
  }
  const LineEntries found = placedLines(output, lines);
  if (found.count == lines.size()) {
    for (size_t i = 0; i < found.count; ++i) *found.lines[i].series = Value();
    return found;
  }
  for (size_t i = 0; i < lines.size(); ++i)
    placedMember(placedMember(output, i, *lines[i].port), 1, kSeriesEntry) = Value();
  return {};
}

void refillLines(Value& output, std::span<const Line> lines, const LineEntries& found) {
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    const double last = indicators::lastValue(line.kept->asRealSeries(), line.fallback);
    if (found.count == lines.size()) {
      found.lines[i].value->assignReal(last);
      *found.lines[i].series = *line.kept;
      continue;
    }
    Value& entry = placedMember(output, i, *line.port);
    placedMember(entry, 0, kValuePort) = Value(last);
    placedMember(entry, 1, kSeriesEntry) = *line.kept;
  }
}

}  // namespace

Value BlueprintIndicatorNodeEvaluator::outputOf(const Window& window) const {
  using indicators::sharedSeriesValue;
  switch (form_) {
    case Form::rsi:
      return Value::object({{QStringLiteral("value"), sharedSeriesValue(handedOut(window.first), 50.0)}});
    case Form::bands:
    case Form::donchian:
    case Form::keltner:
      return indicators::sharedChannelValue(handedOut(window.upper), handedOut(window.first),
                                            handedOut(window.lower));
    case Form::supertrend:
      return Value::object({{QStringLiteral("value"), sharedSeriesValue(handedOut(window.first))},
                            {QStringLiteral("trend"), sharedSeriesValue(handedOut(window.third), 1.0)}});
    case Form::kama:
      return Value::object({{QStringLiteral("value"), sharedSeriesValue(handedOut(window.first))},
                            {QStringLiteral("previous"), 0.0},
                            {QStringLiteral("slope"), 0.0},
                            {QStringLiteral("trend"), 0.0}});
    case Form::macd:
      return Value::object({{QStringLiteral("macd"), sharedSeriesValue(handedOut(window.first))},
                            {QStringLiteral("signal"), sharedSeriesValue(handedOut(window.second))},
                            {QStringLiteral("hist"), sharedSeriesValue(handedOut(window.third))}});
    default:
      return Value::object({{QStringLiteral("value"), sharedSeriesValue(handedOut(window.first))}});
  }
}

Value BlueprintIndicatorNodeEvaluator::evaluateOther(const Value& inputs, Value& runtimeState, Value* keptOutput,
                                                     const runtime::RuntimeNodeInputs* read) {
  if (form_ == Form::kernel) return evaluateKernel(inputs, runtimeState, keptOutput);
  if (form_ == Form::adx) return evaluateAdx(inputs, runtimeState, keptOutput, read);
  if (form_ == Form::plain) return evaluatePlain(read ? read->map() : inputs, runtimeState, keptOutput);
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return evaluatePlain(read ? read->map() : inputs, runtimeState, keptOutput);

  // Read in place where the input holds its series as it stands: no
  // reference count round trip for the copy.
  Value parsed;
  const Value& input = read
                           ? placedSeriesInput(placedSeries(*read), places_.close, parsed)
                           : (parsed = BlueprintIndicatorContext(nodeId_, params_, inputs, runtimeState).seriesInput());
  if (!window_) window_ = std::make_unique<Window>();
  Window& w = *window_;
  // The very series of the last evaluation (a node evaluated again within
  // its step): nothing writes a series that another value holds, so the
  // last output still holds. So does one whose stamp says it is the same
  // elements.
  const SeriesStamp stamp = seriesStamp(input);
  const size_t size = static_cast<size_t>(input.size());
  // The supertrend writes its last trend and bands to the state at every
  // evaluation, as its evaluator does.
  const auto done = [&]() -> const Value& {
    if (form_ == Form::supertrend)
      indicators::writeSupertrendState(runtimeState, nodeId_, indicators::lastValue(w.third.asRealSeries(), 1.0),
                                       w.bands.upper, w.bands.lower);
    return w.output;
  };
  if (input.sameRef(w.input) || sameStampedSeries(w.stamp, w.size, stamp, size)) return done();
  const Line single[] = {{&kValuePort, &w.first, form_ == Form::rsi ? 50.0 : 0.0}};
  const Line bands[] = {{&kUpperPort, &w.upper, 0.0}, {&kMiddlePort, &w.first, 0.0}, {&kLowerPort, &w.lower, 0.0}};
  const Line macd[] = {{&kMacdPort, &w.first, 0.0}, {&kSignalPort, &w.second, 0.0}, {&kHistPort, &w.third, 0.0}};
  const Line supertrend[] = {{&kValuePort, &w.first, 0.0}, {&kTrendPort, &w.third, 1.0}};
  const bool channel = form_ == Form::bands || form_ == Form::donchian || form_ == Form::keltner;
  const std::span<const Line> lines = channel                     ? std::span<const Line>(bands)
                                      : form_ == Form::macd       ? std::span<const Line>(macd)
                                      : form_ == Form::supertrend ? std::span<const Line>(supertrend)
                                                                  : std::span<const Line>(single);
  const LineEntries entries = releaseLines(w.output, lines);
  const SeriesView next = input.asRealSeries();
  // A stamped input that continues the kept one says what changed; any
  // other is compared with the kept one.
  const std::optional<Reuse> stamped = stampedReuse(w.stamp, w.size, input, period_);
  const Reuse reuse = stamped ? *stamped : planReuse(std::as_const(w.input).asRealSeries(), next, period_);
  using namespace indicators;
  switch (form_) {
    case Form::sma:
      extend(reuse, w.first, next, period_, sma, smaSeries, smaHead);
      break;
    case Form::rsi:
      extend(reuse, w.first, next, period_, rsi, rsiSeries, rsiHead);
      break;
    case Form::vwap:
      extend(reuse, w.first, next, period_, vwapApprox, vwapApproxSeries);
      break;
    case Form::bands:
      extend(reuse, w.first, next, period_, sma, smaSeries, smaHead);
      extendDeviations(reuse, w.second, next, period_, std::as_const(w.first).asRealSeries());
      extendBands(reuse, w.first, w.second, 2.0, w.upper, w.lower);
      break;
    case Form::donchian:
      extend(reuse, w.upper, next, period_, highestValue, highestSeries);
      extend(reuse, w.lower, next, period_, lowestValue, lowestSeries);
      extendMiddle(reuse, w.upper, w.lower, w.first);
      break;
    case Form::ema:
      continueEma(reuse, w.first, next, period_);
      break;
    case Form::macd:
      continueMacd(reuse, w.first, w.second, w.third, w.averages, next, periods_);
      break;
    case Form::kama:
      continueKama(reuse, w.first, next, period_, periods_[0], periods_[1]);
      break;
    case Form::supertrend:
      extend(reuse, w.second, next, period_, atr, atrSeries);
      continueSupertrend(reuse, w.first, w.third, w.bands, next, w.second.asRealSeries(), multiplier_);
      break;
    case Form::keltner:
      // The width is windowed; the middle line starts afresh with a window
      // that moved on, and so then do the bands.
      extend(reuse, w.second, next, period_, atr, atrSeries);
      continueEma(reuse, w.first, next, keltnerEmaPeriod_);
      extendBands(reuse.shift == 0 ? reuse : Reuse{}, w.first, w.second, multiplier_, w.upper, w.lower,
                  reuse.shift == 0);
      break;
    case Form::plain:
    case Form::kernel:
    case Form::adx:
      break;
  }
  // An input its stamps followed is not held: holding it would make the
  // next slide of its source copy the whole history, every step. Any other
  // is held to be compared with the next one.
  w.input = stamped ? Value() : input;
  w.stamp = stamp;
  w.size = size;
  if (w.output.isMap()) {
    refillLines(w.output, lines, entries);
  } else {
    w.output = outputOf(w);
  }
  if (form_ == Form::kama) writeKamaNumbers(w.output, w.first, periods_[2]);
  return done();
}

}  // namespace kw
