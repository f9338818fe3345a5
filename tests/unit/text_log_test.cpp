// The text log: commits, tags, the page limit and the cut at 4999 bytes.
#include "text/text_log.h"

#include <gtest/gtest.h>

#include <string>

#include "core/sjis_text.h"
#include "test_support.h"

namespace velm {
namespace {

// Exercises the global TextLog through its free functions, from appended text to pages and tags
// read back by number. The constructor turns the log on with room for 16 pages and rebuilds it,
// and the destructor turns it off and rebuilds it again, so no page or tag leaks into the next
// test. Page appends and commits in one go, while PageAt and TagAt read into a string preset to
// "unchanged", which shows up if a read leaves its output alone.
class TextLogTest : public ::testing::Test {
 protected:
  TextLogTest() {
    lookbackEnabled = 1;
    lookbackPageLimit = 16;
    ConstructTextLog();
  }
  ~TextLogTest() override {
    lookbackEnabled = 0;
    lookbackPageLimit = 16;
    ConstructTextLog();
  }

  static void Page(const std::string& text) {
    AppendLogText(text);
    CommitLogPage();
  }
  static std::string PageAt(int32_t n) {
    std::string out = "unchanged";
    GetLogPage(n, out);
    return out;
  }
  static std::string TagAt(int32_t n) {
    std::string out = "unchanged";
    GetTagLogEntry(n, out);
    return out;
  }
};

TEST_F(TextLogTest, AClearCommitsTheEmptyFirstTag) {
  EXPECT_TRUE(TextLog.pages.empty());
  ASSERT_EQ(TextLog.tags.size(), 1u);
  EXPECT_EQ(TextLog.tags[0], "");
  // The pages and tags pair up from the newest end.
  SetTextTag("t1");
  Page("p1");
  SetTextTag("t2");
  Page("p2");
  // Number 1 is the last entry of either list. The tags hold one entry more than the pages, the
  // one from the clear, so counting from the front would pair p1 with the wrong tag.
  EXPECT_EQ(PageAt(1), "p2");
  EXPECT_EQ(TagAt(1), "t2");
  EXPECT_EQ(PageAt(2), "p1");
  EXPECT_EQ(TagAt(2), "t1");
  EXPECT_EQ(TagAt(3), "");
}

TEST_F(TextLogTest, ReadingPagesAndTagsByNumber) {
  std::string out = "kept";
  EXPECT_TRUE(GetLogPage(5, out)) << "no page stored: the empty string";
  EXPECT_EQ(out, "");
  Page("old");
  Page("new");
  AppendLogText("now");
  SetTextTag("tag now");
  EXPECT_EQ(PageAt(0), "now");
  EXPECT_EQ(TagAt(0), "tag now");
  EXPECT_EQ(PageAt(1), "new");
  EXPECT_EQ(PageAt(2), "old");
  EXPECT_EQ(PageAt(99), "old") << "beyond the count: the oldest";
  out = "kept";
  EXPECT_FALSE(GetLogPage(-1, out));
  EXPECT_FALSE(GetTagLogEntry(-1, out));
  EXPECT_EQ(out, "kept");
  // The result is 0 or -1, not 1: with two pages stored, asking for 2 is met and asking for 3 is
  // not.
  EXPECT_EQ(LogHasFewerPages(2), 0);
  EXPECT_EQ(LogHasFewerPages(3), -1);
}

TEST_F(TextLogTest, CommitsWithAndWithoutText) {
  Page("a");
  CommitLogPage();
  EXPECT_EQ(TextLog.pages.size(), 1u);
  EXPECT_EQ(TextLog.tags.size(), 2u) << "a second commit finds the page committed";
  // A tag alone reopens the page: a tag and no page.
  SetTextTag("alone");
  CommitLogPage();
  EXPECT_EQ(TextLog.pages.size(), 1u);
  ASSERT_EQ(TextLog.tags.size(), 3u);
  EXPECT_EQ(TextLog.tags.back(), "alone");
  EXPECT_EQ(TextLog.tagPending, 0);
  EXPECT_EQ(TextLog.pageTag, "");
}

TEST_F(TextLogTest, NothingIsKeptWhileTheLogIsOff) {
  Page("a");
  lookbackEnabled = 0;
  AppendLogText("b");
  CommitLogPage();
  EXPECT_EQ(TextLog.pages.size(), 1u);
  EXPECT_EQ(TextLog.tags.size(), 2u);
  EXPECT_EQ(PageAt(0), "");
}

TEST_F(TextLogTest, ThePageLimitDropsTheOldestOnePerCommit) {
  for (int i = 1; i <= 17; ++i) Page("page" + std::to_string(i));
  EXPECT_EQ(TextLog.pages.size(), 16u);
  EXPECT_EQ(PageAt(16), "page2");
  EXPECT_EQ(PageAt(1), "page17");
  lookbackPageLimit = 10;
  // Page 18 makes 17 pages and its commit takes one away, which leaves 16 although the limit is
  // now 10.
  Page("page18");
  EXPECT_EQ(TextLog.pages.size(), 16u) << "a lowered limit removes one page per commit";
  Page("page19");
  EXPECT_EQ(TextLog.pages.size(), 16u);
}

TEST_F(TextLogTest, APageKeeps4999BytesCutOnACharacter) {
  const std::string a = test::Sjis("あ");
  // The character takes two bytes, so 2499 of them fill 4998 and the next would end at 5000.
  for (int i = 0; i < 3000; ++i) AppendLogText(a);
  EXPECT_EQ(TextLog.pageText.size(), 4998u) << "the character that would cross 4999 bytes is dropped whole";
  AppendLogByte('x');
  EXPECT_EQ(TextLog.pageText.size(), 4999u) << "one byte still fits";
  AppendLogText(a);
  AppendLogByte('y');
  EXPECT_EQ(TextLog.pageText.size(), 4999u);
  EXPECT_EQ(TextLog.pageText.back(), 'x');
  CommitLogPage();
  EXPECT_EQ(PageAt(1).size(), 4999u);
  EXPECT_EQ(PageAt(0), "");
}

TEST_F(TextLogTest, TagsKeep255Bytes) {
  std::string tag(254, 'a');
  // 254 + 2 bytes is 256, one too many, so the two-byte character goes whole and 254 remain.
  tag += test::Sjis("あ");
  SetTextTag(tag);
  EXPECT_EQ(TextLog.pageTag, std::string(254, 'a'));
  EXPECT_EQ(TextLog.tagPending, 1);
}

}  // namespace
}  // namespace velm
