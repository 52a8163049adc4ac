#include "pages/main/footer/footer_latency_level.h"

#include "pages/main/footer/main_footer_style.h"

namespace kw {

FooterLatencyLevel FooterLatencyLevel::of(std::optional<qint64> latencyMs) {
  const MainFooterStyle& st = kMainFooterStyle;
  if (!latencyMs) return {QStringLiteral("assets/svg/signal_0.svg"), QStringLiteral("--"), st.latencyNone};
  const qint64 ms = *latencyMs;
  const QString text = QString::number(ms) + QStringLiteral("ms");
  if (ms < 500) return {QStringLiteral("assets/svg/signal_4.svg"), text, st.latencyGood};
  if (ms < 1000) return {QStringLiteral("assets/svg/signal_3.svg"), text, st.latencyGood};
  if (ms < 3000) return {QStringLiteral("assets/svg/signal_2.svg"), text, st.latencySlow};
  return {QStringLiteral("assets/svg/signal_1.svg"), text, st.latencyBad};
}

}  // namespace kw
