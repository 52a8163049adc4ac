// The package codec with the real compiler behind its protected exports.

#include "blueprint_core/models/blueprint_node_catalog.h"
#include "blueprint_core/models/blueprint_runtime_bundle.h"
#include "blueprint_core/models/catalog_test_locale.h"
#include "blueprint_core/services/blueprint_compiler_documents.h"
#include "blueprint_core/services/blueprint_file_codec_service.h"
#include "blueprint_core/services/blueprint_state_error.h"
#include "blueprint_core/services/package_test_support.h"
#include "foundation/scheduler.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using Codec = BlueprintFileCodecService;
using test::eventWire;
using test::node;
using test::wire;

// A bar event wired to a market order, plus a risk node. The risk node is present either way;
// guarded only decides whether its intent reaches the order's riskInputs, which is what lets the
// document compile.
BlueprintDocumentPtr protectedStrategy(bool guarded) {
  BlueprintConnectionList wires = {eventWire("e1", "bar", "out", "ord")};
  if (guarded) wires.push_back(wire("w1", "risk", "intent", "ord", "riskInputs"));
  return test::document(
      {node("bar", "event.on_bar"), node("ord", "order.place_market"), node("risk", "risk.kill_switch")}, wires,
      Value::object({{"visibility", "protected"}}));
}

class BlueprintFileCodecCompilerTest : public test::CatalogLocaleTest {
 protected:
  // Holds the clock at a fixed time, and is declared first so that it is in place before codec_ is
  // built.
  ScopedManualTime time_{1'700'000'000'000};
  Codec codec_{BlueprintNodeCatalog::instance(), std::make_shared<test::FixedPathDialogs>()};
};

TEST_F(BlueprintFileCodecCompilerTest, ProtectedExportOfADocumentWithAnErrorIsRefused) {
  // The order has no risk input: an error, so there is no plan to ship.
  try {
    // Returning normally is the failure here; an exception of another type would escape the catch
    // and fail the test too.
    codec_.encodeDocumentBytes(protectedStrategy(false), Codec::Container::zip);
    ADD_FAILURE() << "exported";
  } catch (const BlueprintStateError& e) {
    EXPECT_EQ(e.text(), Codec::kMustCompileMessage);
  }
}

TEST_F(BlueprintFileCodecCompilerTest, ProtectedExportShipsTheCompiledPlan) {
  const BlueprintDocumentPtr doc = protectedStrategy(true);
  const QByteArray bytes = codec_.encodeDocumentBytes(doc, Codec::Container::json);
  const Value bundle = test::parseJson(bytes).value("runtimeBundle");
  ASSERT_TRUE(bundle.isMap());
  const CompiledBlueprint plan = BlueprintRuntimeBundle::fromJson(bundle).toCompiledBlueprint();
  // The package names nodes neutrally in document order: bar, ord, risk.
  EXPECT_EQ(plan.dataTopoOrder, QStringList({"n_1", "n_3", "n_2"}));
  // risk is the third node in the list, hence n_3. It stands before the order, n_2, in the data
  // order above because its intent feeds the order.
  EXPECT_EQ(plan.riskNodeIds, QStringList({"n_3"}));
}

}  // namespace
}  // namespace kw
