#pragma once
// Shrink: delta debugging (ddmin) of a failing list. Given a list for which
// `fails` holds, it returns a sub-list (order kept) for which it still holds
// and from which no single chunk of the final granularity can be removed.
// Each try is a full replay, so `budget` bounds how many are made; the best
// list found so far is returned when it runs out.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

template <class T>
std::vector<T> Shrink(std::vector<T> list, const std::function<bool(const std::vector<T>&)>& fails,
                      int budget = 2000) {
  // The elements [from, to) of `list` (keep), or all the others.
  const auto part = [&list](std::size_t from, std::size_t to, bool keep) {
    std::vector<T> out;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if ((i >= from && i < to) == keep) out.push_back(list[i]);
    }
    return out;
  };
  std::size_t chunks = 2;
  while (list.size() >= 2 && budget > 0) {
    const std::size_t size = (list.size() + chunks - 1) / chunks;
    bool reduced = false;
    // First one chunk alone, then everything without one chunk.
    for (const bool keep : {true, false}) {
      for (std::size_t from = 0; from < list.size() && budget > 0; from += size) {
        std::vector<T> candidate = part(from, std::min(from + size, list.size()), keep);
        if (candidate.empty() || candidate.size() == list.size()) continue;
        --budget;
        if (!fails(candidate)) continue;
        list = std::move(candidate);
        chunks = keep ? 2 : std::max<std::size_t>(chunks - 1, 2);
        reduced = true;
        break;
      }
      if (reduced) break;
    }
    if (reduced) continue;
    if (chunks >= list.size()) break;
    chunks = std::min(chunks * 2, list.size());
  }
  return list;
}
