// Whole-frame passes on every core: work(i) for each of `count` bands, the
// first on the caller's thread and each other on a thread of its own; a
// band whose thread cannot be had is worked on the caller's, after the first.
#pragma once
#include <algorithm>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace zarn::io {

template <class Work>
void InBands(std::size_t count, Work&& work) {
  if (count == 0) return;
  std::vector<std::thread> threads;
  try {
    threads.reserve(count - 1);
    for (std::size_t i = 1; i < count; ++i) threads.emplace_back([&work, i] { work(i); });
  } catch (const std::exception&) {
  }
  work(0);
  for (std::size_t i = threads.size() + 1; i < count; ++i) work(i);
  for (std::thread& t : threads) t.join();
}

// The bands for a pass over n items: one a core, none smaller than `least`
// items, so that a small frame stays on the caller's thread.
inline std::size_t BandsFor(std::size_t n, std::size_t least) {
  const std::size_t cores = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 16);
  return std::clamp<std::size_t>(n / std::max<std::size_t>(least, 1), 1, cores);
}

}  // namespace zarn::io
