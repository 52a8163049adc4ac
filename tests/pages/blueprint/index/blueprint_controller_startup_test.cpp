#include "pages/blueprint/index/blueprint_controller_fixture.h"

namespace kw {
namespace {

using test::awaitSync;

class BlueprintStartupTest : public test::BlueprintControllerFixture {};

TEST_F(BlueprintStartupTest, TheLogKeepsTheNewest500LinesNewestFirst) {
  BlueprintController& editor = make();
  for (int i = 0; i < 501; ++i) editor.appendLog(QStringLiteral("INFO"), QString::number(i));
  ASSERT_EQ(editor.logRecords().size(), 500u);
  EXPECT_EQ(editor.logRecords().at(0).message, QStringLiteral("500"));
  EXPECT_EQ(editor.logRecords().at(499).message, QStringLiteral("1"));
}

}  // namespace
}  // namespace kw
