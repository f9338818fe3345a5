// The pieces under the input commands: the answer checks of the input
// dialog, the edit control's typing, the pad's scale.
#include <gtest/gtest.h>

#include <string>

#include "core/dialogs.h"
#include "core/sjis_text.h"
#include "platform/game_controller.h"
#include "platform/messages.h"
#include "platform/sjis.h"
#include "platform/ui/edit_field.h"

namespace velm {
namespace {

TEST(InputAnswer, ChecksOfTheNumericAndTheStringDialog) {
  struct Case {
    const char* answer;  // UTF-8
    int32_t maxLength, fullWidth;
    const char* refusal;  // null: accepted
  };
  const Case cases[] = {
      {"", -1, 0, nullptr},
      {"-", -1, 0, nullptr},
      {"-12", -1, 0, nullptr},
      {"12a", -1, 0, "数値を入力してください。"},
      {"1-2", -1, 0, "数値を入力してください。"},
      {"１２", -1, 0, "数値を入力してください。"},
      {"", 10, 0, "文字列を入力してください。"},
      {"あい", 4, 0, nullptr},
      {"あいう", 4, 0, "文字列が長すぎます。"},
      {"abcdefgh", -2, 0, nullptr},
      {"あa", 10, 1, "全て全角文字で入力してください。"},
      {"ｱ", 10, 1, "全て全角文字で入力してください。"},
      {"あ表", 10, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    const InputRefusal r = CheckInputAnswer(platform::Utf8ToSjis(c.answer), c.maxLength, c.fullWidth);
    if (!c.refusal) {
      EXPECT_EQ(r.text, nullptr);
    } else {
      ASSERT_NE(r.text, nullptr);
      EXPECT_STREQ(r.text, c.refusal);
    }
  }
  EXPECT_EQ(DecimalAnswer(""), 0);
  EXPECT_EQ(DecimalAnswer("-"), 0);
  EXPECT_EQ(DecimalAnswer("-99999999999"), INT32_MIN);
}

TEST(EditField, TypesTwoByteCharactersAndEditsByWholeCharacters) {
  platform::ui::EditField edit;
  edit.SetText(platform::Utf8ToSjis("表a"));
  // 表 is 0x95 0x5C: its trail byte is a backslash, still one character.
  edit.OnKeyDown(platform::VK_HOME);
  edit.OnKeyDown(platform::VK_RIGHT);
  EXPECT_EQ(edit.Caret(), 2u);
  for (unsigned char byte : platform::Utf8ToSjis("日")) edit.OnChar(byte);
  edit.OnChar(0x09);  // control bytes type nothing
  edit.OnChar(0xB1);  // half-width kana goes in
  EXPECT_EQ(platform::SjisToUtf8(edit.Text()), "表日ｱa");
  edit.OnKeyDown(platform::VK_BACK);
  edit.OnKeyDown(platform::VK_BACK);
  edit.OnKeyDown(platform::VK_DELETE);
  EXPECT_EQ(platform::SjisToUtf8(edit.Text()), "表");
  EXPECT_TRUE(edit.TakeChanged());
  EXPECT_FALSE(edit.TakeChanged());
  // A lead byte whose trail never comes is dropped by the next key.
  edit.OnChar(0x93);
  edit.OnKeyDown(platform::VK_END);
  edit.OnChar('x');
  EXPECT_EQ(platform::SjisToUtf8(edit.Text()), "表x");
  // The limit holds whole characters only.
  edit.SetText(std::string(platform::ui::kMaxEditBytes - 1, 'a') + platform::Utf8ToSjis("日"));
  EXPECT_EQ(edit.Text().size(), platform::ui::kMaxEditBytes - 1);
}

TEST(GamePadScale, FullDeflectionIsAHundredEitherWay) {
  const std::pair<int32_t, int32_t> cases[] = {
      {0, 0}, {32767, 100}, {-32768, -100}, {16384, 50}, {-16384, -50}, {327, 1}, {-200, -1}, {100, 0},
  };
  for (auto [raw, scaled] : cases) EXPECT_EQ(platform::ScaleGamePadAxis(raw), scaled) << raw;
}

}  // namespace
}  // namespace velm

#include "platform/ui/input_dialog.h"

namespace velm {
namespace {

TEST(InputDialogLayout, GivenSizesMoveTheButtonBesideTheEdit) {
  platform::InputDialogRequest request;
  const platform::ui::InputDialogLayout plain = platform::ui::LayoutInputDialog(request);
  EXPECT_GT(plain.button.left, plain.edit.right);
  request.sized = true;
  request.dialogWidth = 400;
  request.dialogHeight = 120;
  request.editWidth = 250;
  request.editHeight = 30;
  const platform::ui::InputDialogLayout sized = platform::ui::LayoutInputDialog(request);
  EXPECT_EQ(sized.width, 400);
  EXPECT_EQ(sized.height, 120);
  EXPECT_EQ(sized.edit.left, plain.edit.left);
  EXPECT_EQ(sized.edit.Width(), 250);
  EXPECT_EQ(sized.edit.Height(), 30);
  // As high as the edit, one pixel wider than before, 20 points (26
  // pixels) in from the right.
  EXPECT_EQ(sized.button.top, sized.edit.top);
  EXPECT_EQ(sized.button.Height(), 30);
  EXPECT_EQ(sized.button.Width(), plain.button.Width() + 1);
  EXPECT_EQ(sized.button.right, 400 - 26);
}

}  // namespace
}  // namespace velm
