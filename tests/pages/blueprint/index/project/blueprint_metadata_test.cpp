#include "common/values/app_constants.h"
#include "foundation/errors.h"
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"
#include "pages/blueprint/index/controller/blueprint_controller_fixture.h"
#include "pages/blueprint/index/project/blueprint_metadata.h"

namespace kw {
namespace {

namespace md = blueprint_metadata;

Value json(const char* text) {
  const json::ParseResult parsed = json::parse(QByteArray(text));
  EXPECT_TRUE(parsed.ok()) << parsed.error.toStdString() << " in " << text;
  return parsed.value;
}

Value normalized(const char* text, const md::Defaults& defaults = {}) {
  return md::normalizeMetadata(json(text), defaults);
}

TEST(BlueprintMetadataTest, EmptyMetadataGetsEveryDefault) {
  const Value out = md::normalizeMetadata(Value::map(), {QString(), QStringLiteral(" 1h ")});
  EXPECT_EQ(json::write(out),
            QByteArray(R"({"runtimeMode":"paper","author":"","description":"","projectMarketScope":"all",)"
                       R"("visibility":"public","packageType":"source","sourceAvailable":true,)"
                       R"("protectedMessage":"该蓝图受版权保护无法完整查看","customParameters":[],"parameterSchema":[],)"
                       R"("accountKey":"","marketType":"spot","contractMode":"","mode":"","interval":"1h",)"
                       R"("initialCapital":10000.0,"margin":10000.0,"leverage":10.0,"execution":{"accountKey":"",)"
                       R"("marketType":"spot","contractMode":"","mode":"","interval":"1h","initialCapital":10000.0,)"
                       R"("margin":10000.0,"leverage":10.0,"feeBps":2.0,"makerFeeBps":2.0,"takerFeeBps":2.0}})"));
  EXPECT_EQ(md::normalizeMetadata(Value::map(), {}).value(QStringLiteral("interval")), Value("15m"));
}

struct Case {
  const char* name;
  const char* input;
  const char* path;  // "key" or "execution.key"
  Value expected;
};

Value at(const Value& map, const QString& path) {
  Value v = map;
  for (const QString& part : path.split(u'.')) v = v.value(part);
  return v;
}

TEST(BlueprintMetadataTest, ValueRules) {
  const std::vector<Case> cases = {
      {"market type contract", R"({"marketType":"Contract"})", "marketType", "futures"},
      {"futures default mode", R"({"marketType":"Contract"})", "contractMode", "USDT"},
      {"futures mode mirrored", R"({"marketType":"future"})", "execution.mode", "USDT"},
      {"coin mode", R"({"marketType":"futures","contractMode":"coin"})", "contractMode", "COIN"},
      {"spot keeps a valid mode", R"({"mode":" coin "})", "contractMode", "COIN"},
      {"market type from type", R"({"type":"contract"})", "marketType", "futures"},
      {"leverage text clamped", R"({"leverage":"200"})", "leverage", 125.0},
      {"leverage from execution", R"({"execution":{"leverage":3}})", "leverage", 3.0},
      {"margin clamped", R"({"margin":5})", "margin", 10.0},
      {"margin falls back to capital", R"({"initialCapital":"5000"})", "margin", 5000.0},
      {"capital not a number", R"({"initialCapital":"lots"})", "initialCapital", 10000.0},
      {"negative fee", R"({"execution":{"feeBps":-3}})", "execution.feeBps", 0.0},
      {"top-level fee not read", R"({"feeBps":7})", "execution.feeBps", 2.0},
      {"taker from maker", R"({"execution":{"makerFeeBps":4}})", "execution.takerFeeBps", 4.0},
      {"fee from taker", R"({"execution":{"takerFeeBps":600}})", "execution.feeBps", 500.0},
      {"live is kept", R"({"runtimeMode":"live"})", "runtimeMode", "live"},
      {"mode match is exact", R"({"runtimeMode":"LIVE"})", "runtimeMode", "paper"},
      {"scope from older key", R"({"marketScope":" Future "})", "projectMarketScope", "futures"},
      {"visibility", R"({"visibility":" Protected "})", "visibility", "protected"},
      {"bundle protects", R"({"runtimeBundle":{},"sourceAvailable":true,"packageType":"source"})", "visibility",
       "protected"},
      {"bundle package type", R"({"runtimeBundle":{}})", "packageType", "runtime"},
      {"bundle hides source", R"({"runtimeBundle":{},"sourceAvailable":true})", "sourceAvailable", false},
      {"runtime package type", R"({"packageType":"runtime"})", "sourceAvailable", false},
      {"message trimmed", R"({"protectedMessage":" mine "})", "protectedMessage", "mine"},
      {"account from execution", R"({"execution":{"accountKey":" id:7 "}})", "accountKey", "id:7"},
      {"author of a number", R"({"author":5})", "author", "5"},
      {"permissions removed", R"({"permissions":{"a":1}})", "permissions", Value()},
      {"other keys kept", R"({"displayName":"X","execution":{"note":1}})", "execution.note", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(at(normalized(c.input), QString::fromLatin1(c.path)), c.expected) << c.name;
  }
}

TEST(BlueprintMetadataTest, CustomParametersAreNormalisedFirstOfEachIdKept) {
  const Value out = normalized(R"({"parameterSchema":[
      {"mapping":{"nodeId":" n1 ","paramKey":"length","nodeName":"MA"},"label":"Len","value":null,"defaultValue":5},
      {"nodeId":"n1","paramKey":"length","value":9},
      {"nodeId":"n2","paramKey":"side","options":["a",1],"value":"a","min":0},
      {"nodeId":"n3","paramKey":" ","value":1},
      {"nodeId":"n4","paramKey":"size","defaultValue":2,"min":1,"max":10},
      7]})");
  EXPECT_EQ(json::write(out.value(QStringLiteral("customParameters"))),
            QByteArray(R"([{"id":"n1::length","label":"Len","type":"","value":null,"defaultValue":null,)"
                       R"("description":"","options":[],"mapping":{"nodeId":"n1","nodeSchemaId":"","nodeName":"MA",)"
                       R"("paramKey":"length"},"nodeId":"n1","nodeSchemaId":"","nodeName":"MA","paramKey":"length"},)"
                       R"({"id":"n2::side","label":"","type":"","value":"a","defaultValue":"a","description":"",)"
                       R"("options":["a","1"],"mapping":{"nodeId":"n2","nodeSchemaId":"","nodeName":"",)"
                       R"("paramKey":"side"},"nodeId":"n2","nodeSchemaId":"","nodeName":"","paramKey":"side"},)"
                       R"({"id":"n4::size","label":"","type":"","value":2,"defaultValue":2,"description":"",)"
                       R"("options":[],"min":1,"max":10,"mapping":{"nodeId":"n4","nodeSchemaId":"","nodeName":"",)"
                       R"("paramKey":"size"},"nodeId":"n4","nodeSchemaId":"","nodeName":"","paramKey":"size"}])"));
  EXPECT_EQ(out.value(QStringLiteral("parameterSchema")), out.value(QStringLiteral("customParameters")));
}

TEST(BlueprintMetadataTest, AnEmptyNewerListLeavesTheOlderOneReadable) {
  const Value out = normalized(R"({"customParameters":[],"parameterSchema":[{"nodeId":"n","paramKey":"k"}]})");
  EXPECT_EQ(out.value(QStringLiteral("customParameters")).size(), 1);
  EXPECT_EQ(normalized(R"({"customParameters":"x","parameterSchema":[{"nodeId":"n","paramKey":"k"}]})")
                .value(QStringLiteral("parameterSchema"))
                .size(),
            0);
}

TEST(BlueprintMetadataTest, NormalisingTwiceChangesNothingAndLeavesTheInput) {
  const Value input = json(R"({"marketType":"futures","leverage":"20","execution":{"feeBps":"3","x":[1]},
      "customParameters":[{"nodeId":"n","paramKey":"k","value":1.5,"min":0}],"permissions":[]})");
  const QByteArray before = json::write(input);
  const md::Defaults defaults{QStringLiteral("id:3"), QStringLiteral("4h")};
  const Value once = md::normalizeMetadata(input, defaults);
  EXPECT_EQ(json::write(md::normalizeMetadata(once, defaults)), json::write(once));
  EXPECT_EQ(json::write(input), before);
  EXPECT_EQ(once.value(QStringLiteral("accountKey")), Value("id:3"));
}

