// String resources from this executable's own table, and the file-open and
// font dialogs shown for real and driven from a timer of this thread.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "canvas/canvas.h"
#include "frame/plugin_info.h"
#include "platform/gdi.h"
#include "support/dialog_driver.h"
#include "util/messages.h"
#include "util_win32/test_strings.h"

namespace {
using zarntest::Click;
using zarntest::Drive;

// Control ids of the platform's common dialog templates.
constexpr int kFileNameCombo = 0x047C;  // cmb13
constexpr int kFileNameEdit = 0x0480;   // edt1
constexpr int kFaceCombo = 0x0470;      // cmb1
constexpr int kSizeCombo = 0x0472;      // cmb3
constexpr int kMessageText = 0xFFFF;    // the message box's static text

class Strings : public ::testing::Test {
 protected:
  // Points moduleInstance at this executable, so LoadResourceText reads the test's own string
  // table.
  void SetUp() override { moduleInstance = GetModuleHandleA(nullptr); }
  void TearDown() override {
    // Restores the value seen when the fixture was built and removes any message box hook a test
    // set.
    moduleInstance = saved;
    platform::SetMessageBoxHook(nullptr);
  }
  // Initialised when the fixture is constructed, before SetUp overwrites moduleInstance.
  HINSTANCE const saved = moduleInstance;
};

TEST_F(Strings, NothingBeforeTheLibraryIsAttached) {
  // Without a module there is no table to read, so the loader answers null.
  moduleInstance = nullptr;
  EXPECT_EQ(LoadResourceText(TEST_TEXT_ID), nullptr);
}

struct TextCase {
  const char* name;
  UINT id;
  const char* expected;  // null: no text
};

TEST_F(Strings, LoadsIntoTheSharedBuffer) {
  const TextCase rows[] = {
      {"text", TEST_TEXT_ID, "Zarn says hello"},
      {"caption", TEST_CAPTION_ID, "Zarn caption"},
      {"missing", TEST_MISSING_ID, nullptr},
  };
  for (const TextCase& row : rows) {
    SCOPED_TRACE(row.name);
    const char* got = LoadResourceText(row.id);
    // A null expectation stands for an id the table lacks, and that must load as null.
    if (!row.expected) {
      EXPECT_EQ(got, nullptr);
    } else {
      ASSERT_NE(got, nullptr);
      EXPECT_STREQ(got, row.expected);
    }
  }
  // 301 characters in the table: 255 and the NUL reach the buffer.
  const char* cut = LoadResourceText(TEST_LONG_ID);
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(std::strlen(cut), 255u);
  // Only the start is checked, which shows the cut drops the end of the text and keeps the
  // beginning.
  EXPECT_EQ(std::string(cut, 8), "L000-001");
}

TEST_F(Strings, TwoLoadsAnswerOneBufferWithTheSecondText) {
  const char* first = LoadResourceText(TEST_TEXT_ID);
  const char* second = LoadResourceText(TEST_CAPTION_ID);
  // Both calls answer the same buffer, and the second load overwrites the first text, so a caller
  // must copy a text before loading another.
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, "Zarn caption");
}

TEST_F(Strings, ResourceBoxCopiesEachTextBeforeTheNextLoad) {
  std::string text, caption;
  UINT type = 0;
  // The hook answers IDOK itself, so no real box appears; it records the text, caption and style
  // it was given.
  platform::SetMessageBoxHook([&](HWND, LPCSTR t, LPCSTR c, UINT s) {
    text = t;
    caption = c;
    type = s;
    return IDOK;
  });
  // Text and caption share one buffer when loaded, so seeing both distinct strings shows the first
  // was copied before the second load.
  EXPECT_EQ(ResourceMessageBox(TEST_TEXT_ID, TEST_CAPTION_ID, MB_ICONERROR), IDOK);
  EXPECT_EQ(text, "Zarn says hello");
  EXPECT_EQ(caption, "Zarn caption");
  EXPECT_EQ(type, static_cast<UINT>(MB_ICONERROR));
}

