// Compile-time checks of a table with one row per enumerator, for an
// enumeration whose values run from 0 without gaps up to kCount, and the
// index that finds each enumerator's row.
#pragma once

#include <cstddef>

template <typename Enum>
constexpr int kEnumeratorCount = static_cast<int>(Enum::kCount);

// Whether every enumerator has exactly one row, `key` naming the row's field
// that holds it.
template <typename Enum, typename Row, size_t kRows>
constexpr bool EveryEnumeratorHasExactlyOneRow(const Row (&rows)[kRows], Enum Row::*key) {
  constexpr int count = kEnumeratorCount<Enum>;
  if (static_cast<int>(kRows) != count) return false;
  int rows_of[count] = {};
  for (const Row& row : rows) {
    const int e = static_cast<int>(row.*key);
    if (e < 0 || e >= count || rows_of[e]++ != 0) return false;
  }
  return true;
}

// Each enumerator's place in its table.
template <typename Enum>
struct RowIndex {
  int of[kEnumeratorCount<Enum>];
};

template <typename Enum, typename Row, size_t kRows>
constexpr RowIndex<Enum> IndexRows(const Row (&rows)[kRows], Enum Row::*key) {
  RowIndex<Enum> index{};
  for (size_t r = 0; r < kRows; ++r) index.of[static_cast<int>(rows[r].*key)] = static_cast<int>(r);
  return index;
}
