/*
 * Checks that a literal's key is made once and stays at one address with its text, even after 1500
 * further names have been looked up.
 */
#include "foundation/literal_key.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>

namespace kw {
namespace {

TEST(LiteralKeyTest, OneKeyPerLiteralWithItsTextAlsoPastTheFastTablesLimit) {
  const Key& a = literalKey("price");
  EXPECT_EQ(&a, &literalKey("price")) << "made once";
  EXPECT_EQ(a.text(), QStringLiteral("price"));
  EXPECT_EQ(a, Key(QStringLiteral("price")));

  // Names at stable addresses, more of them than the fast table holds.
  static std::array<std::array<char, 8>, 1500> names{};
  // The longest name, "k1499", takes six bytes with its terminator, so eight are enough.
  for (size_t i = 0; i < names.size(); ++i) std::snprintf(names[i].data(), names[i].size(), "k%zu", i);
  std::array<const Key*, 1500> first{};
  for (size_t i = 0; i < names.size(); ++i) first[i] = &literalKey(names[i].data());
  // A second pass, so each lookup comes after all the names were added and a moved or replaced key
  // shows.
  for (size_t i = 0; i < names.size(); ++i) {
    ASSERT_EQ(&literalKey(names[i].data()), first[i]) << i;
    ASSERT_EQ(first[i]->text(), QString::fromLatin1(names[i].data())) << i;
  }
  EXPECT_EQ(&a, &literalKey("price")) << "the first keys stay";
}

}  // namespace
}  // namespace kw