class LiveDialogs : public Strings {
 protected:
  void SetUp() override {
    // The skip comes before Strings::SetUp, so moduleInstance is left unchanged for a skipped
    // test.
    if (!zarntest::HasDisplay()) GTEST_SKIP() << "no X display";
    Strings::SetUp();
  }
};

std::string TextOf(HWND window) {
  // The zeroed buffer gives an empty string if the window has no text or the call fails; longer
  // text is cut at 511 characters.
  char text[512] = {};
  GetWindowTextA(window, text, sizeof(text));
  return text;
}

TEST_F(LiveDialogs, ResourceBoxShowsBothTexts) {
  std::string shown;
  // The test expects Drive to answer with what the showing call returns, here the button
  // ResourceMessageBox reports.
  const INT_PTR answer = Drive(
      "Zarn caption",
      [&](HWND box) {
        shown = TextOf(GetDlgItem(box, kMessageText));
        Click(box, IDOK);
      },
      [] {
        return static_cast<INT_PTR>(ResourceMessageBox(TEST_TEXT_ID, TEST_CAPTION_ID, MB_OK));
      });
  EXPECT_EQ(answer, IDOK);
  EXPECT_EQ(shown, "Zarn says hello");
}

// The glyph text's own box, found on the screen.
TEST_F(LiveDialogs, GlyphTextAllocationFailureBox) {
  std::string shown;
  auto bitmap = std::make_unique<Bitmap>(MemoryStorage::Create(8, 8, 0));
  Canvas canvas(nullptr, nullptr, bitmap.get());
  // Allocation failure is armed only around PrintText, which is expected to show the memory-error
  // box. It is reset with -1 as soon as Drive returns.
  platform::FailGlobalAllocAfter(0);
  Drive(
      "Memory Error",
      [&](HWND box) {
        shown = TextOf(GetDlgItem(box, kMessageText));
        Click(box, IDOK);
      },
      [&] {
        canvas.PrintText(0, 0, "A");
        return INT_PTR{0};
      });
  platform::FailGlobalAllocAfter(-1);
  EXPECT_EQ(shown, "Unable to allocate memory.");
}

// The edit field inside the file-name box: Wine nests it two windows deep
// (ComboBoxEx32, then ComboBox, then Edit).
HWND EditWithin(HWND window) {
  // Searches at most three levels. At each level it takes the window itself if its class is Edit,
  // else a direct Edit child, and otherwise descends to the first child; a null window ends the
  // search with null.
  for (int depth = 0; window && depth < 3; ++depth) {
    char cls[16] = {};
    // Sixteen bytes hold "ComboBoxEx32" and its NUL; a longer class name is cut, which is harmless
    // because only "Edit" has to match.
    GetClassNameA(window, cls, sizeof(cls));
    if (std::strcmp(cls, "Edit") == 0) return window;
    HWND edit = FindWindowExA(window, nullptr, "Edit", nullptr);
    if (edit) return edit;
    window = GetWindow(window, GW_CHILD);
  }
  return nullptr;
}

HWND FileNameControl(HWND dialog) {
  HWND edit = EditWithin(GetDlgItem(dialog, kFileNameCombo));
  // Falls back to the plain edit control for dialogs whose file-name field is not a combo.
  return edit ? edit : GetDlgItem(dialog, kFileNameEdit);
}

std::string TempFile(const char* name) {
  char dir[MAX_PATH] = {};
  GetTempPathA(sizeof(dir), dir);
  std::string path = std::string(dir) + name;
  // CREATE_ALWAYS makes an empty file, truncating any left from an earlier run. The path is
  // returned even if creation fails.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return path;
}

void Open(char* result) {
  ChooseOpenFile(nullptr, nullptr, "Zarn Open Test", "Text files", "*.txt", "txt", result);
}

