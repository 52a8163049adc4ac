#pragma once

#include "kit/style/kit_color.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace kw {

// How the footer shows one latency measurement: the signal picture, the
// text ("86ms", "--" when there is none) and the text's colour.
struct FooterLatencyLevel {
  QString iconPath;
  QString text;
  KitColor color;

  bool operator==(const FooterLatencyLevel&) const = default;

  // Below 500 ms four bars, below 1000 three, below 3000 two, else one;
  // no measurement none.
  static FooterLatencyLevel of(std::optional<qint64> latencyMs);
};

}  // namespace kw
