/*
 * Lets a compiler test state the issues it expects as translation keys instead of finished text.
 * error() and warning() build the entries, expectedMessage() translates each one only when it is
 * compared, and expectIssues() turns expected and actual issues into lines of text and compares
 * those. Because translation happens that late, the same expectation works in whichever language
 * is current.
 */
#pragma once

// Expected issues for the compiler's tests: a key with its parameters,
// turned into the message of the current language when compared.

#include "blueprint_core/models/blueprint_enums.h"
#include "blueprint_core/services/blueprint_compile_issue.h"
#include "common/i18n/translation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kw::test {

struct ExpectedIssue {
  BlueprintIssueSeverity severity;
  QString key;
  // A value "type:<member>" stands for that value type's translated label.
  TranslationParams params{};
  std::optional<QString> nodeId{};
  std::optional<QString> connectionId{};
};

using ExpectedIssues = std::vector<ExpectedIssue>;

inline ExpectedIssue error(const QString& key, TranslationParams params = {}, std::optional<QString> nodeId = {},
                           std::optional<QString> connectionId = {}) {
  return {BlueprintIssueSeverity::error, key, std::move(params), std::move(nodeId), std::move(connectionId)};
}

inline ExpectedIssue warning(const QString& key, TranslationParams params = {}, std::optional<QString> nodeId = {},
                             std::optional<QString> connectionId = {}) {
  return {BlueprintIssueSeverity::warning, key, std::move(params), std::move(nodeId), std::move(connectionId)};
}

// Works on a copy of the parameters, so the expectation itself stays unchanged. mid(5) drops the
// five characters of "type:" and the rest is looked up as a value type name. An unknown name
// records a test failure and keeps the raw text.
inline QString expectedMessage(const ExpectedIssue& e) {
  TranslationParams params = e.params;
  for (auto& [name, value] : params) {
    if (value.startsWith(QStringLiteral("type:"))) {
      const auto type = fromName<BlueprintValueType>(value.mid(5));
      EXPECT_TRUE(type.has_value()) << value.toStdString();
      if (type) value = label(*type);
    }
  }
  return tr(e.key, params);
}

inline std::string describe(const BlueprintCompileIssue& i) {
  return (name(i.severity) + u' ' + i.message + QStringLiteral(" node=") + i.nodeId.value_or(QStringLiteral("-")) +
          QStringLiteral(" connection=") + i.connectionId.value_or(QStringLiteral("-")))
      .toStdString();
}

inline std::string describe(const ExpectedIssue& e) {
  return (name(e.severity) + u' ' + expectedMessage(e) + QStringLiteral(" node=") +
          e.nodeId.value_or(QStringLiteral("-")) + QStringLiteral(" connection=") +
          e.connectionId.value_or(QStringLiteral("-")))
      .toStdString();
}

// The whole list, in order, in the current language.
inline void expectIssues(const std::vector<BlueprintCompileIssue>& actual, const ExpectedIssues& expected) {
  // Comparing text lets a failure print both lists readably. Order, length and duplicates all
  // count, and an absent id shows as "-".
  std::vector<std::string> got, want;
  for (const BlueprintCompileIssue& i : actual) got.push_back(describe(i));
  for (const ExpectedIssue& e : expected) want.push_back(describe(e));
  EXPECT_EQ(got, want);
}

}  // namespace kw::test