TEST_F(LiveDialogs, OpenFileAnswersThePathAndReopensWithIt) {
  const std::string path = TempFile("zarn-open-test.txt");
  char result[256];
  // Filling with 'j' leaves no NUL in the buffer, so STREQ passes only if the dialog's answer
  // wrote a terminated string.
  std::memset(result, 'j', sizeof(result));
  Drive(
      "Zarn Open Test",
      [&](HWND d) {
        SetWindowTextA(FileNameControl(d), path.c_str());
        Click(d, IDOK);
      },
      [&] {
        Open(result);
        return INT_PTR{0};
      });
  EXPECT_STREQ(result, path.c_str());

  // The next dialog starts from that path; cancelled, it answers nothing.
  std::string offered;
  std::memset(result, 'j', sizeof(result));
  Drive(
      "Zarn Open Test",
      [&](HWND d) {
        offered = TextOf(FileNameControl(d));
        Click(d, IDCANCEL);
      },
      [&] {
        Open(result);
        return INT_PTR{0};
      });
  // Cancelling is expected to leave an empty string, not the 'j' fill.
  EXPECT_STREQ(result, "");
  ASSERT_FALSE(offered.empty());
  // The dialog may show only the end of the path, so `offered` is compared with the path's tail.
  EXPECT_EQ(path.substr(path.size() - offered.size()), offered);
  DeleteFileA(path.c_str());
}

void Choose(HWND dialog, int comboId, const char* text) {
  HWND combo = GetDlgItem(dialog, comboId);
  // With -1 the search covers the whole list, and the first item beginning with `text` is
  // selected.
  SendMessageA(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
  // Selecting programmatically sends no CBN_SELCHANGE to the parent, so the notification is sent
  // by hand to make the dialog act on the choice.
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(comboId, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(combo));
}

LOGFONTA StartFont() {
  LOGFONTA f;
  std::memset(&f, 0, sizeof(f));
  // A negative lfHeight asks for a character height of 16 logical units.
  f.lfHeight = -16;
  f.lfWeight = FW_NORMAL;
  f.lfCharSet = ANSI_CHARSET;
  std::strcpy(f.lfFaceName, "Liberation Serif");
  return f;
}

TEST_F(LiveDialogs, CancelledFontDialogLeavesEveryByte) {
  LOGFONTA font = StartFont();
  // The face name is 16 characters long, with its NUL at index 16. Bytes from 17 on are set to
  // 0x7E, so a cancelled dialog writing anywhere past the terminator is caught by the byte
  // comparison.
  std::memset(font.lfFaceName + 17, 0x7E, sizeof(font.lfFaceName) - 17);  // bytes past the NUL
  const LOGFONTA before = font;
  const INT_PTR answer = Drive(
      "Font",
      [](HWND d) {
        Choose(d, kFaceCombo, "Liberation Sans");
        Choose(d, kSizeCombo, "20");
        Click(d, IDCANCEL);
      },
      [&] { return static_cast<INT_PTR>(ChooseFontDialog(nullptr, &font)); });
  EXPECT_EQ(answer, 0);
  // Compares every byte, padding and the filled tail included, not just the named fields.
  EXPECT_EQ(std::memcmp(&font, &before, sizeof(font)), 0);
}

TEST_F(LiveDialogs, ChosenFontIsWrittenBack) {
  LOGFONTA font = StartFont();
  const INT_PTR answer = Drive(
      "Font",
      [](HWND d) {
        Choose(d, kFaceCombo, "Liberation Sans");
        Choose(d, kSizeCombo, "20");
        Click(d, IDOK);
      },
      [&] { return static_cast<INT_PTR>(ChooseFontDialog(nullptr, &font)); });
  EXPECT_EQ(answer, 1);
  EXPECT_STREQ(font.lfFaceName, "Liberation Sans");
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  // A point size maps to -MulDiv(points, dpi, 72). At 96 dpi, 20 * 96 / 72 = 26.67, which MulDiv
  // rounds to 27, so the height is -27.
  EXPECT_EQ(font.lfHeight, -MulDiv(20, dpi, 72));
}

}  // namespace
