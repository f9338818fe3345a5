// Readers of the script at the shared cursor: each skips the blanks before
// what it reads and leaves the cursor behind it.
#pragma once
#include <string>

namespace velm {

// Blanks are the space and the tab.
void SkipBlanks();
// A word: a letter or underscore, then letters, digits and underscores,
// lower-cased; at most 254 characters. Empty when none is at the cursor.
void ReadToken(std::string& word);
// String terms joined by "+".
void ReadStringExpr(std::string& text);

}  // namespace velm
