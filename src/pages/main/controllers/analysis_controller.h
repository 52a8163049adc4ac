#pragma once

#include "foundation/service_registry.h"
#include "pages/main/controllers/analysis_state.h"

#include <memory>

namespace kw {

// The analysis page's controller; the page comes with a later issue.
class AnalysisController : public Service {
 public:
  explicit AnalysisController(std::unique_ptr<AnalysisState> state) : state_(std::move(state)) {}

  AnalysisState& state() const { return *state_; }

 private:
  std::unique_ptr<AnalysisState> state_;
};

}  // namespace kw
