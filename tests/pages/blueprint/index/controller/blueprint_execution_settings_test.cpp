#include "pages/blueprint/index/controller/blueprint_controller_fixture.h"

namespace kw {
namespace {

using Setter = void (BlueprintController::*)(const QString&);

class BlueprintExecutionSettingsTest : public test::BlueprintControllerFixture {
 protected:
  // A futures blueprint with every setting stored, the interval setting
  // answering `intervalSetting`.
  BlueprintController& openBlueprint(const QString& intervalSetting = {}) {
    BlueprintControllerOptions o = options();
    o.candleIntervalSetting = [intervalSetting] { return intervalSetting; };
    make(std::move(o));
    const Value metadata = Value::object({{"marketType", "futures"},
                                          {"contractMode", "USDT"},
                                          {"interval", "15m"},
                                          {"initialCapital", 5000.0},
                                          {"margin", 2000.0},
                                          {"leverage", 20.0}});
    return openDocuments({editorDocument("bp", {}, {}, metadata)});
  }
  Value metadata() const { return activeDocument()->metadata(); }
  Value execution() const { return metadata().value("execution"); }
};

TEST_F(BlueprintExecutionSettingsTest, SettersNormaliseAndWriteEveryKey) {
  struct Case {
    const char* name;
    Setter set;
    QString raw;
    QStringList metadataKeys;
    QStringList executionKeys;
    Value stored;
  };
  const QStringList fees = {"feeBps", "makerFeeBps", "takerFeeBps"};
  const QStringList modes = {"contractMode", "mode"};
  const std::vector<Case> cases = {
      {"fee percent in basis points", &BlueprintController::setExecutionFeePercentFromRaw, "0.04", {}, fees, 4.0},
      {"fee above the cap", &BlueprintController::setExecutionFeePercentFromRaw, "6", {}, fees, 500.0},
      {"negative fee", &BlueprintController::setExecutionFeePercentFromRaw, "-1", {}, fees, 0.0},
      {"leverage above the cap", &BlueprintController::setExecutionLeverageFromRaw, "200", {"leverage"}, {"leverage"},
       125.0},
      {"leverage below one", &BlueprintController::setExecutionLeverageFromRaw, " 0.5 ", {"leverage"}, {"leverage"},
       1.0},
      {"small margin", &BlueprintController::setExecutionMarginFromRaw, "5", {"margin"}, {"margin"}, 10.0},
      {"huge capital", &BlueprintController::setExecutionInitialCapitalFromRaw, "2e9", {"initialCapital"},
       {"initialCapital"}, 1e9},
      {"capital", &BlueprintController::setExecutionInitialCapitalFromRaw, "12500.5", {"initialCapital"},
       {"initialCapital"}, 12500.5},
      {"coin in lower case", &BlueprintController::setExecutionContractMode, " coin", modes, modes, "COIN"},
      {"unknown contract mode", &BlueprintController::setExecutionContractMode, "inverse", modes, modes, "USDT"},
      {"contract is futures", &BlueprintController::setExecutionMarketType, "Contract", {"marketType"},
       {"marketType"}, "futures"},
      {"future is futures", &BlueprintController::setExecutionMarketType, " FUTURE ", {"marketType"}, {"marketType"},
       "futures"},
      {"any other word is spot", &BlueprintController::setExecutionMarketType, "margin", {"marketType"},
       {"marketType"}, "spot"},
      {"interval trimmed", &BlueprintController::setExecutionInterval, "  1h ", {"interval"}, {"interval"}, "1h"},
      {"empty interval takes the setting", &BlueprintController::setExecutionInterval, "  ", {"interval"},
       {"interval"}, "4h"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BlueprintController& editor = openBlueprint(" 4h ");
    (editor.*c.set)(c.raw);
    for (const QString& key : c.metadataKeys) EXPECT_EQ(metadata().value(key), c.stored) << key.toStdString();
    for (const QString& key : c.executionKeys) EXPECT_EQ(execution().value(key), c.stored) << key.toStdString();
    // Stored at once, with no undo step and nothing left unsaved.
    EXPECT_EQ(editor.graphEdit().history().undoDepth().current(), 0);
    EXPECT_FALSE(editor.isBlueprintDirty("bp"));
  }
}

TEST_F(BlueprintExecutionSettingsTest, SettingsReadBackThroughTheGetters) {
  BlueprintController& editor = openBlueprint();
  editor.setExecutionMarketType("contract");
  editor.setExecutionContractMode("coin");
  editor.setExecutionInterval(" 4h");
  editor.setExecutionInitialCapitalFromRaw("3000");
  editor.setExecutionMarginFromRaw("x");  // no number: the margin stays
  editor.setExecutionLeverageFromRaw("50");
  editor.setExecutionFeePercentFromRaw("0.05");
  EXPECT_EQ(editor.activeExecutionMarketType(), "futures");
  EXPECT_EQ(editor.activeExecutionContractMode(), "COIN");
  EXPECT_EQ(editor.activeExecutionInterval(), "4h");
  EXPECT_DOUBLE_EQ(editor.activeExecutionInitialCapital(), 3000);
  EXPECT_DOUBLE_EQ(editor.activeExecutionMargin(), 2000);
  EXPECT_DOUBLE_EQ(editor.activeExecutionLeverage(), 50);
  EXPECT_DOUBLE_EQ(editor.activeExecutionFeeBps(), 5);
  EXPECT_DOUBLE_EQ(editor.activeExecutionFeePercent(), 0.05);
}

TEST_F(BlueprintExecutionSettingsTest, NumbersThatChangeNothingAreNotWritten) {
  BlueprintController& editor = openBlueprint();
  editor.setExecutionLeverageFromRaw("30");
  const BlueprintDocumentPtr written = activeDocument();
  EXPECT_EQ(metadata().value("leverage"), Value(30.0));

  for (const char* raw : {"30", "30.0000000001", "", "-", "+.", "abc", "1e999"}) {
    editor.setExecutionLeverageFromRaw(raw);
    EXPECT_EQ(activeDocument(), written) << raw;
  }
  editor.setExecutionMarginFromRaw("no number");
  editor.setExecutionInitialCapitalFromRaw(".");
  editor.setExecutionFeePercentFromRaw("0.02");  // the default two basis points
  EXPECT_EQ(activeDocument(), written);
}

TEST_F(BlueprintExecutionSettingsTest, ChoicesAreWrittenEvenWhenUnchanged) {
  BlueprintController& editor = openBlueprint();
  const BlueprintDocumentPtr before = activeDocument();
  editor.setExecutionMarketType("futures");
  EXPECT_NE(activeDocument(), before);
  EXPECT_EQ(metadata().value("marketType"), Value("futures"));
}

TEST_F(BlueprintExecutionSettingsTest, WithoutAnActiveBlueprintNothingHappens) {
  BlueprintController& editor = openBlueprint();
  editor.state().activeBlueprintId.set(std::nullopt);
  for (Setter set :
       {&BlueprintController::setExecutionInterval, &BlueprintController::setExecutionMarketType,
        &BlueprintController::setExecutionContractMode, &BlueprintController::setExecutionInitialCapitalFromRaw,
        &BlueprintController::setExecutionMarginFromRaw, &BlueprintController::setExecutionLeverageFromRaw,
        &BlueprintController::setExecutionFeePercentFromRaw}) {
    (editor.*set)("3");
  }
  EXPECT_EQ(editor.blueprintById("bp")->metadata().value("leverage"), Value(20.0));
  EXPECT_EQ(editor.blueprintById("bp")->metadata().value("interval"), Value("15m"));
}

TEST_F(BlueprintExecutionSettingsTest, IntervalChoicesBeginWithTheSetting) {
  struct Case {
    QString setting;
    QStringList head;
  };
  const std::vector<Case> cases = {
      {" 4h ", {"4h", "1m", "3m", "5m", "15m", "30m", "1h", "2h", "6h", "8h"}},
      {"", {"15m", "1m", "3m", "5m", "30m", "1h"}},
      {"2d", {"2d", "1m", "3m"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting.toStdString());
    QStringList intervals = openBlueprint(c.setting).executionIntervals();
    EXPECT_EQ(intervals.mid(0, c.head.size()), c.head);
    EXPECT_EQ(intervals.last(), "1M");
    EXPECT_EQ(intervals.size(), c.setting == "2d" ? 16 : 15);
    EXPECT_EQ(intervals.removeDuplicates(), 0);
  }
  EXPECT_EQ(BlueprintController::executionMarketTypes(), QStringList({"spot", "futures"}));
}

}  // namespace
}  // namespace kw
