#pragma once

#include "foundation/observable.h"

#include <QString>

namespace kw {

// What the analysis page shows; for now only its title, empty at start.
struct AnalysisState {
  ObservableValue<QString> title{QString()};
};

}  // namespace kw