TEST(BlueprintMetadataTest, WrongKindsOfExecutionOrOptionsFail) {
  EXPECT_THROW(normalized(R"({"execution":[1]})"), Error);
  EXPECT_THROW(normalized(R"({"customParameters":[{"nodeId":"n","paramKey":"k","options":"a"}]})"), Error);
  EXPECT_NO_THROW(normalized(R"({"execution":null,"customParameters":[{"nodeId":"n","paramKey":"k","options":null}]})"));
}

TEST(BlueprintMetadataTest, NumberReads) {
  EXPECT_EQ(md::toDouble(Value(" 2.5 "), 1), 2.5);
  EXPECT_EQ(md::toDouble(Value(true), 1), 1);
  EXPECT_EQ(md::toInt(Value(3.9)), 3);
  EXPECT_EQ(md::toInt(Value("1")), 1);
  EXPECT_EQ(md::toInt(Value("1.5"), -1), -1);
  // A NaN amount would survive every clamp.
  EXPECT_EQ(md::normalizeLeverage(Value(std::nan(""))), 10);
}

class BlueprintMetadataControllerTest : public test::BlueprintControllerFixture {
 protected:
  void TearDown() override {
    AppConstants::apiAccount().clear();
    BlueprintControllerFixture::TearDown();
  }

