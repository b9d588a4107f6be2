// The host stand-in's pixel storage: rows in and out, for frames small
// enough to stay in the cache and for those whose rows are written past it.
#include "hostsdk/bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/memory.h"

namespace {

// Every length up to a few 64-byte steps, from each start in a line: the
// bytes of memcpy, and none written before or after.
TEST(CopyPastCache, CopiesAsMemcpy) {
  std::mt19937 rng(71);
  for (std::size_t bytes = 0; bytes <= 300; ++bytes)
    for (std::size_t start = 0; start < 24; ++start) {
      std::vector<unsigned char> from(bytes + 1), frame(start + bytes + 17);
      for (auto& v : from) v = static_cast<unsigned char>(rng());
      for (auto& v : frame) v = static_cast<unsigned char>(rng());
      auto expected = frame, actual = frame;
      std::memcpy(expected.data() + start, from.data() + 1, bytes);
      platform::CopyPastCache(actual.data() + start, from.data() + 1, bytes);
      ASSERT_EQ(actual, expected) << bytes << " bytes from " << start;
    }
}

BMM_Color_64 Colour(std::mt19937& rng) {
  return BMM_Color_64{static_cast<std::uint16_t>(rng()), static_cast<std::uint16_t>(rng()),
                      static_cast<std::uint16_t>(rng()), static_cast<std::uint16_t>(rng())};
}

class StorageRows : public testing::TestWithParam<int> {};

// Spans of each length and start put into a frame (a 4K one's rows go past
// the cache) read back as written, with the rest of the frame as it was.
TEST_P(StorageRows, PutPixelsWritesOnlyTheSpan) {
  const int w = GetParam(), h = 3;
  auto storage = MemoryStorage::Create(w, w > 1000 ? 1500 : h);
  ASSERT_NE(storage, nullptr);
  std::mt19937 rng(73);
  const std::size_t n = static_cast<std::size_t>(storage->Info().Width()) * storage->Info().Height();
  for (std::size_t i = 0; i < n; ++i) storage->Pixels()[i] = Colour(rng);
  std::vector<BMM_Color_64> expected(storage->Pixels(), storage->Pixels() + n);
  for (const int x : {0, 1, 2, 3, 5, w / 2, w - 9, w - 1})
    for (const int count : {1, 2, 3, 7, 8, 9, 17, 64, w}) {
      if (x < 0 || x + count > w) continue;
      const int y = static_cast<int>(rng() % 3);
      std::vector<BMM_Color_64> span(static_cast<std::size_t>(count));
      for (auto& c : span) c = Colour(rng);
      ASSERT_EQ(storage->PutPixels(x, y, count, span.data()), 1);
      std::memcpy(expected.data() + static_cast<std::size_t>(y) * w + x, span.data(), span.size() * sizeof(span[0]));
      std::vector<BMM_Color_64> back(span.size());
      ASSERT_EQ(storage->GetPixels(x, y, count, back.data()), 1);
      ASSERT_EQ(back, span) << x << "," << y << " count " << count;
    }
  ASSERT_TRUE(std::equal(expected.begin(), expected.end(), storage->Pixels()));
  // A span that does not fit writes nothing.
  BMM_Color_64 one[2] = {};
  EXPECT_EQ(storage->PutPixels(w - 1, 0, 2, one), 0);
  ASSERT_TRUE(std::equal(expected.begin(), expected.end(), storage->Pixels()));
}

// 3000 x 1500 pixels take 36 MB, more than a frame kept in the cache.
INSTANTIATE_TEST_SUITE_P(Widths, StorageRows, testing::Values(19, 64, 3000),
                         [](const testing::TestParamInfo<int>& p) { return std::to_string(p.param); });

}  // namespace
