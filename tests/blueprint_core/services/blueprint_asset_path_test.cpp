#include "blueprint_core/services/blueprint_asset_path.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

TEST(BlueprintAssetPathTest, SanitizesAsStored) {
  struct Case {
    const char* given;
    const char* want;
  };
  const Case cases[] = {
      {"Img/Logo.png", "Img/Logo.png"},
      {"  \\img\\a.png ", "img/a.png"},
      {"///x", "x"},
      {"../../x.txt", "x.txt"},
      {"....//x", "x"},  // "../" removed until none is left
      {"a/../b", "a/b"},
      {"..", ""},
      {".", ""},
      {"   ", ""},
      {"..//x", "/x"},  // a leading "/" can appear only after removal
      {"x/..", "x/.."},
  };
  for (const Case& c : cases) EXPECT_EQ(BlueprintAssetPath::sanitize(c.given), c.want) << c.given;
}

TEST(BlueprintAssetPathTest, AcceptsOnlyPlainNamesPartByPart) {
  struct Case {
    const char* path;
    bool safe;
  };
  const Case cases[] = {
      {"Img/Logo.png", true}, {"a b/c.txt", true}, {"x", true},     {"", false},
      {"x/..", false},        {"a/./b", false},    {"a//b", false}, {"a/", false},
      {"/x", false},          {"C:/w.txt", false}, {"  x", false},  {"c:", false},
  };
  for (const Case& c : cases) EXPECT_EQ(BlueprintAssetPath::isSafe(c.path), c.safe) << c.path;
}

}  // namespace
}  // namespace kw
