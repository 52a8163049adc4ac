/*
 * Checks how a stored mount and a blueprint document become something that can run: which account
 * and interval apply, how parameter values are merged, and whether the result compiles. Tests fill
 * a shared fake of the account and settings services, then ask a freshly made binding for an
 * answer. A captured diagnostic sink lets them tell a silent refusal from a reported one. The
 * compile tests start from built-in templates, and the bundle tests first compile one, damage the
 * resulting plan and expect it to be turned down.
 */
#include "blueprint_app/services/mounts/blueprint_mount_binding.h"

#include "blueprint_core/models/blueprint_node_catalog.h"
#include "blueprint_core/models/blueprint_runtime_bundle.h"
#include "blueprint_core/services/blueprint_compiler_service.h"
#include "blueprint_core/services/templates/blueprint_template_library.h"
#include "foundation/diagnostics.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace kw {
namespace {

// Answers from plain fields that a test may set at any point before the call. An empty `current`
// means nobody is logged in, and an empty `interval` means there is no setting to offer.
class FakeBindingServices : public BlueprintMountBindingServices {
 public:
  std::optional<Value> current;
  ValueList rows;
  std::optional<QString> interval;

  std::optional<Value> currentLoggedInAccount() const override { return current; }
  ValueList accounts() const override { return rows; }
  std::optional<QString> defaultInterval() const override { return interval; }
};

// Builds an account row. The binding is expected to derive keys of the form platform, "id", id
// from it, so id 7 on Binance becomes "Binance:id:7".
Value account(const QString& id, const QString& platform) {
  return Value::object({{QStringLiteral("id"), id},
                        {QStringLiteral("platform"), platform},
                        {QStringLiteral("name"), QStringLiteral("acct-") + id}});
}

// Builds a document without nodes, for tests in which only the metadata matters.
BlueprintDocumentPtr documentWith(const Value& metadata) {
  BlueprintDocument::Fields fields;
  fields.id = QStringLiteral("bp_1");
  fields.name = QStringLiteral("Doc");
  fields.version = QStringLiteral("1.0.0");
  fields.metadata = metadata;
  return BlueprintDocument::create(std::move(fields));
}

// Returns null for an unknown id, so tests assert on the result before they rely on it.
BlueprintDocumentPtr templateDocument(const QString& templateId) {
  for (const BlueprintTemplate& entry : BlueprintTemplateLibrary::builtIns()) {
    if (entry.id == templateId) return entry.build();
  }
  return nullptr;
}

class MountBindingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sink captures this fixture, so TearDown() must remove it before `lines` is destroyed.
    setDiagnosticSink([this](const QString& line) { lines << line; });
  }
  void TearDown() override { setDiagnosticSink({}); }

  // Each call makes a new binding over the same services object, so changes to the fake between
  // calls are seen.
  BlueprintMountBinding binding() const { return BlueprintMountBinding(services); }

  std::shared_ptr<FakeBindingServices> services = std::make_shared<FakeBindingServices>();
  QStringList lines;
};

// ---- Account binding -----------------------------------------------------------------

struct BindingCase {
  const char* name;
  bool live;
  // Empty when the mount names no account.
  QString mountKey;
  QString mountPlatform;
  bool loggedIn;        // account 7 on Binance is the current one
  bool knownAccounts;   // accounts 7 (Binance) and 8 (OKX) exist
  // Also decides whether the test expects a binding at all.
  std::optional<QString> expectedKey;  // none: no binding
  QString expectedPlatform;
  // Empty demands that nothing at all is logged. Otherwise exactly one line must appear.
  QString expectedLine;  // a diagnostic line starting with this, or none
};

class MountBindingAccountTest : public MountBindingTest, public ::testing::WithParamInterface<BindingCase> {};

