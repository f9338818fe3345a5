/*
 * Checks the command vocabulary against the registered handlers in both directions. The word list
 * is first counted, without duplicates and by group. Each definition of the built families is then
 * matched to its listed word and looked up through FindCommand, and a last pass over the list
 * catches words that no family registered.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "commands/executor.h"

namespace velm {
namespace {

TEST(CommandTable, TheLanguageHasItsWordsOnceInTheirGroups) {
  std::map<CommandGroup, int> perGroup;
  std::set<std::string_view> seen;
  for (const CommandWord& w : AllCommandWords()) {
    EXPECT_TRUE(seen.insert(w.word).second) << w.word;
    ++perGroup[w.group];
  }
  // 110 + 88 + 242 is 440, so no word can sit in a fourth group.
  EXPECT_EQ(seen.size(), 440u);
  EXPECT_EQ(perGroup[CommandGroup::A], 110);
  EXPECT_EQ(perGroup[CommandGroup::D], 88);
  EXPECT_EQ(perGroup[CommandGroup::R], 242);
}

TEST(CommandTable, BuiltFamiliesRegisterTheirOwnWordsInTheirGroups) {
  std::map<std::string_view, const CommandWord*> words;
  // The map keeps the addresses of the listed words past this loop, so AllCommandWords must refer
  // to storage that stays in place.
  for (const CommandWord& w : AllCommandWords()) words[w.word] = &w;
  std::set<std::string_view> registered;
  for (const CommandFamily* family : BuiltCommandFamilies()) {
    for (const CommandDef& def : family->commands) {
      SCOPED_TRACE(std::string(family->name) + " " + std::string(def.word));
      EXPECT_TRUE(registered.insert(def.word).second) << "registered twice";
      auto it = words.find(def.word);
      ASSERT_NE(it, words.end()) << "not a word of the language";
      EXPECT_EQ(it->second->group, def.group);
      EXPECT_EQ(it->second->family, family->name);
      EXPECT_NE(def.run, nullptr);
      const CommandDef* found = FindCommand(def.word);
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->run, def.run);
    }
  }
  for (const CommandWord& w : AllCommandWords()) {
    EXPECT_TRUE(registered.count(w.word)) << w.word << " of " << w.family << " is missing";
    const CommandDef* found = FindCommand(w.word);
    ASSERT_NE(found, nullptr) << w.word;
    EXPECT_EQ(found->group, w.group) << w.word;
  }
  EXPECT_EQ(FindCommand("vhello"), nullptr);
  EXPECT_EQ(FindCommand(""), nullptr);
}

}  // namespace
}  // namespace velm
