/*
 * Checks the TOML writer in two ways: the exact text, which fixes table order, key quoting and
 * escapes, and a pass through the toml++ parser, which shows that the text reads back to the same
 * values.
 */
#include "services/settings/toml_document_writer.h"

#include "foundation/errors.h"

#include <toml++/toml.h>

#include <gtest/gtest.h>

namespace kw {
namespace {

TEST(TomlDocumentWriterTest, KeepsTheGivenOrderAndReadsBackThroughAParser) {
  const QString awkward = QString::fromUtf8("a \"quote\", a \\ back\tslash\n\x01 and 中文");
  Value doc = Value::map();
  Value z = Value::map();
  z.insert("zeta", awkward);
  z.insert("alpha", 42);
  z.insert("key with space", false);
  // Must be written as 1.0, since a bare 1 would read back as an integer.
  z.insert("ratio", 1.0);
  doc.insert("z_table", z);
  Value a = Value::map();
  a.insert("b", true);
  doc.insert("a table", a);

  const QString text = writeTomlDocument(doc);
  EXPECT_TRUE(text.startsWith("[z_table]\nzeta = \"a \\\"quote\\\", a \\\\ back\\tslash\\n\\u0001 and 中文\"\n"
                              "alpha = 42\n\"key with space\" = false\nratio = 1.0\n\n[\"a table\"]\nb = true\n"))
      << text.toStdString();

  const QByteArray utf8 = text.toUtf8();
  const toml::table parsed = toml::parse(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
  EXPECT_EQ(QString::fromStdString(parsed["z_table"]["zeta"].value_or(std::string())), awkward);
  EXPECT_EQ(parsed["z_table"]["alpha"].value_or(int64_t{0}), 42);
  // The fallback is the opposite of the expected value, so a missing key fails the check.
  EXPECT_EQ(parsed["z_table"]["key with space"].value_or(true), false);
  EXPECT_EQ(parsed["a table"]["b"].value_or(false), true);
}

TEST(TomlDocumentWriterTest, WritesIntegersBeyondSixtyFourBitsAsReals) {
  // TOML integers end at 64 bits; a reader would refuse the digits.
  Value t = Value::map();
  // This is 2^63, one more than the largest signed 64-bit integer. A double holds that power of
  // two exactly, so the comparison below can be strict.
  t.insert("wide", Value(BigInteger::fromDecimal("9223372036854775808").value()));
  const QByteArray utf8 = writeTomlDocument(Value::object({{"t", t}})).toUtf8();
  const toml::table parsed = toml::parse(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
  EXPECT_EQ(parsed["t"]["wide"].value_or(0.0), 9223372036854775808.0) << utf8.toStdString();
}

TEST(TomlDocumentWriterTest, RefusesValuesThatAreNoScalars) {
  Value doc = Value::map();
  Value t = Value::map();
  // The outer map holds tables and their entries must be scalars; a table one level deeper raises
  // an error.
  t.insert("nested", Value::map());
  doc.insert("t", t);
  EXPECT_THROW(writeTomlDocument(doc), Error);
}

}  // namespace
}  // namespace kw