  void openWithMetadata(const Value& metadata) {
    BlueprintDocument::Fields fields;
    fields.id = QStringLiteral("bp_1");
    fields.name = QStringLiteral("One");
    fields.metadata = metadata;
    controller->workspaceService().replaceAll({BlueprintDocument::create(std::move(fields))}, {});
    controller->state().activeBlueprintId.set(QStringLiteral("bp_1"));
  }
};

TEST_F(BlueprintMetadataControllerTest, TheDefaultAccountIsReadFromTheAccountListOnEveryNormalisation) {
  BlueprintControllerOptions o = options();
  o.defaultExecutionAccountKey = nullptr;
  BlueprintController& editor = make(std::move(o));
  EXPECT_EQ(editor.resolveDefaultExecutionAccountKey(), QString());

  struct AccountCase {
    const char* name;
    const char* accounts;
    QString key;
  };
  const std::vector<AccountCase> cases = {
      {"default among active", R"([{"id":1,"status":1},{"id":2,"status":"1","isDefault":1},{"id":3,"isDefault":1}])",
       QStringLiteral("id:2")},
      {"first active", R"([{"id":1,"status":0,"isDefault":1},{"id":4,"status":1}])", QStringLiteral("id:4")},
      {"none active: all", R"([{"platform":" OKX ","name":" main ","status":2}])", QStringLiteral("OKX::main")},
  };
  for (const AccountCase& c : cases) {
    std::vector<Value> accounts;
    const Value list = json(c.accounts);
    for (const Value& a : list.asList()) accounts.push_back(a);
    AppConstants::apiAccount().assign(accounts);
    EXPECT_EQ(editor.normalizeMetadata(Value::map()).value(QStringLiteral("accountKey")), Value(c.key)) << c.name;
    // Files from elsewhere keep their own (empty) account.
    EXPECT_EQ(editor.normalizeMetadataForOutsideDocument(Value::map()).value(QStringLiteral("accountKey")),
              Value(QString()))
        << c.name;
  }
}

TEST_F(BlueprintMetadataControllerTest, ExecutionGettersReadTheActiveDocument) {
  BlueprintControllerOptions o = options();
  o.candleIntervalSetting = [] { return QStringLiteral("5m"); };
  BlueprintController& editor = make(std::move(o));
  EXPECT_EQ(editor.activeExecutionFeeBps(), 2);
  EXPECT_EQ(editor.activeExecutionLeverage(), 10);
  EXPECT_EQ(editor.activeExecutionInitialCapital(), 10000);
  EXPECT_EQ(editor.activeExecutionContractMode(), QStringLiteral("USDT"));
  EXPECT_EQ(editor.activeExecutionMarketType(), QStringLiteral("spot"));
  EXPECT_EQ(editor.activeExecutionInterval(), QStringLiteral("5m"));

  openWithMetadata(json(R"({"leverage":"30","type":"contract","mode":"coin","initialCapital":500,
      "execution":{"margin":5,"interval":" 1d ","takerFeeBps":12,"makerFeeBps":1,"leverage":2}})"));
  EXPECT_EQ(editor.activeExecutionLeverage(), 30);
  EXPECT_EQ(editor.activeExecutionInitialCapital(), 500);
  EXPECT_EQ(editor.activeExecutionMargin(), 10);
  EXPECT_EQ(editor.activeExecutionMarketType(), QStringLiteral("futures"));
  EXPECT_EQ(editor.activeExecutionContractMode(), QStringLiteral("COIN"));
  EXPECT_EQ(editor.activeExecutionInterval(), QStringLiteral("1d"));
  EXPECT_EQ(editor.activeExecutionFeeBps(), 12);
  EXPECT_DOUBLE_EQ(editor.activeExecutionFeePercent(), 0.12);

  // Spot without a mode still answers USDT here.
  openWithMetadata(json(R"({"execution":{"margin":"abc"}})"));
  EXPECT_EQ(editor.activeExecutionContractMode(), QStringLiteral("USDT"));
  EXPECT_EQ(editor.activeExecutionMargin(), 10000);
}

}  // namespace
}  // namespace kw