TEST_P(MountBindingAccountTest, BindsOrRefuses) {
  const BindingCase& c = GetParam();
  if (c.loggedIn) services->current = account(QStringLiteral("7"), QStringLiteral("Binance"));
  if (c.knownAccounts) {
    services->rows = {account(QStringLiteral("7"), QStringLiteral("Binance")),
                      account(QStringLiteral("8"), QStringLiteral("OKX"))};
  }
  BlueprintMountBindingSubject mount;
  mount.mountId = QStringLiteral("m1");
  mount.live = c.live;
  mount.accountKey = c.mountKey;
  mount.accountPlatform = c.mountPlatform;
  mount.marketType = QStringLiteral("spot");

  // The document has empty metadata, so the outcome depends on the mount and the services alone.
  const auto bound = binding().resolveRuntimeBinding(*documentWith(Value::map()), mount);
  // Stops the test on a mismatch, which makes the dereference of expectedKey below valid whenever
  // a binding exists.
  ASSERT_EQ(bound.has_value(), c.expectedKey.has_value());
  if (bound) {
    EXPECT_EQ(bound->accountKey, *c.expectedKey);
    EXPECT_EQ(bound->accountPlatform, c.expectedPlatform);
    EXPECT_EQ(bound->marketType, QStringLiteral("spot"));
  }
  // A live mount without a key is refused quietly, while one whose key does not match the login is
  // refused with a message. This branch keeps the two apart.
  if (c.expectedLine.isEmpty()) {
    EXPECT_TRUE(lines.isEmpty()) << lines.join(u'\n').toStdString();
  } else {
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.front().startsWith(c.expectedLine)) << lines.front().toStdString();
  }
}

