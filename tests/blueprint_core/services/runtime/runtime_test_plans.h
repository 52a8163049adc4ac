#pragma once
// Plans compiled with the real compiler and catalog for the runtime's tests.
#include "blueprint_core/models/blueprint_node_catalog.h"
#include "blueprint_core/services/blueprint_compiler_service.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace kw::test {

inline std::shared_ptr<const CompiledBlueprint> compilePlan(const BlueprintDocumentPtr& document) {
  BlueprintCompilerService compiler(BlueprintNodeCatalog::instance());
  auto result = compiler.compile(document);
  EXPECT_TRUE(result.ok) << (result.issues.empty() ? "" : result.issues[0].message.toStdString());
  if (!result.ok) throw std::runtime_error("the test document does not compile");
  return std::make_shared<const CompiledBlueprint>(*result.compiled);
}

}  // namespace kw::test
