/*
 * Checks a string holder that tells null from empty, and a linked list of such strings that ends
 * in a sentinel node. The string tests fill a holder, act on it and read it back through view,
 * Compare or c_str. The list test appends, pops and clears one list in sequence, so each of its
 * steps starts from what the step before left.
 */
#include "core/strbuf.h"

#include <gtest/gtest.h>

#include <vector>

namespace velm {
namespace {

// Stops before tail(), which holds no element, so an empty list gives an empty vector.
std::vector<std::string> Walk(const StrList& list) {
  std::vector<std::string> out;
  for (StrListNode* n = list.head(); n != list.tail(); n = n->next) out.emplace_back(n->value->view());
  return out;
}

TEST(StrBuf, NullAndEmptyHolders) {
  StrBuf b;
  EXPECT_TRUE(b.IsNull());
  EXPECT_STREQ(b.c_str(), "");
  EXPECT_EQ(b.Compare(""), 0);
  // A null pointer still makes the holder non-null, with length zero. Compare and c_str read alike
  // in both states, so IsNull alone tells them apart.
  b.Assign(static_cast<const char*>(nullptr));
  EXPECT_FALSE(b.IsNull());
  EXPECT_EQ(b.Compare(""), 0);
  b.Free();
  EXPECT_TRUE(b.IsNull());
  StrBuf e = StrBuf::Empty();
  EXPECT_FALSE(e.IsNull());
  EXPECT_EQ(e.length(), 0u);
}

TEST(StrBuf, CompareIsUnsignedBytewise) {
  StrBuf b;
  b.Assign("\x82\xa0");
  EXPECT_GT(b.Compare("\x41"), 0);  // 0x82 sorts after 'A' as unsigned
  EXPECT_LT(b.Compare("\x82\xa1"), 0);
  EXPECT_EQ(b.Compare("\x82\xa0"), 0);
  EXPECT_NE(b.Compare("\x82"), 0);
}

TEST(StrBuf, ToLowerFoldsTrailBytesToo) {
  // 0x83 0x41 is a katakana whose trail byte is 'A'; folding it is intended:
  // the result is a key, and both sides of a comparison fold the same way.
  StrBuf a, b;
  // X is no hex digit, so the \x41 escape ends before it.
  a.Assign("Lab\x83\x41X");
  b.Assign("lAB\x83\x61x");
  a.ToLower();
  b.ToLower();
  EXPECT_EQ(a.Compare(b.c_str()), 0);
  EXPECT_EQ(a.view(), "lab\x83\x61x");
}

TEST(StrBuf, AppendAssignsANullHolderAndIgnoresNull) {
  StrBuf b;
  b.Append("abc");
  EXPECT_EQ(b.view(), "abc");
  b.Append(nullptr);
  EXPECT_EQ(b.view(), "abc");
  b.Append("de");
  EXPECT_EQ(b.view(), "abcde");
  EXPECT_STREQ(b.c_str(), "abcde");
}

TEST(StrBuf, CopiesAreDeep) {
  StrBuf a;
  a.Assign("one");
  StrBuf b = a;
  a.Assign("two");
  EXPECT_EQ(b.view(), "one");
  StrBuf null;
  b = null;
  EXPECT_TRUE(b.IsNull());
}

TEST(StrBuf, AllocGivesAnEmptyFillableBlock) {
  StrBuf b;
  b.Assign("old");
  b.Alloc(16);
  EXPECT_EQ(b.length(), 0u);
  EXPECT_EQ(b.capacity(), 16u);
  std::snprintf(b.data(), b.capacity(), "%s", "filled");
  // Text written through data() bypasses the holder, so Refresh must run before view() can show
  // it.
  b.Refresh();
  EXPECT_EQ(b.view(), "filled");
}

TEST(StrList, AppendWalkPopClear) {
  StrList list;
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.head(), list.tail());
  list.PopFront();  // empty: nothing happens
  EXPECT_EQ(list.count(), 0);

  StrBuf v;
  for (const char* s : {"a", "b", "c"}) {
    // One holder serves all three appends, so each node needs its own copy; shared storage would
    // read "c" three times.
    v.Assign(s);
    list.Append(v);
  }
  EXPECT_EQ(list.count(), 3);
  EXPECT_EQ(Walk(list), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(list.tail()->value->view(), "");  // the sentinel keeps an empty value
  EXPECT_EQ(list.tail()->prev->value->view(), "c");
  EXPECT_EQ(list.head()->prev, nullptr);

  list.PopFront();
  EXPECT_EQ(list.count(), 2);
  EXPECT_EQ(list.head()->prev, nullptr);
  EXPECT_EQ(Walk(list), (std::vector<std::string>{"b", "c"}));

  list.Clear();
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.count(), 0);
  list.Append("again");
  EXPECT_EQ(Walk(list), (std::vector<std::string>{"again"}));
}

}  // namespace
}  // namespace velm
