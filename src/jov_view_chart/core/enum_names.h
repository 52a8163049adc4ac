#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>

namespace kw::detail {

// An enumeration's member names, in declared order, are its text form: the
// settings file stores them and the label formatters read them.
template <class E, std::size_t N>
QString enumNameAt(const std::array<const char16_t*, N>& names, E value) {
  const auto index = static_cast<std::size_t>(value);
  return index < N ? QString::fromUtf16(names[index]) : QString();
}

// Exact match of a member name, letter case included.
template <class E, std::size_t N>
std::optional<E> parseEnumName(const std::array<const char16_t*, N>& names, const QString& text) {
  for (std::size_t i = 0; i < N; ++i) {
    if (text == QStringView(names[i])) return static_cast<E>(i);
  }
  return std::nullopt;
}

}  // namespace kw::detail