// Paper mounts always get a binding: their own key if they name one, else the current account,
// else "paper". A key whose account is gone, such as id 99, is kept but loses its platform. Live
// mounts bind only when their key names the logged-in account. The short form "id:7" with platform
// Binance counts as that account and comes back as "Binance:id:7". The case names become part of
// the test names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, MountBindingAccountTest,
    ::testing::Values(
        BindingCase{"PaperNobodyLoggedIn", false, {}, {}, false, false, QStringLiteral("paper"), {}, {}},
        BindingCase{"PaperFallsBackToCurrent", false, {}, {}, true, true, QStringLiteral("Binance:id:7"),
                    QStringLiteral("Binance"), {}},
        BindingCase{"PaperNamesGoneAccount", false, QStringLiteral("Binance:id:99"), QStringLiteral("Binance"), false,
                    true, QStringLiteral("Binance:id:99"), {}, {}},
        BindingCase{"PaperNamesOtherAccount", false, QStringLiteral("OKX:id:8"), QStringLiteral("OKX"), true, true,
                    QStringLiteral("OKX:id:8"), QStringLiteral("OKX"), {}},
        // A live mount never borrows the logged-in account.
        BindingCase{"LiveWithoutKeyWhileLoggedIn", true, {}, {}, true, true, std::nullopt, {}, {}},
        BindingCase{"LiveWithoutKeyNobodyLoggedIn", true, {}, {}, false, false, std::nullopt, {}, {}},
        BindingCase{"LiveOtherAccount", true, QStringLiteral("OKX:id:8"), QStringLiteral("OKX"), true, true,
                    std::nullopt, {}, QStringLiteral("[BlueprintLiveRuntime][account-mismatch] mountId=m1 ")},
        BindingCase{"LiveNobodyLoggedIn", true, QStringLiteral("Binance:id:7"), QStringLiteral("Binance"), false, true,
                    std::nullopt, {}, QStringLiteral("[BlueprintLiveRuntime][account-mismatch] mountId=m1 ")},
        BindingCase{"LiveCurrentAccount", true, QStringLiteral("Binance:id:7"), QStringLiteral("Binance"), true, true,
                    QStringLiteral("Binance:id:7"), QStringLiteral("Binance"), {}},
        BindingCase{"LiveLegacyKeyOfCurrent", true, QStringLiteral("id:7"), QStringLiteral("Binance"), true, true,
                    QStringLiteral("Binance:id:7"), QStringLiteral("Binance"), {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The id alone would match the logged-in account 7, so this shows that the platform has to agree
// as well before a live mount may bind.
TEST_F(MountBindingTest, LiveAccountOnAnotherExchangeIsRefused) {
  // The stored platform says OKX, the account row with that id is on Binance.
  services->current = account(QStringLiteral("7"), QStringLiteral("Binance"));
  services->rows = {account(QStringLiteral("7"), QStringLiteral("Binance"))};
  BlueprintMountBindingSubject mount;
  mount.mountId = QStringLiteral("m2");
  mount.live = true;
  mount.accountKey = QStringLiteral("id:7");
  mount.accountPlatform = QStringLiteral("OKX");

  const auto bound = binding().resolveRuntimeBinding(*documentWith(Value::map()), mount);
  EXPECT_FALSE(bound.has_value());
  ASSERT_EQ(lines.size(), 1);
  // Only the common prefix is checked, which leaves open which reason tag follows it. The mount id
  // must still be named.
  EXPECT_TRUE(lines.front().startsWith(QStringLiteral("[BlueprintLiveRuntime][")));
  EXPECT_TRUE(lines.front().contains(QStringLiteral("mountId=m2"))) << lines.front().toStdString();
}

// ---- Interval --------------------------------------------------------------------------

struct IntervalCase {
  const char* name;
  Value metadata;
  // The app-wide default, with none standing for a service that offers no value.
  std::optional<QString> setting;
  QString expected;
};

class MountBindingIntervalTest : public MountBindingTest, public ::testing::WithParamInterface<IntervalCase> {};

// Sets the default first and then resolves against a document that carries only the metadata of
// the case.
TEST_P(MountBindingIntervalTest, Resolves) {
  services->interval = GetParam().setting;
  EXPECT_EQ(binding().resolveBlueprintInterval(*documentWith(GetParam().metadata)), GetParam().expected);
}

// The order is metadata interval, then the interval inside "execution", then the setting, then
// "1m". Values are trimmed, and one that is blank after trimming counts as missing. In the
// "Execution" case the outer interval is two spaces, so "5m" is taken and the "15m" setting is
// never used.
INSTANTIATE_TEST_SUITE_P(
    Cases, MountBindingIntervalTest,
    ::testing::Values(
        IntervalCase{"Metadata", Value::object({{QStringLiteral("interval"), QStringLiteral(" 4h ")}}),
                     QStringLiteral("15m"), QStringLiteral("4h")},
        IntervalCase{"Execution",
                     Value::object({{QStringLiteral("interval"), QStringLiteral("  ")},
                                    {QStringLiteral("execution"),
                                     Value::object({{QStringLiteral("interval"), QStringLiteral("5m")}})}}),
                     QStringLiteral("15m"), QStringLiteral("5m")},
        IntervalCase{"Settings", Value::map(), QStringLiteral(" 30m"), QStringLiteral("30m")},
        IntervalCase{"BlankSetting", Value::map(), QStringLiteral(" "), QStringLiteral("1m")},
        IntervalCase{"NoSettingsService", Value::map(), std::nullopt, QStringLiteral("1m")}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Identity ----------------------------------------------------------------------------

TEST_F(MountBindingTest, DocumentHashFollowsContent) {
  const BlueprintDocumentPtr first = templateDocument(QStringLiteral("tpl_simple_trend_trading"));
  ASSERT_TRUE(first);
  // A trip through JSON must not change the hash, or a document that was saved and loaded again
  // would look like a different one.
  const BlueprintDocumentPtr same = BlueprintDocument::fromJson(first->toJson());
  const QString hash = BlueprintMountBinding::blueprintDocumentHash(*first);
  // Forty lower-case hex digits, with nothing before or after them.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{40}$")).match(hash).hasMatch()) << hash.toStdString();
  EXPECT_EQ(BlueprintMountBinding::blueprintDocumentHash(*same), hash);

  // The template's own period for this node is not 9, as the compile test below also relies on, so
  // applying the value really changes the content.
  Value values = Value::object({{QStringLiteral("n_trend_ema_fast::period"), 9}});
  const auto changed = BlueprintMountBinding::applyParameterMapsToDocument(
      first, BlueprintMountBinding::projectParameterMapsWithMountValues(first->metadata(), values));
  EXPECT_NE(BlueprintMountBinding::blueprintDocumentHash(*changed), hash);
}

// The order is the display name in the metadata, the document's name, the name stored with the
// mount, and finally some text that is not blank. Results are trimmed, so " Shown " becomes
// "Shown".
TEST_F(MountBindingTest, DisplayNamesFallBackInOrder) {
  const auto named = documentWith(Value::object({{QStringLiteral("displayName"), QStringLiteral(" Shown ")}}));
  EXPECT_EQ(BlueprintMountBinding::blueprintDisplayName(*named), QStringLiteral("Shown"));
  // The document's own display name wins over the stored one.
  EXPECT_EQ(BlueprintMountBinding::mountBlueprintDisplayName(*named, QStringLiteral("Stored")), QStringLiteral("Shown"));

  const auto plain = documentWith(Value::map());
  EXPECT_EQ(BlueprintMountBinding::blueprintDisplayName(*plain), QStringLiteral("Doc"));

  BlueprintDocument::Fields fields;
  // A name of spaces counts as no name, which is what lets the stored name through.
  fields.name = QStringLiteral("  ");
  const auto unnamed = BlueprintDocument::create(std::move(fields));
  EXPECT_EQ(BlueprintMountBinding::mountBlueprintDisplayName(*unnamed, QStringLiteral(" Stored ")),
            QStringLiteral("Stored"));
  // With no usable name left the exact wording is open, but the user must still get something to
  // read.
  EXPECT_FALSE(BlueprintMountBinding::mountBlueprintDisplayName(*unnamed, QStringLiteral(" ")).trimmed().isEmpty());
}

// ---- Parameters ------------------------------------------------------------------------------

Value parameter(const QString& nodeId, const QString& paramKey, const Value& value) {
  // Builds the flat form of a parameter entry, with the node id and key at the top level. The
  // projection test writes out the nested "mapping" form by hand.
  return Value::object({{QStringLiteral("nodeId"), nodeId},
                        {QStringLiteral("paramKey"), paramKey},
                        {QStringLiteral("value"), value},
                        {QStringLiteral("label"), paramKey}});
}

// Five entries go in and two come out. The duplicate, the one without a node id and the one that
// is not a map are dropped. The mount value 21 replaces 14 for n1::period, and n2::qty has no
// mount value and keeps its default of 1.5.
TEST_F(MountBindingTest, ProjectionTakesMountValuesOncePerParameter) {
  Value list = Value::list();
  list.append(parameter(QStringLiteral("n1"), QStringLiteral("period"), 14));
  list.append(parameter(QStringLiteral("n1"), QStringLiteral("period"), 99));  // listed twice: first wins
  // The nested form, with spaces around the node id that must be trimmed before the id "n2::qty"
  // is built.
  list.append(Value::object({{QStringLiteral("mapping"),
                              Value::object({{QStringLiteral("nodeId"), QStringLiteral(" n2 ")},
                                             {QStringLiteral("paramKey"), QStringLiteral("qty")}})},
                             {QStringLiteral("defaultValue"), 1.5}}));
  // An empty node id gives the value nowhere to go, so the entry is skipped.
  list.append(parameter(QString(), QStringLiteral("skipped"), 1));
  list.append(QStringLiteral("not a map"));
  // An empty customParameters list does not hide parameterSchema, which is read instead.
  const Value metadata = Value::object({{QStringLiteral("customParameters"), Value::list()},
                                        {QStringLiteral("parameterSchema"), list}});
  // The value for other::x matches no listed parameter and must not add an entry.
  const Value values = Value::object({{QStringLiteral("n1::period"), 21}, {QStringLiteral("other::x"), 3}});

  const ValueList projected = BlueprintMountBinding::projectParameterMapsWithMountValues(metadata, values);
  ASSERT_EQ(projected.size(), 2u);
  EXPECT_EQ(projected[0].value(QStringLiteral("id")), Value(QStringLiteral("n1::period")));
  EXPECT_EQ(projected[0].value(QStringLiteral("value")), Value(21));
  // The mount value replaces the default too, so the two cannot disagree later on.
  EXPECT_EQ(projected[0].value(QStringLiteral("defaultValue")), Value(21));
  EXPECT_EQ(projected[0].value(QStringLiteral("label")), Value(QStringLiteral("period")));
  EXPECT_EQ(projected[1].value(QStringLiteral("id")), Value(QStringLiteral("n2::qty")));
  EXPECT_EQ(projected[1].value(QStringLiteral("value")), Value(1.5));
  EXPECT_EQ(projected[1].value(QStringLiteral("mapping")).value(QStringLiteral("nodeId")), Value(QStringLiteral("n2")));
  // The source lists are left as they were.
  EXPECT_EQ(list.at(2).value(QStringLiteral("mapping")).value(QStringLiteral("nodeId")), Value(QStringLiteral(" n2 ")));
}

// A key present with a null value is different from a missing key. The null must override 14
// instead of falling back to it.
TEST_F(MountBindingTest, ProjectionKeepsAStoredNullValue) {
  Value list = Value::list();
  list.append(parameter(QStringLiteral("n1"), QStringLiteral("period"), 14));
  const ValueList projected = BlueprintMountBinding::projectParameterMapsWithMountValues(
      Value::object({{QStringLiteral("customParameters"), list}}),
      Value::object({{QStringLiteral("n1::period"), Value()}}));
  ASSERT_EQ(projected.size(), 1u);
  EXPECT_TRUE(projected[0].value(QStringLiteral("value")).isNull());
}

// ---- Compilation ------------------------------------------------------------------------------

BlueprintMountBindingSubject futuresMount() {
  // Leaves `live` unset, and the compiled plan is expected to report "paper". The 20x leverage and
  // the period of 9 are the values that later tests look for in the plan.
  BlueprintMountBindingSubject mount;
  mount.mountId = QStringLiteral("mount_42");
  mount.symbol = QStringLiteral("BTCUSDT");
  mount.marketType = QStringLiteral("futures");
  mount.leverage = 20;
  mount.parameterValues = Value::object({{QStringLiteral("n_trend_ema_fast::period"), 9}});
  return mount;
}

// The interval and market type come from the binding and not from the mount, so a test can let the
// two disagree on the market.
BlueprintTradeRuntimeBinding boundTo(const QString& market) {
  return {QStringLiteral("Binance:id:7"), QStringLiteral("Binance"), QStringLiteral("15m"), market};
}

// Returns null when no node has the id.
BlueprintNodePtr nodeById(const BlueprintDocument& document, const QString& id) {
  for (const BlueprintNodePtr& node : document.nodes()) {
    if (node->id() == id) return node;
  }
  return nullptr;
}

TEST_F(MountBindingTest, CompiledPlanCarriesMountValuesAndIdentity) {
  const BlueprintDocumentPtr document = templateDocument(QStringLiteral("tpl_simple_trend_trading"));
  ASSERT_TRUE(document);
  // The account key and interval checked below come from the binding, the mount id, symbol,
  // leverage and period from the mount.
  const auto compiled = binding().compileForMount(document, futuresMount(), boundTo(QStringLiteral("futures")));
  ASSERT_TRUE(compiled.has_value());

  const Value& metadata = compiled->document->metadata();
  EXPECT_EQ(metadata.value(QStringLiteral("runtimeMode")), Value(QStringLiteral("paper")));
  EXPECT_EQ(metadata.value(QStringLiteral("mountId")), Value(QStringLiteral("mount_42")));
  EXPECT_EQ(metadata.value(QStringLiteral("accountKey")), Value(QStringLiteral("Binance:id:7")));
  EXPECT_EQ(metadata.value(QStringLiteral("leverage")), Value(20));
  const Value execution = metadata.value(QStringLiteral("execution"));
  // The same leverage has to appear under all three spellings, so a reader of any one of them sees
  // 20.
  for (const QString& key : {QStringLiteral("leverage"), QStringLiteral("lever"), QStringLiteral("mountLeverage")}) {
    EXPECT_EQ(execution.value(key), Value(20)) << key.toStdString();
  }
  EXPECT_EQ(execution.value(QStringLiteral("symbol")), Value(QStringLiteral("BTCUSDT")));
  EXPECT_EQ(execution.value(QStringLiteral("interval")), Value(QStringLiteral("15m")));

  // The value keyed "n_trend_ema_fast::period" must end up in that node's own parameters, not only
  // in the metadata.
  const BlueprintNodePtr fast = nodeById(*compiled->document, QStringLiteral("n_trend_ema_fast"));
  ASSERT_TRUE(fast);
  EXPECT_EQ(fast->params().value(QStringLiteral("period")), Value(9));
  // The stored document is not touched.
  EXPECT_NE(nodeById(*document, QStringLiteral("n_trend_ema_fast"))->params().value(QStringLiteral("period")),
            Value(9));
  EXPECT_FALSE(document->metadata().contains(QStringLiteral("mountId")));
}

// The mount still says futures at 20x, but the binding says spot. The binding decides the market,
// and on spot the leverage drops to 1.
TEST_F(MountBindingTest, SpotMountRunsWithoutLeverage) {
  const BlueprintDocumentPtr document = templateDocument(QStringLiteral("tpl_simple_trend_trading"));
  const auto compiled = binding().compileForMount(document, futuresMount(), boundTo(QStringLiteral("spot")));
  ASSERT_TRUE(compiled.has_value());
  EXPECT_EQ(compiled->document->metadata().value(QStringLiteral("leverage")), Value(1));
  EXPECT_EQ(compiled->document->metadata().value(QStringLiteral("marketType")), Value(QStringLiteral("spot")));
}

TEST_F(MountBindingTest, EveryTemplateCompilesForAMount) {
  for (const BlueprintTemplate& entry : BlueprintTemplateLibrary::builtIns()) {
    BlueprintMountBindingSubject mount = futuresMount();
    // The shared mount's value names a node of the trend template, so it is cleared before the
    // other templates are tried.
    mount.parameterValues = Value::map();
    EXPECT_TRUE(binding().compileForMount(entry.build(), mount, boundTo(QStringLiteral("futures"))).has_value())
        << entry.id.toStdString();
  }
}

// The template itself is sound, as it compiles above with a period of 9. The text "fast" in place
// of the number is what must stop it, which shows that mount values are applied before the compile
// checks and not after them.
TEST_F(MountBindingTest, BrokenDocumentDoesNotCompile) {
  const BlueprintDocumentPtr document = templateDocument(QStringLiteral("tpl_simple_trend_trading"));
  BlueprintMountBindingSubject mount = futuresMount();
  mount.parameterValues = Value::object({{QStringLiteral("n_trend_ema_fast::period"), QStringLiteral("fast")}});
  EXPECT_FALSE(binding().compileForMount(document, mount, boundTo(QStringLiteral("futures"))).has_value());
}

// A blueprint shipped as a compiled bundle only: the plan inside must pass
// the checks the compiler would have made.
class MountBindingBundleTest : public MountBindingTest {
 protected:
  void SetUp() override {
    // The base setup installs the sink, and the rejection test below reads its lines.
    MountBindingTest::SetUp();
    const BlueprintDocumentPtr source = templateDocument(QStringLiteral("tpl_simple_trend_trading"));
    BlueprintCompilerService compiler(BlueprintNodeCatalog::instance());
    const BlueprintCompileResult result = compiler.compile(source);
    // Guards the dereference of the compiled result on the next line.
    ASSERT_TRUE(result.ok);
    bundle = BlueprintRuntimeBundle::fromCompiled(*result.compiled);
  }

  // Wraps the current state of `bundle` in a document that has no nodes of its own, so a plan can
  // only come from the bundle. Tests edit `bundle` first and then call this. The mount's parameter
  // values are cleared so that a refusal is down to the bundle.
  std::optional<CompiledBlueprint> compileBundle() {
    const Value metadata = Value::object({{QStringLiteral("runtimeBundle"), bundle.toJson()}});
    BlueprintMountBindingSubject mount = futuresMount();
    mount.parameterValues = Value::map();
    return binding().compileForMount(documentWith(metadata), mount, boundTo(QStringLiteral("futures")));
  }

  BlueprintRuntimeBundle bundle;
};

TEST_F(MountBindingBundleTest, SoundBundleRunsWithMountMetadata) {
  const auto compiled = compileBundle();
  ASSERT_TRUE(compiled.has_value());
  EXPECT_EQ(compiled->document->metadata().value(QStringLiteral("mountId")), Value(QStringLiteral("mount_42")));
  // The outer document is empty, so equal node counts show that the nodes were taken from the
  // bundle.
  EXPECT_EQ(compiled->document->nodes().size(), bundle.nodes.size());
}

TEST_F(MountBindingBundleTest, UnknownNodeTypeIsRefused) {
  // One unknown type among otherwise valid nodes is enough to refuse the whole bundle.
  bundle.nodes.front().schemaId = QStringLiteral("system.shell_command");
  EXPECT_FALSE(compileBundle().has_value());
  ASSERT_FALSE(lines.isEmpty());
  // Only the last line is checked, so other messages may come before the rejection.
  EXPECT_TRUE(lines.back().startsWith(QStringLiteral("[BlueprintLiveRuntime][bundle-rejected] mountId=mount_42")));
}

// A node id that is not in the bundle must be caught wherever it is used: as the target of a
// connection, in the data order, or among the risk nodes.
TEST_F(MountBindingBundleTest, ForeignReferencesAreRefused) {
  const auto original = bundle;
  bundle.connections.front().toNodeId = QStringLiteral("n_elsewhere");
  EXPECT_FALSE(compileBundle().has_value());

  // Starts again from the sound bundle, so that each refusal is caused by a single edit and not by
  // the one before.
  bundle = original;
  bundle.dataTopoOrder.append(QStringLiteral("n_elsewhere"));
  EXPECT_FALSE(compileBundle().has_value());

  bundle = original;
  bundle.riskNodeIds.append(QStringLiteral("n_elsewhere"));
  EXPECT_FALSE(compileBundle().has_value());
}

TEST_F(MountBindingBundleTest, OversizedBundleIsRefused) {
  // A copy rather than a reference, since growing the vector may move its elements.
  const BlueprintRuntimeNodePlan filler = bundle.nodes.front();
  // Runs until the bundle holds one node more than the limit, the smallest size that has to be
  // refused.
  while (bundle.nodes.size() <= static_cast<size_t>(BlueprintCompilerService::kMaxNodes)) {
    BlueprintRuntimeNodePlan extra = filler;
    // The number is the current size, which grows on each pass. The ids therefore differ from one
    // another, and duplicates cannot be the reason for the refusal.
    extra.id = QStringLiteral("n_fill_%1").arg(bundle.nodes.size());
    bundle.nodes.push_back(extra);
  }
  EXPECT_FALSE(compileBundle().has_value());
}

}  // namespace
}  // namespace kw
