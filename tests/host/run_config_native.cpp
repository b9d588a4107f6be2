// The runner end to end: the 12-byte configuration restored as the host does.
#include <gtest/gtest.h>

#include <filesystem>

#include "end_to_end.h"
#include "runner.h"

namespace fs = std::filesystem;
using zarn::io::Image;
using namespace zarntest;

namespace {

// ---- Configuration blocks -----------------------------------------------------

TEST(Runner, ConfigBlockRestoredAsTheHostDoes) {
  struct Row {
    std::vector<std::uint8_t> block;
    std::vector<std::string> flags;
    bool horizontal, vertical;
  };
  const std::vector<Row> rows = {
      {{0x78, 0x41, 0xFD, 0x43, 1, 0, 0, 0, 0, 0, 0, 0}, {}, true, false},
      {{0x78, 0x41, 0xFD, 0x43, 0, 0, 0, 0, 1, 0, 0, 0}, {}, false, true},
      // A flag of 2 is taken as it is and means no.
      {{0x78, 0x41, 0xFD, 0x43, 2, 0, 0, 0, 1, 0, 0, 0}, {}, false, true},
      // Flags given on the command line override the file.
      {{0x78, 0x41, 0xFD, 0x43, 0, 0, 0, 0, 0, 0, 0, 0}, {"--horizontal", "on"}, true, false},
      {{0x78, 0x41, 0xFD, 0x43, 1, 0, 0, 0, 1, 0, 0, 0}, {"--vertical", "off"}, true, false},
  };
  Scratch s;
  Image in = PositionImage(4, 3);
  Save(s.Path("in.png"), in);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    SCOPED_TRACE(k);
    WriteBytes(s.Path("m.cfg"), rows[k].block);
    std::vector<std::string> words = {"run", "in.png", "out.png", "--config", "m.cfg"};
    words.insert(words.end(), rows[k].flags.begin(), rows[k].flags.end());
    const Result r = s.Zarn(words);
    ASSERT_EQ(r.code, 0) << r.err;
    ExpectMirrored(PixelsOf(in), PixelsOf(Load(s.Path("out.png"))), 4, 3, rows[k].horizontal, rows[k].vertical);
  }
}

TEST(Runner, ConfigureWithoutDialogsIsAnErrorAndWritesNothing) {
  Scratch s;
  const Result r = s.Zarn({"configure", "--config", "m.cfg"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err,
            "zarn: this build of the filter has no dialogs; use the Windows runner (./zarn configure forwards "
            "there)\n");
  EXPECT_FALSE(fs::exists(s.Dir() / "m.cfg"));
}

}  // namespace
