#include "blueprint_core/indicators/indicator_node_evaluator.h"

#include "blueprint_core/indicators/indicator_context.h"
#include "blueprint_core/indicators/indicator_utils.h"
#include "blueprint_core/models/blueprint_runtime_state_keys.h"

#include <algorithm>
#include <cstring>

namespace kw {
namespace {

using indicators::SeriesView;
using Form = BlueprintIndicatorNodeEvaluator::Form;

struct FormSpec {
  Form form;
  int fallback, min, max;  // of the "period" parameter, as the evaluator reads it
};

std::optional<FormSpec> windowedForm(const QString& schemaId) {
  if (schemaId == QStringLiteral("indicator.sma")) return FormSpec{Form::sma, 20, 2, 500};
  if (schemaId == QStringLiteral("indicator.rsi")) return FormSpec{Form::rsi, 14, 2, 300};
  if (schemaId == QStringLiteral("indicator.vwap")) return FormSpec{Form::vwap, 20, 2, 500};
  if (schemaId == QStringLiteral("indicator.bb")) return FormSpec{Form::bands, 20, 2, 300};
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

Reuse planReuse(SeriesView previous, SeriesView next, int period) {
  const size_t warm = static_cast<size_t>(std::max(period, 1));
  const Reuse same{0, 0, matchingPrefix(previous, 0, next)};
  const Reuse moved{1, warm, matchingPrefix(previous, 1, next)};
  return moved.count() > same.count() ? moved : same;
}

using Single = double (*)(SeriesView, int);
using Expanding = RealSeries (*)(SeriesView, int);

// Turns `kept`, the expanding series of `single` over the previous input,
// into the one over `next` in place, recomputing only what the reuse plan
// leaves out.
void extend(const Reuse& reuse, RealSeries& kept, SeriesView next, int period, Single single, Expanding expanding) {
  if (reuse.count() == 0) {
    kept = expanding(next, period);
    return;
  }
  if (reuse.shift == 1) std::copy(kept.begin() + 1, kept.end(), kept.begin());
  kept.resize(next.size());
  for (size_t i = 0; i < reuse.from; ++i) kept[i] = single(next.first(i + 1), period);
  for (size_t i = reuse.to; i < next.size(); ++i) kept[i] = single(next.first(i + 1), period);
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
  const auto spec = windowedForm(schemaId);
  int period = 0;
  if (spec) {
    Value noState = Value::map();
    const Value noInputs = Value::map();
    const BlueprintIndicatorContext context(nodeId, safeParams, noInputs, noState);
    period = context.intParam(QStringLiteral("period"), spec->fallback, spec->min, spec->max);
  }
  auto node = std::make_shared<BlueprintIndicatorNodeEvaluator>(evaluator, spec ? spec->form : Form::plain, nodeId,
                                                                params, period);
  node->heldStateKeys_ = heldStateKeys(schemaId, nodeId);
  return node;
}

Value BlueprintIndicatorNodeEvaluator::evaluatePlain(const Value& inputs, Value& runtimeState) const {
  const BlueprintIndicatorContext context(nodeId_, params_, inputs, runtimeState);
  return evaluator_(context);
}

Value BlueprintIndicatorNodeEvaluator::outputOf(const Window& window) const {
  switch (form_) {
    case Form::rsi:
      return Value::object({{QStringLiteral("value"), indicators::indicatorSeriesValue(window.first, 50.0)}});
    case Form::bands:
      return indicators::bandsValue(window.first, window.second, 2.0);
    default:
      return Value::object({{QStringLiteral("value"), indicators::indicatorSeriesValue(window.first)}});
  }
}

Value BlueprintIndicatorNodeEvaluator::evaluate(const Value& inputs, Value& runtimeState) {
  if (form_ == Form::plain) return evaluatePlain(inputs, runtimeState);
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return evaluatePlain(inputs, runtimeState);

  const BlueprintIndicatorContext context(nodeId_, params_, inputs, runtimeState);
  const Value input = context.seriesInput();
  const SeriesView next = input.asRealSeries();
  if (!window_) window_ = std::make_unique<Window>();
  Window& w = *window_;
  const Reuse reuse = planReuse(w.input, next, period_);
  using namespace indicators;
  switch (form_) {
    case Form::sma:
      extend(reuse, w.first, next, period_, sma, smaSeries);
      break;
    case Form::rsi:
      extend(reuse, w.first, next, period_, rsi, rsiSeries);
      break;
    case Form::vwap:
      extend(reuse, w.first, next, period_, vwapApprox, vwapApproxSeries);
      break;
    case Form::bands:
      extend(reuse, w.first, next, period_, sma, smaSeries);
      extend(reuse, w.second, next, period_, stddev, rollingStddevSeries);
      break;
    case Form::plain:
      break;
  }
  w.input.assign(next.begin(), next.end());
  return outputOf(w);
}

}  // namespace kw
