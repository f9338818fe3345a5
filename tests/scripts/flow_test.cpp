// The interpreter loop and the flow-control commands, seen from outside: the
// real binary runs small scripts headless. Display text is the only output
// a script has for now, so each script "prints" with lines such as "`%1",
// which the headless backend shows as "[text] `１".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

namespace velm::test {
namespace {

// The Shift-JIS character "×" (0x81 0x7E): its trail byte is a "~".
const std::string kTimes = "\x81\x7E";

RunResult RunGame(const TempDir& game, RunOptions options = {}) {
  // A fault in a jump usually loops for ever without moving virtual time.
  options.wallSeconds = 20;
  return RunVelm(game.path(), options);
}

// `define` goes between *define and `game`; `main` follows *start. Both are
// UTF-8 and written as Shift-JIS.
std::string Script(const std::string& main, const std::string& define = "") {
  return Sjis("*define\n" + define + "game\n*start\n" + main);
}

RunResult RunScript(const std::string& sjisScript) {
  TempDir game;
  game.Write("0.txt", sjisScript);
  return RunGame(game);
}

// What the headless backend prints for these display texts.
std::string Shown(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += "[text] " + line + "\n";
  return out;
}

// A sanitizer build of the binary reports on standard error and may still
// exit 1 after the expected box.
bool SanitizerSpoke(const RunResult& r) {
  return r.err.find("Sanitizer") != std::string::npos || r.err.find("runtime error:") != std::string::npos;
}

::testing::AssertionResult EndedCleanly(const RunResult& r) {
  if (r.exitCode == 0 && r.err.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "exit " << r.exitCode << ", stderr:\n" << r.err;
}

// The fatal box with its title and text; `where` is the start of the
// position line ("1.txt line:9") when the test cares.
::testing::AssertionResult Stopped(const RunResult& r, const std::string& title, const std::string& text,
                                   const std::string& where = "") {
  const std::string box = "[message box] " + title + "\n" + text + "\n\n" + where;
  if (r.exitCode == 1 && r.err.find(box) != std::string::npos && !SanitizerSpoke(r)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "exit " << r.exitCode << ", expected box:\n"
                                       << box << "\nstderr:\n"
                                       << r.err;
}

// A case ends cleanly when `title` is empty, else with that fatal box.
struct Case {
  const char* name;
  std::string main;
  std::vector<std::string> shown = {};
  std::string title = {};
  std::string text = {};
  std::string define = {};
};

void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = RunScript(Script(c.main, c.define));
    EXPECT_EQ(r.out, Shown(c.shown));
    if (c.title.empty()) {
      EXPECT_TRUE(EndedCleanly(r));
    } else {
      EXPECT_TRUE(Stopped(r, c.title, c.text));
    }
  }
}

// n nested subroutine calls: each pushes one entry.
std::string Gosubs(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += "gosub *g" + std::to_string(i) + "\n*g" + std::to_string(i) + "\n";
  return s;
}

// n nested loops that are never finished: four entries each.
std::string Fors(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "for %1 = 1 to 1\n";
  return s;
}

const std::string kStack = "スタックエラー";
const std::string kSyntax = "構文エラー";
const std::string kError = "エラー";
const std::string kNextMismatch = "next文とfor文が正しく対応していません。";
const std::string kBreakMismatch = "break文とfor文が正しく対応していません。";
const std::string kReturnMismatch = "returnとgosub文が正しく対応していません。";
const std::string kForFormat = "for文の書式が違います。for %変数番号=数字 to 数字 (step 数字)です。";
const std::string kNoNext = "for文に対応するnext文が見つかりません。";
const std::string kNoComma = "コンマが必要なところにコンマが有りません。";
const std::string kBadCondition = "if条件式が間違っています。";

// ---- counted loops -------------------------------------------------------------

TEST(FlowLoops, RunTheirBodiesAndLeaveTheVariableBehindTheLimit) {
  RunCases({
      {"counts up", "for %1 = 1 to 3\n`%1\nnext\n`%1\nend\n", {"`１", "`２", "`３", "`４"}},
      {"negative step", "for %1 = 3 to 1 step -1\n`%1\nnext\n`%1\nend\n", {"`３", "`２", "`１", "`０"}},
      {"step of four", "for %1 = 1 to 10 step 4\n`%1\nnext\n`%1\nend\n", {"`１", "`５", "`９", "`１３"}},
      // The start is stored before the limit is read, and the limit is read once.
      {"limit after the start", "for %1 = 1 to %1 + 2\n`%1\nnext\nend\n", {"`１", "`２", "`３"}},
      {"body on the for's line", "for %1 = 1 to 2 : `a%1\nnext\nend\n", {"`a１", "`a２"}},
      {"loop on one line", "for %1 = 1 to 3 : next : `%1\nend\n", {"`４"}},
      {"nested",
       "for %1 = 1 to 2\nfor %2 = 1 to 2\n`%1%2\nnext\nnext\nend\n",
       {"`１１", "`１２", "`２１", "`２２"}},
      {"step 0 never finishes", "for %1 = 5 to 0 step 0\n`%1\nbreak *out\nnext\n*out\n`out\nend\n", {"`５", "`out"}},
  });
}

TEST(FlowLoops, AZeroTripLoopContinuesBehindTheFirstNext) {
  RunCases({
      {"plain", "for %1 = 5 to 1\n`body\nnext\n`after%1\nend\n", {"`after５"}},
      {"negative step", "for %1 = 1 to 5 step -1\n`body\nnext\n`after%1\nend\n", {"`after１"}},
      {"same line", "for %1 = 5 to 1 : next : `after%1\nend\n", {"`after５"}},
      // Only a statement whose first word is `next` ends the skip.
      {"look-alikes", "for %1 = 5 to 1\n`next\nnexty\ngoto *next\n  next\n`after\nend\n", {"`after"}},
      // Inner loops are not counted: the inner `next` ends the skip, and the
      // outer one then has no loop.
      {"inner next", "for %1 = 5 to 1\nfor %2 = 1 to 2\n`in\nnext\n`between\nnext\n`after\n", {"`between"}, kStack,
       kNextMismatch},
      {"no next", "for %1 = 5 to 1\n`body\n", {}, kSyntax, kNoNext},
  });
}

TEST(FlowLoops, BreakLeavesTheLoop) {
  RunCases({
      {"to behind next", "for %1 = 1 to 5\nif %1 == 3 break\n`%1\nnext\n`after%1\nend\n", {"`１", "`２", "`after３"}},
      {"to a label", "for %1 = 1 to 5\nif %1 == 2 break *out\n`%1\nnext\n*out\n`out%1\nend\n", {"`１", "`out２"}},
      {"without a next", "for %1 = 1 to 2\nbreak\n`body\n", {}, kSyntax, kNoNext},
  });
}

TEST(FlowLoops, EveryWayOutOfALoopTakesItsFrameOff) {
  // A frame left on the stack would make the subroutine's return fail.
  auto inSub = [](const std::string& body) { return "gosub *s : `back\nend\n*s\n" + body + "return\n"; };
  RunCases({
      {"finished", inSub("for %1 = 1 to 2\nnext\n"), {"`back"}},
      {"zero trip", inSub("for %1 = 5 to 1\nnext\n"), {"`back"}},
      {"break", inSub("for %1 = 1 to 5\nbreak\nnext\n"), {"`back"}},
      {"break to a label", inSub("for %1 = 1 to 5\nbreak *r\nnext\n*r\n"), {"`back"}},
  });
}

TEST(FlowLoops, FormatErrors) {
  RunCases({
      {"no percent", "for 1 = 1 to 3\n", {}, kSyntax, kForFormat},
      {"no equals", "for %1 1 to 3\n", {}, kSyntax, kForFormat},
      {"no to", "for %1 = 1 3\n", {}, kSyntax, kForFormat},
      {"too for to", "for %1 = 1 too 3\n", {}, kSyntax, kForFormat},
      {"stop for step", "for %1 = 1 to 3 stop 2\n", {}, kSyntax, kForFormat},
  });
}

// ---- the call stack --------------------------------------------------------------

TEST(FlowCallStack, MismatchedReturnsNextsAndBreaks) {
  const std::string inFor =
      "おそらくfor文中からreturnしています。for文中からreturnでループの外に出ないようにしてください。";
  RunCases({
      {"return without gosub", "return\n", {}, kStack, kReturnMismatch},
      {"return to a label without gosub", "return *start\n", {}, kStack, kReturnMismatch},
      {"noreturn without gosub", "noreturn\n", {}, kStack, "noreturnとgosub文が正しく対応していません。"},
      {"return inside a for", "gosub *s\n*s\nfor %1 = 1 to 2\nreturn\n", {}, kStack, inFor},
      {"next without for", "next\n", {}, kStack, kNextMismatch},
      {"next behind a gosub", "gosub *s\n*s\nnext\n", {}, kStack, kNextMismatch},
      {"next with a gosub inside the loop", "for %1 = 1 to 2\ngosub *s\n*s\nnext\n", {}, kStack, kNextMismatch},
      {"break without for", "break\n", {}, kStack, kBreakMismatch},
      {"break with a gosub inside the loop", "for %1 = 1 to 2\ngosub *s\n*s\nbreak\n", {}, kStack, kBreakMismatch},
      // Nothing called it, so there are no arguments to read.
      {"getparam without a call", "getparam %1\n", {}, kStack, "getparamとdefsub文が正しく対応していません。"},
  });
}

TEST(FlowCallStack, DepthLimits) {
  const std::string gosubFull = "gosub文のせいでスタックが溢れました。";
  const std::string forFull = "for文のせいでスタックが溢れました。";
  RunCases({
      {"1000 gosubs, not 1001", Gosubs(1000) + "`full\ngosub *g1\n", {"`full"}, kStack, gosubFull},
      {"1000 user-command calls, not 1001", Gosubs(999) + "rec\n*rec\n`in\nrec\n", {"`in"}, kStack,
       "defsub文のせいでスタックが溢れました。", "defsub rec\n"},
      {"a for needs four free entries", Gosubs(996) + "for %1 = 1 to 1\n`ok\nfor %2 = 1 to 1\n", {"`ok"}, kStack,
       forFull},
      {"250 nested fors, not 251", Fors(250) + "`full\nfor %2 = 1 to 1\n", {"`full"}, kStack, forFull},
      {"a gosub on 250 fors", Fors(250) + "`full\ngosub *x\n", {"`full"}, kStack, gosubFull},
  });
}

// ---- conditions ------------------------------------------------------------------

TEST(FlowConditions, EveryOperatorOnNumbersAndStrings) {
  struct Operator {
    const char* op;
    bool less, equal, greater;
  };
  const Operator operators[] = {
      {"=", false, true, false},  {"==", false, true, false}, {"!=", true, false, true},
      {"<>", true, false, true},  {">", false, false, true},  {">=", false, true, true},
      {"<", true, false, false},  {"<=", true, true, false},
  };
  enum Order { kLess, kEqual, kGreater };
  struct Pair {
    const char* left;
    const char* right;
    Order order;
  };
  const Pair pairs[] = {
      {"1", "2", kLess},
      {"2", "2", kEqual},
      {"3", "2", kGreater},
      {"-1", "0", kLess},  // signed
      {"%9 + 2", "3 - 1", kEqual},
      {"\"abc\"", "\"abd\"", kLess},
      {"\"abc\"", "\"abc\"", kEqual},
      {"\"abd\"", "\"abc\"", kGreater},
      {"\"ab\"", "\"abc\"", kLess},  // a prefix is the smaller
      {"\"abc\"", "\"ab\"", kGreater},
      {"\"z\"", "\"あ\"", kLess},  // bytes compare unsigned
      {"$9", "\"\"", kEqual},
  };
  // The shown line names the condition; "%" and "$" there would be replaced.
  auto named = [](std::string text) {
    for (char& c : text) {
      if (c == '%') c = 'v';
      if (c == '$') c = 's';
    }
    return text;
  };
  std::string main;
  std::vector<std::string> shown;
  for (const char* word : {"if", "notif"}) {
    const bool negated = std::string(word) == "notif";
    for (const Operator& o : operators) {
      for (const Pair& p : pairs) {
        const std::string condition = std::string(p.left) + " " + o.op + " " + p.right;
        // Each line a page of its own, or the window would overflow.
        const std::string line = "`" + std::string(word) + " " + named(condition) + "\\";
        main += std::string(word) + " " + condition + " " + line + "\n";
        const bool holds = p.order == kLess ? o.less : p.order == kEqual ? o.equal : o.greater;
        if (holds != negated) shown.push_back(line);
      }
    }
  }
  main += "end\n";
  TempDir game;
  game.Write("0.txt", Script(main));
  // Skip mode (the window menu's skip) passes the page waits.
  RunOptions options;
  options.events = "menu 40006\n";
  RunResult r = RunGame(game, options);
  EXPECT_EQ(r.out, Shown(shown));
  EXPECT_TRUE(EndedCleanly(r));
}

TEST(FlowConditions, JoinedConditionsAndTheRestOfTheLine) {
  RunCases({
      {"joined",
       "if 1 == 1 & 2 == 2 `if tt\n"
       "if 1 == 1 & 2 == 3 `if tf\n"
       "if 1 == 2 & 2 == 2 `if ft\n"
       "if 1 == 1 && 2 == 2 && 3 == 3 `if ttt\n"
       "if 1 == 1 && 2 == 2 && 3 == 4 `if ttf\n"
       "notif 1 == 2 & 2 == 3 `notif ff\n"
       "notif 1 == 1 & 2 == 3 `notif tf\n"
       "notif 1 == 2 & 2 == 2 `notif ft\n"
       "notif 1 == 2 && 2 == 3 `notif ff2\n"
       "end\n",
       {"`if tt", "`if ttt", "`notif ff", "`notif ff2"}},
      // The first deciding condition ends the reading: what follows is not read.
      {"decided early", "if 1 == 2 & junk ? * `no\nnotif 1 == 1 && junk `no\n`read on\nend\n", {"`read on"}},
      {"colon statements",
       "if 1 == 1 for %5 = 4 to 0 : next : `colon%5\n"
       "if 1 == 2 for %6 = 4 to 0 : next : `never\n"
       "`next line%6\n"
       "notif 1 == 1 goto *nowhere : `never\n"
       "if %5 == 4 goto *there : `never\n"
       "*there\n`there\nend\n",
       {"`colon４", "`next line０", "`there"}},
      // The reset's jump to *start is in the label log; no file has been shown.
      {"logs",
       "if lchk *START `lchk start\n"
       "if lchk *nowhere `never\n"
       "if fchk \"x.bmp\" `never\n"
       "notif fchk \"x.bmp\" `no fchk\n"
       "end\n",
       {"`lchk start", "`no fchk"}},
  });
}

TEST(FlowConditions, Errors) {
  RunCases({
      {"fchk in the define block", "", {}, kError, "fchk条件式は、定義ブロックでは使えません。", "if fchk \"a.txt\" game\n"},
      {"lchk in the define block", "", {}, kError, "lchk条件式は、定義ブロックでは使えません。", "if lchk *start game\n"},
      {"a word with f", "if flag == 1 `x\n", {}, kError, kBadCondition},
      {"a word with L", "if Last == 1 `x\n", {}, kError, kBadCondition},
      {"no operator", "if 1 ` 1\n", {}, kError, kBadCondition},
      // Our choice: a lone "!" is reported rather than read as nothing.
      {"a lone !", "if 1 ! 1 `x\n", {}, kError, kBadCondition},
  });
}

// ---- jumps ---------------------------------------------------------------------------

TEST(FlowJumps, AcrossNumberedFiles) {
  TempDir game;
  game.Write("0.txt", "*define\ngame\n*start\ngoto *one\n");
  game.Write("1.txt",
             "*one\n`one\ngosub *five : `back\ngosub *five2\n`never\n*after\n`after\nnoreturn\nreturn\n");
  game.Write("5.txt", "*five\n`five\nreturn\n*five2\ngosub *inner\n`never\n*inner\nreturn *after\n");
  RunResult r = RunGame(game);
  EXPECT_EQ(r.out, Shown({"`one", "`five", "`back", "`after"}));
  // `return *after` took one entry off, `noreturn` the other.
  EXPECT_TRUE(Stopped(r, kStack, kReturnMismatch, "1.txt line:9\n")) << r.err;
}

TEST(FlowJumps, ReturnForms) {
  auto call = [](const std::string& ret) {
    return "gosub *s : `back\nend\n*s\n" + ret + "\n*target\n`target\nend\n";
  };
  RunCases({
      {"plain", call("return"), {"`back"}},
      {"comment behind", call("return ; done"), {"`back"}},
      {"colon behind", call("return : `never"), {"`back"}},
      {"to a label", call("return *target"), {"`target"}},
      {"to a label as a string", call("return \"*TARGET\""), {"`target"}},
      {"noreturn drops the inner call",
       "gosub *a : `back a\nend\n*a\ngosub *b : `never\n*b\nnoreturn\nreturn\n",
       {"`back a"}},
  });
}

TEST(FlowJumps, TableGoto) {
  const std::string labels = "*a\n`a\nreturn\n*b\n`b\nreturn\n*c\n`c\nreturn\n";
  RunCases({
      {"each value",
       "gosub *tm : gosub *t0 : gosub *t1 : gosub *t2 : gosub *tv\nend\n"
       "*tm\ntablegoto -5, *a, *b, *c\n"
       "*t0\ntablegoto 0, *a, *b, *c\n"
       "*t1\ntablegoto 1, *a, *b, *c\n"
       "*t2\ntablegoto 2, *a, *b, *c\n"
       "*tv\nfor %1 = 2 to 0 : next\ntablegoto %1, *a, *b, *c\n" +
           labels,
       {"`a", "`a", "`b", "`c", "`c"}},
      // More than the labels given: the list ends where a comma should be.
      {"past the last label", "tablegoto 3, *a, *b, *c\n" + labels, {}, kSyntax, kNoComma},
  });
}

TEST(FlowJumps, JumpfAndJumpbTakeOnlyAWholeTilde) {
  const std::string head = Sjis("*define\ngame\n*start\n");
  struct Bytes {
    const char* name;
    std::string main;  // Shift-JIS
    std::vector<std::string> shown;
    std::string error;
  };
  // Taking the "~" inside "×" would continue at "end" and end the game.
  const Bytes cases[] = {
      {"jumpf", "jumpf\n`a" + kTimes + "end\n~`landed\nend\n", {"`landed"}, ""},
      {"jumpf from inside a line", "jumpf : `skipped ~`landed\nend\n", {"`landed"}, ""},
      {"jumpb", "goto *go\n~`landed\nend\n*go\n`x" + kTimes + "end\njumpb\n", {"`x×end", "`landed"}, ""},
      {"jumpb counts the byte at the cursor", "goto *go\n~`before\nend\n*go\njumpb~`at\nend\n", {"`at"}, ""},
      {"jumpf finds none", "jumpf\n`x" + kTimes + "\n", {}, "jumpf命令が~を見つけられませんでした。"},
      {"jumpb finds none", "`x" + kTimes + "\njumpb\n", {"`x×"}, "jumpb命令が~を見つけられませんでした。"},
  };
  for (const Bytes& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = RunScript(head + c.main);
    EXPECT_EQ(r.out, Shown(c.shown));
    if (c.error.empty()) {
      EXPECT_TRUE(EndedCleanly(r));
    } else {
      EXPECT_TRUE(Stopped(r, kError, c.error));
    }
  }
}

TEST(FlowJumps, SkipCountsLinesFromItsOwn) {
  const std::string lines = " : `same\n`line1\n`line2\nend\n";
  // Behind *go the first pass skips back; the loop sets %1, so the second
  // pass goes on.
  auto back = [](const std::string& skip, const std::string& above) {
    return "goto *go\n" + above + "*go if %1 == 0 " + skip + "\n`done%1\nend\n";
  };
  const std::string setOne = "for %1 = 1 to 0 : next : ";
  const std::string outOfRange = "SKIPがスクリプトの範囲を飛び出しました。";
  RunCases({
      {"skip 0", "skip 0" + lines, {"`same", "`line1", "`line2"}},
      {"skip 1", "skip 1" + lines, {"`line1", "`line2"}},
      {"skip 2", "skip 2" + lines, {"`line2"}},
      {"skip by an expression", "for %3 = 3 to 0 : next : skip %3 - 1" + lines, {"`line2"}},
      {"skip -1", back("skip -1", setOne + "`prev%1\n"), {"`prev１", "`done１"}},
      {"skip -1 before a colon", back("skip -1 : `never", setOne + "`prev%1\n"), {"`prev１", "`done１"}},
      {"skip -2", back("skip -2", setOne + "`two%1\n`one%1\n"), {"`two１", "`one１", "`done１"}},
      {"forwards out of the script", "skip 1000\n", {}, kSyntax, outOfRange},
      {"backwards out of the script", "skip -1000\n", {}, kSyntax, outOfRange},
      // The first line has no line feed before it to stop at.
      {"back to the first line", "skip -3\n", {}, kSyntax, outOfRange},
  });
}

// ---- user commands ---------------------------------------------------------------

TEST(FlowUserCommands, GetparamReadsEveryKindOfArgument) {
  RunCases({
      {"four kinds",
       "for %7 = 9 to 0 : next\n"
       "KINDS 2 + 3, *Lab, \"str\", %7, $8 : `after %20,$21,$22,%23,%24,%%23\n"
       "end\n"
       "*kinds\ngetparam %20, $21, $22, i%23, s%24\nreturn\n",
       {"`after ５,*lab,str,７,８,９"},
       "",
       "",
       "defsub Kinds\n"},
      // The expression is evaluated at the getparam, with the values of then.
      {"evaluated when read",
       "cmd %1 + 1 : `%1\nend\n*cmd\nfor %1 = 5 to 0 : next\ngetparam %1\nreturn\n",
       {"`６"},
       "",
       "",
       "defsub cmd\n"},
      {"recursion",
       "count 3 : `done%1\nend\n*count\ngetparam %1\n`c%1\nif %1 > 0 count %1 - 1\nreturn\n",
       {"`c３", "`c２", "`c１", "`c０", "`done０"},
       "",
       "",
       "defsub count\n"},
  });
}

TEST(FlowUserCommands, BuiltInsBehindAnUnderscore) {
  RunCases({
      {"a user goto and the built-in one", "goto *a\n*goto\n`user\n_goto *real\n`never\n*real\n`real\nend\n",
       {"`user", "`real"}, "", "", "defsub goto\n"},
      {"defsub _x", "", {}, kError, "defsubサブルーチンの一文字目に_は使えません。", "defsub _x\n"},
      {"defsub in the main script", "defsub x\n", {}, kSyntax, "不正な命令\"defsub\"です。"},
  });
}

TEST(FlowUserCommands, GetparamErrors) {
  auto call = [](const std::string& args, const std::string& params) {
    return "cmd " + args + "\nend\n*cmd\ngetparam " + params + "\nreturn\n";
  };
  const std::string define = "defsub cmd\n";
  const std::string badKind = "getparam指定が間違っています。";
  const std::string noNum = "数字変数があるべきところで数字変数がありません";
  const std::string noStr = "文字変数があるべきところで数字変数がありません";
  RunCases({
      {"i% without a variable", call("5", "i%1"), {}, kError, noNum, define},
      {"s% without a variable", call("5", "s%1"), {}, kError, noStr, define},
      {"s% with a numeric variable", call("%5", "s%1"), {}, kError, noStr, define},
      {"i% with a string variable", call("$5", "i%1"), {}, kError, noNum, define},
      {"unknown kind", call("5", "x1"), {}, kError, badKind, define},
      {"i without %", call("5", "i1"), {}, kError, badKind, define},
      {"fewer arguments than targets", call("5", "%1, %2"), {}, kSyntax, kNoComma, define},
  });
}

// ---- the executor ------------------------------------------------------------------

TEST(FlowExecutor, WordsOutsideTheirBlock) {
  RunCases({
      {"unknown in the main script", "foo 1\n", {}, kSyntax, "不正な命令\"foo\"です。"},
      {"unknown in the define block", "", {}, kSyntax, "不正な命令\"foo\"です。", "foo\n"},
      {"main-script word in the define block", "", {}, kSyntax, "不正な命令\"bg\"です。", "bg \"a.bmp\", 1\n"},
      {"reset in the define block", "", {}, kSyntax, "不正な命令\"reset\"です。", "reset\n"},
      {"define word in the main script", "effect 2, 10, 500\n", {}, kSyntax, "不正な命令\"effect\"です。"},
      {"game in the main script", "game\n", {}, kSyntax, "不正な命令\"game\"です。"},
      {"voice shortcut in the define block", "", {}, kSyntax, "不正な命令\"vhello\"です。", "vhello\n"},
      {"words of both blocks", "`%200\nend\n", {"`７"}, "", "", "for %200 = 7 to 0 : next\n"},
  });
}

TEST(FlowExecutor, VoiceShortcutsInTheMainScript) {
  // The voices are nowhere: noloaderror lets each one pass, and the sound
  // log shows what was asked for.
  TempDir game, out;
  game.Write("0.txt", Script("vhello\nVHELLO2\nversionstr\ndvhello\nmvhello\nend\n", "noloaderror\n"));
  RunOptions options;
  options.args = {"--sound-log", out / "sound.log"};
  RunResult r = RunGame(game, options);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(EndedCleanly(r));
  // In the order the script gave them.
  const std::string log = out.Read("sound.log");
  size_t from = 0;
  for (const std::string line : {"wave play voice\\hello.wav", "wave play voice\\hello2.wav",
                                 "wave play voice\\ersionstr.wav", "channel 0 play voice\\hello.wav",
                                 "music play voice\\hello.mp3"}) {
    const size_t at = log.find(" " + line + "\n", from);
    ASSERT_NE(at, std::string::npos) << line << "\n" << log;
    from = at + line.size();
  }
}

// ---- display text ------------------------------------------------------------------

TEST(FlowDisplayText, VariablesInFullWidthDigits) {
  RunCases({
      {"values",
       "for %1 = -12 to -13 : next\n"
       "for %3 = 1000 to 0 : next\n"
       "for %4 = -2147483648 to 0 step -1 : next\n"
       "`%1|%2|%3|%4\n"
       "%3\n"
       "end\n",
       {"`－１２|０|１０００|－２１４７４８３６４８", "１０００"}},
      {"inline commands keep their variable", "`!w%1|!d%1|w%1\nend\n", {"`!w%1|!d%1|w０"}},
      {"blanks behind a reference", "`%1   x|%1\tx|%1\nend\n", {"`０x|０x|０"}},
      {"braces keep the text", "`{%1}%1\nend\n", {"`{%1}０"}},
      // The trail byte of "＋" is a "{", that of "表" a "\".
      {"two-byte characters", "`＋%1表%1\nend\n", {"`＋０表０"}},
      {"strings", "set \"ab\"\n`[$10]  [$10 ]\nend\n*set\ngetparam $10\nreturn\n", {"`[ab]  [ab]"}, "", "",
       "defsub set\n"},
      {"a string joined to a number", "`$1+1\n", {}, kSyntax, "文字列が来るべきところに文字列がありません。"},
      {"in the define block", "", {}, "定義ブロックエラー", "*defineブロックには、表示文はおけません。", "`x\n"},
      // A carriage return is no separator: it begins display text.
      {"a carriage return in the define block", "", {}, "定義ブロックエラー",
       "*defineブロックには、表示文はおけません。", "\rgame\n"},
  });
}

// ---- runs and resets -------------------------------------------------------------

TEST(FlowRuns, ResetRestartsAtStartWithLocalsClearedAndGlobalsKept) {
  // The second pass returns: the reset emptied the call stack.
  RunResult r = RunScript(Script(
      "`pass%1,%200\n"
      "if %200 == 1 return\n"
      "for %1 = 3 to 0 : next\n"
      "for %200 = 1 to 0 : next\n"
      "gosub *sub\n"
      "*sub\nreset : `never\n"));
  EXPECT_EQ(r.out, Shown({"`pass０,０", "`pass０,１"}));
  EXPECT_TRUE(Stopped(r, kStack, kReturnMismatch));
}

TEST(FlowRuns, DefineResetRunsTheDefineBlockAgain) {
  TempDir game;
  game.Write("0.txt", Script("`start%1\nfor %1 = 5 to 0 : next\nhello\ndefinereset : `never\n`never\n"
                             "*hello\n`hello%1\nreturn\n",
                             "defsub hello\n"));
  // Every run sleeps before its game starts, so the bound ends the session.
  RunOptions options;
  options.maxVirtualMs = 2000;
  RunResult r = RunGame(game, options);
  EXPECT_EQ(r.exitCode, 3) << r.err;
  const std::string oneRun = Shown({"`start０", "`hello５"});
  ASSERT_GE(r.out.size(), 2 * oneRun.size()) << r.out;
  for (size_t at = 0; at < r.out.size(); at += oneRun.size()) {
    EXPECT_EQ(r.out.substr(at, oneRun.size()), oneRun) << "run " << at / oneRun.size() + 1;
  }
}

TEST(FlowRuns, DefineResetRereadsTheGlobalVariables) {
  // Run 1 sets %200 to 9; each run starts from gloval.sav (or 0 without it).
  struct Globals {
    const char* name;
    bool file;
    const char* value;
  };
  for (const Globals& g : {Globals{"no file", false, "０"}, Globals{"file", true, "５"}}) {
    SCOPED_TRACE(g.name);
    TempDir game;
    game.Write("0.txt", Script("`%200\nfor %200 = 9 to 0 : next\ndefinereset\n"));
    if (g.file) {
      std::string bytes;
      for (int i = 200; i < 4096; ++i) {
        const char value = i == 200 ? 5 : 0;
        bytes += std::string{value, 0, 0, 0} + '\0';
      }
      game.Write("gloval.sav", bytes);
    }
    RunOptions options;
    options.maxVirtualMs = 2000;
    RunResult r = RunGame(game, options);
    const std::string line = "[text] `" + std::string(g.value) + "\n";
    EXPECT_EQ(r.out.substr(0, 2 * line.size()), line + line);
  }
}

TEST(FlowRuns, EndEndsTheGameFromAnywhere) {
  RunCases({
      {"in a loop in a subroutine", "gosub *s\n`never\n*s\nfor %1 = 1 to 3\n`%1\nend\nnext\n", {"`１"}},
      {"before more on its line", "end : `never\n", {}},
  });
}

TEST(FlowRuns, RunningOffTheEndOfTheScript) {
  RunResult r = RunScript(Script("`last\n"));
  EXPECT_EQ(r.out, Shown({"`last"}));
  EXPECT_TRUE(Stopped(r, "スクリプトエラー", "ファイルの終端に達しました。"));
}

// ---- label and debug queries ----------------------------------------------------------

TEST(FlowQueries, LabelexistAndChkdbg) {
  RunCases({
      {"labelexist",
       "labelexist %1, *start\nlabelexist %2, *nowhere\nlabelexist %3, *START\nlabelexist %4, \"*Start\"\n"
       "`%1%2%3%4\nend\n",
       {"`１０１１"}},
      {"labelexist without a variable", "labelexist 1, *start\n", {}, kError, "labelexistの第一引数は数字変数です。"},
      {"chkdbg without a variable", "", {}, kSyntax, "chkdbgの第一引数は数字変数です。", "chkdbg 1\n"},
      {"getret of nothing", "getret 5\n", {}, kSyntax, "getretの第一引数は数字／文字変数／配列です。"},
  });
  for (bool marker : {false, true}) {
    SCOPED_TRACE(marker ? "marker" : "no marker");
    TempDir game;
    game.Write("0.txt", Script("`%200\nend\n", "chkdbg %200\n"));
    if (marker) game.Write("80273648", "");
    RunResult r = RunGame(game);
    EXPECT_EQ(r.out, Shown({marker ? "`１" : "`０"}));
  }
}

}  // namespace
}  // namespace velm::test
