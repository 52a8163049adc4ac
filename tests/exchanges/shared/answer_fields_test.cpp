#include "exchanges/shared/answer_fields.h"

#include <gtest/gtest.h>

namespace kw::exchange_shared {
namespace {

TEST(AnswerFieldsTest, SplitsIdListsAtCommasAndWhiteSpace) {
  const struct {
    const char* text;
    QStringList ids;
  } cases[] = {
      {"123", {"123"}},
      {"1,2 3", {"1", "2", "3"}},
      {" ,1,, \t2\r\n", {"1", "2"}},
      {"", {}},
      {" , ", {}},
      // Only ASCII white space separates, as the answers write it.
      {"1\u00a02", {"1\u00a02"}},
  };
  for (const auto& c : cases) EXPECT_EQ(splitIdList(QString::fromUtf8(c.text)), c.ids) << c.text;
}

}  // namespace
}  // namespace kw::exchange_shared
