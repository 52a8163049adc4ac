#pragma once

#include "blueprint_core/models/blueprint_document.h"
#include "blueprint_core/services/blueprint_compile_result.h"

namespace kw {

// What the package codec needs of the blueprint compiler: validate a
// document against the node catalog and, when no error was found, build its
// compiled plan. Problems of the graph come back as issues, not as thrown
// errors. The compiler itself is built over a node catalog and implements
// this; tests give the codec a stand-in.
class BlueprintCompilerService {
 public:
  virtual ~BlueprintCompilerService() = default;
  virtual BlueprintCompileResult compile(const BlueprintDocumentPtr& document) = 0;
};

}  // namespace kw
