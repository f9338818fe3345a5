#include "core/script.h"

#include "core/offset_cache.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/engine.h"
#include "core/lexer.h"
#include "core/offset_cache.h"
#include "core/script_error.h"
#include "core/sjis_text.h"
#include "core/variables.h"
#include "platform/files.h"
#include "save/log_list.h"

namespace velm {

ScriptBytes scriptBuffer;
int32_t scriptLength = 0;
int32_t scriptCursor = 0;
int32_t scriptFileEnds[kScriptFiles] = {};
int32_t scriptFromTextFiles = 0;
LabelTableT LabelTable;
int32_t labelCount = 0;

namespace {

// What the label walk needs of the numbered files just loaded, noted while
// their bytes were in the cache: every asterisk with the start of the blanks
// before it, and every NUL.
struct LabelCandidate {
  uint32_t at;
  uint32_t blanksFrom;  // first of the blanks right before `at`
  bool lineStart;       // nothing but blanks between a line feed and `at`
  bool nul;
  // For a label at a line's start read ahead: its lower-cased name in
  // labelNames, where the cursor stands after the name and where the label
  // goes on. nameLength -1: not read ahead.
  int32_t nameLength = -1;
  uint32_t nameAt = 0, afterName = 0, offset = 0;
};
std::vector<LabelCandidate> labelCandidates;
std::string labelNames;
// Where the walk will go on after the last label noted, -1 when unknown.
// An asterisk inside a line before it can never be a label.
int64_t noteResume = 0;
bool labelCandidatesValid = false;

void NoteLabelCandidates(const char* b, size_t from, size_t to, size_t fileStart);
void NoteCandidate(const char* b, size_t at, size_t fileStart, size_t to);

// The script's offsets are 32-bit; a source beyond that is cut.
constexpr size_t kMaxScriptBytes = 0x7FFFFF00;

void ReadScrambled(const char* name, unsigned char key) {
  scriptBuffer.Clear();
  std::string path = platform::FindPath(name);
  // A file that exists but cannot be read gives an empty script.
  int64_t length = path.empty() ? -1 : platform::FileLength(path);
  if (length < 0) return;
  size_t capacity = std::min<size_t>(size_t(length), kMaxScriptBytes);
  char* b = scriptBuffer.Reserve(capacity + 1);
  size_t got = 0;
  if (!platform::ReadFileInto(path, b, capacity, got)) return;
  for (size_t i = 0; i < got; ++i) b[i] = char(static_cast<unsigned char>(b[i]) ^ key);
  b[got] = '\n';
  scriptBuffer.SetSize(got + 1);
}

void ReadNumberedFiles() {
  scriptFromTextFiles = 1;
  // One listing of the folder instead of a case-insensitive search per name.
  platform::FolderListing folder(".");
  std::string paths[kScriptFiles];
  size_t total = 0;
  char name[16];
  for (int i = 0; i < kScriptFiles; ++i) {
    std::snprintf(name, sizeof name, "%d.txt", i);
    paths[i] = folder.Find(name);
    if (paths[i].empty() && i < 10) {
      std::snprintf(name, sizeof name, "0%d.txt", i);
      paths[i] = folder.Find(name);
    }
    int64_t length = paths[i].empty() ? -1 : platform::FileLength(paths[i]);
    if (length < 0) paths[i].clear();
    else total += size_t(length);
  }
  total = std::min(total, kMaxScriptBytes);
  char* b = scriptBuffer.Reserve(total + kScriptFiles);
  labelCandidates.clear();
  labelNames.clear();
  noteResume = 0;
  size_t at = 0, room = total;
  platform::ByteMarks marks;
  marks.a = '*';
  marks.b = '\0';
  for (int i = 0; i < kScriptFiles; ++i) {
    if (!paths[i].empty()) {
      const size_t fileStart = at;
      auto note = [&](size_t from, size_t to) {
        if (!marks.found) return NoteLabelCandidates(b, fileStart + from, fileStart + to, fileStart);
        // The asterisks and NULs the conversion found, in order.
        for (uint32_t m : marks.at) NoteCandidate(b, fileStart + from + m, fileStart, fileStart + to);
      };
      // A file that grew since it was measured is read only as far as it was.
      int64_t got = platform::ReadTextFileInto(paths[i], b + at, room, note, &marks);
      if (got > 0) {
        at += size_t(got);
        room -= std::min(room, size_t(got));
      }
    }
    scriptFileEnds[i] = int32_t(at);
    b[at++] = '\n';
  }
  scriptBuffer.SetSize(at);
  labelCandidatesValid = true;
}

// Decimal number as the C library reads it, wrapping modulo 2^32.
int32_t ParseHeaderNumber(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  uint32_t value = 0;
  while (*p >= '0' && *p <= '9') value = value * 10u + uint32_t(*p++ - '0');
  return int32_t(negative ? 0u - value : value);
}

void ApplyHeader() {
  const char* b = scriptBuffer.c_str();
  struct Mode { const char* word; int32_t w, h; };
  static const Mode modes[] = {{";mode800", 800, 600}, {";mode400", 400, 300}, {";mode320", 320, 240}};
  for (const Mode& m : modes) {
    if (std::strncmp(b, m.word, 8) != 0) continue;
    ScreenSize.width = m.w;
    ScreenSize.height = m.h;
    if (enginePtr && enginePtr->window) {
      platform::Rect r = CenteredWindowRect(true);
      platform::MoveWindow(enginePtr->window, r.left, r.top, r.right - r.left + 1,
                           r.bottom - r.top + 1, true);
    }
    break;
  }
  if (std::strncmp(b, ";value", 6) == 0) {
    firstGlobalVariable = ParseHeaderNumber(b + 6);
  } else if (ScreenSize.width != 640 && scriptLength >= 14 && std::strncmp(b + 8, ",value", 6) == 0) {
    firstGlobalVariable = ParseHeaderNumber(b + 14);
  }
}

}  // namespace

void LoadScript() {
  std::memset(scriptFileEnds, 0, sizeof scriptFileEnds);
  scriptFileEnds[kScriptFiles - 1] = kLastFileEndDefault;
  scriptFromTextFiles = 0;
  scriptBuffer.Clear();
  labelCandidatesValid = false;
  bool haveText = platform::FileExists("0.txt") || platform::FileExists("00.txt");
  if (!haveText && platform::FileExists("velmsrc.zat")) {
    ReadScrambled("velmsrc.zat", kZatScrambleKey);
  } else if (!haveText && platform::FileExists("velmsrc.dat")) {
    ReadScrambled("velmsrc.dat", kDatScrambleKey);
  } else {
    ReadNumberedFiles();
  }
  scriptLength = int32_t(scriptBuffer.size());
  scriptCursor = 0;
  ApplyHeader();
}

char* ScriptBytes::Reserve(size_t n) {
  ++generation_;
  if (n > capacity_) {
    auto grown = std::unique_ptr<char[]>(new char[n + 1 + kSlack]);
    if (size_) std::memcpy(grown.get(), bytes_.get(), size_);
    bytes_ = std::move(grown);
    capacity_ = n;
  }
  return bytes_.get();
}

void ScriptBytes::SetSize(size_t n) {
  ++generation_;
  if (!bytes_) {
    if (n == 0) return;
    Reserve(n);
  }
  size_ = std::min(n, capacity_);
  // The terminator and a zeroed slack, so that block scans read nothing undefined.
  std::memset(bytes_.get() + size_, 0, 1 + kSlack);
}

void ScriptBytes::assign(const char* bytes, size_t n) {
  char* b = Reserve(n);
  if (n) std::memcpy(b, bytes, n);
  SetSize(n);
}

void ScriptBytes::Free() {
  ++generation_;
  bytes_.reset();
  size_ = capacity_ = 0;
}

void FreeScript() {
  scriptBuffer.Free();
  scriptLength = 0;
  scriptCursor = 0;
}

void LabelTableT::Clear() {
  ++generation_;
  entries.clear();
  std::fill(slots_.begin(), slots_.end(), -1);
  blockInUse_ = blockUsed_ = 0;
  bigNames_.clear();
}

LabelName LabelTableT::Keep(std::string_view name) {
  const size_t need = name.size() + 1;
  char* at;
  if (need > kNameBlock) {
    bigNames_.emplace_back(new char[need]);
    at = bigNames_.back().get();
  } else {
    if (blockUsed_ + need > kNameBlock) {
      ++blockInUse_;
      blockUsed_ = 0;
    }
    if (blockInUse_ >= nameBlocks_.size()) nameBlocks_.emplace_back(new char[kNameBlock]);
    at = nameBlocks_[blockInUse_].get() + blockUsed_;
    blockUsed_ += need;
  }
  std::memcpy(at, name.data(), name.size());
  at[name.size()] = '\0';
  return LabelName{at, uint32_t(name.size())};
}

size_t LabelTableT::SlotOf(std::string_view name) const {
  size_t slot = std::hash<std::string_view>{}(name) & (kSlots - 1);
  while (slots_[slot] >= 0 && entries[size_t(slots_[slot])].name.view() != name) {
    slot = (slot + 1) & (kSlots - 1);
  }
  return slot;
}

int32_t LabelTableT::Find(std::string_view loweredName) const { return slots_[SlotOf(loweredName)]; }

void LabelTableT::Add(int32_t offset, std::string_view loweredName) {
  AddInSlot(SlotOf(loweredName), offset, loweredName);
}

void LabelTableT::AddInSlot(size_t slot, int32_t offset, std::string_view loweredName) {
  ++generation_;
  LabelEntry entry;
  entry.offset = offset;
  entry.name = Keep(loweredName);
  entries.push_back(entry);
  if (slots_[slot] < 0) slots_[slot] = int32_t(entries.size() - 1);
}

namespace {

// The walk of the label table meets a '*' only at a line's first non-blank
// byte, or right where the previous label's line went on (`resume`).
bool AtWalkPosition(const char* b, size_t at, size_t resume) {
  size_t k = at;
  while (k > resume) {
    char c = b[k - 1];
    if (c == '\n') return true;
    if (c != ' ' && c != '\t') return false;
    --k;
  }
  return true;
}

// Enters a label read at the cursor into the table; `goesOn()` moves the
// cursor behind the blanks and the line feed after its name. Returns where
// the walk goes on.
template <class GoesOn>
size_t EnterLabel(std::string_view name, GoesOn goesOn) {
  const size_t slot = LabelTable.SlotOf(name);
  if (LabelTable.InSlot(slot) >= 0) {
    std::string shown(name);
    std::snprintf(messageBuffer, kMessageBufferSize, SJ("ラベル*%sの多重定義です。"), shown.c_str());
    ScriptError(SJ("エラー"), messageBuffer);
  }
  if (labelCount >= LabelTableT::kCapacity) {
    // The table holds 10000; the message has always said 5000.
    ScriptError(SJ("エラー"), SJ("ラベルが5000を超えました。"));
  }
  goesOn();
  LabelTable.AddInSlot(slot, scriptCursor, name);
  ++labelCount;
  return size_t(scriptCursor);
}

// Reads the label at `at` into the table; returns where the walk goes on.
size_t RecordLabel(size_t at, std::string& name) {
  scriptCursor = int32_t(at);
  ReadLabel(name);
  AsciiToLower(name);
  return EnterLabel(name, [] {
    SkipBlanks();
    if (ScriptByte(scriptCursor) == '\n') ++scriptCursor;
  });
}

// Where it goes on was found when it was read ahead: the script's bytes,
// long out of the cache by now, are not read again.
size_t RecordLabelReadAhead(const LabelCandidate& c) {
  scriptCursor = int32_t(c.afterName);
  return EnterLabel(std::string_view(labelNames).substr(c.nameAt, size_t(c.nameLength)),
                    [&c] { scriptCursor = int32_t(c.offset); });
}

constexpr size_t kBlock = 64;

// Bit i set when byte i of the 64 at `p` is '*' or NUL.
inline uint64_t StarOrNulMask(const char* p) {
#if defined(__SSE2__)
  uint64_t m = 0;
  for (int k = 0; k < 4; ++k) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('*')), _mm_cmpeq_epi8(v, _mm_setzero_si128()));
    m |= uint64_t(uint32_t(_mm_movemask_epi8(hits))) << (16 * k);
  }
  return m;
#else
  uint64_t m = 0;
  for (size_t i = 0; i < kBlock; ++i) m |= uint64_t(p[i] == '*' || p[i] == '\0') << i;
  return m;
#endif
}

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Reads the label at c.at as ReadLabel and the walk would, if it lies wholly
// before `to`; anything unusual (an overlong name) is left to them.
void ReadAhead(const char* b, size_t to, LabelCandidate& c) {
  size_t i = c.at + 1;
  while (i < to && IsBlank(b[i])) ++i;
  size_t nameAt = labelNames.size();
  for (; i < to; ++i) {
    char ch = b[i];
    if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
    bool letter = (ch >= 'a' && ch <= 'z') || ch == '_';
    bool digit = ch >= '0' && ch <= '9';
    if (!letter && !(digit && labelNames.size() > nameAt)) break;
    labelNames.push_back(ch);
  }
  size_t length = labelNames.size() - nameAt;
  while (i < to && IsBlank(b[i])) ++i;
  if (i >= to || length > 254) {
    labelNames.resize(nameAt);
    return;
  }
  c.nameAt = uint32_t(nameAt);
  c.nameLength = int32_t(length);
  c.afterName = uint32_t(i);
  c.offset = uint32_t(b[i] == '\n' ? i + 1 : i);
}

void NoteCandidate(const char* b, size_t at, size_t fileStart, size_t to) {
  if (b[at] == '\0') {
    labelCandidates.push_back({uint32_t(at), 0, false, true});
    return;
  }
  size_t k = at;
  while (k > fileStart && IsBlank(b[k - 1])) --k;
  // At a file's start the byte before is the previous file's line feed.
  bool lineStart = k == fileStart || b[k - 1] == '\n';
  if (!lineStart && noteResume >= 0 && int64_t(k) > noteResume) return;
  labelCandidates.push_back({uint32_t(at), uint32_t(k), lineStart, false});
  LabelCandidate& c = labelCandidates.back();
  if (lineStart) ReadAhead(b, to, c);
  noteResume = c.nameLength >= 0 ? int64_t(c.offset) : -1;
}

void NoteCandidatesTail(const char* b, size_t i, size_t to, size_t fileStart) {
  for (; i < to; ++i) {
    if (b[i] == '*' || b[i] == '\0') NoteCandidate(b, i, fileStart, to);
  }
}

#if defined(__x86_64__)
__attribute__((target("avx512f,avx512bw"))) void NoteCandidatesWide(const char* b, size_t from, size_t to,
                                                                    size_t fileStart) {
  const __m512i stars = _mm512_set1_epi8('*'), zeros = _mm512_setzero_si512();
  size_t i = from;
  for (; i + kBlock <= to; i += kBlock) {
    __m512i v = _mm512_loadu_si512(b + i);
    uint64_t mask = _mm512_cmpeq_epi8_mask(v, stars) | _mm512_cmpeq_epi8_mask(v, zeros);
    for (; mask; mask &= mask - 1) NoteCandidate(b, i + size_t(__builtin_ctzll(mask)), fileStart, to);
  }
  NoteCandidatesTail(b, i, to, fileStart);
}
#endif

void NoteLabelCandidates(const char* b, size_t from, size_t to, size_t fileStart) {
#if defined(__x86_64__)
  static const bool wide = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  if (wide) return NoteCandidatesWide(b, from, to, fileStart);
#endif
  size_t i = from;
  for (; i + kBlock <= to; i += kBlock) {
    for (uint64_t mask = StarOrNulMask(b + i); mask; mask &= mask - 1) {
      NoteCandidate(b, i + size_t(__builtin_ctzll(mask)), fileStart, to);
    }
  }
  NoteCandidatesTail(b, i, to, fileStart);
}

}  // namespace

// Walks the buffer line by line: blanks and line feeds are passed, a NUL
// ends the walk, an asterisk at a line's start is a label, any other byte
// skips its line. Done by looking only at the asterisks and NULs, which
// gives the same labels.
void BuildLabelTable() {
  LabelTable.Clear();
  LabelTable.entries.reserve(LabelTableT::kCapacity);
  labelCount = 0;
  const char* b = scriptBuffer.c_str();
  size_t resume = 0;
  std::string name;
  // False once the walk has ended.
  auto visit = [&](size_t at) {
    if (at < resume) return true;
    if (b[at] == '\0') return false;
    if (AtWalkPosition(b, at, resume)) resume = RecordLabel(at, name);
    return true;
  };
  if (labelCandidatesValid) {
    // The same decisions as `visit`, without touching the script's bytes but
    // at the labels; the terminator ends the walk after the last candidate.
    labelCandidatesValid = false;
    for (const LabelCandidate& c : labelCandidates) {
      if (c.at < resume) continue;
      if (c.nul) return;
      if (c.nameLength >= 0) resume = RecordLabelReadAhead(c);
      else if (c.lineStart || c.blanksFrom <= resume) resume = RecordLabel(c.at, name);
    }
    return;
  }
  // The terminator at scriptLength ends every walk; the slack behind it is
  // zero, so whole blocks can be read.
  for (size_t block = 0;; block += kBlock) {
    uint64_t mask = StarOrNulMask(b + block);
    while (mask) {
      size_t at = block + size_t(__builtin_ctzll(mask));
      mask &= mask - 1;
      if (!visit(at)) return;
    }
    if (resume > block + kBlock) block = (resume & ~(kBlock - 1)) - kBlock;
  }
}

void ReadLabel(std::string& name) {
  SkipBlanks();
  unsigned char c = ScriptByte(scriptCursor);
  if (c == '"' || c == '$') {
    std::string text;
    ReadStringExpr(text);
    if (text.empty() || text[0] != '*') {
      ScriptError(SJ("実行時エラー"),
                  SJ("ラベル名を指定すべきところで文字列が代わりに指定されましたが、文字列の先頭が*ではありません。"));
    }
    name.assign(text, 1);
    return;
  }
  if (c == '*') {
    ++scriptCursor;
    ReadToken(name);
    return;
  }
  ScriptError(SJ("構文エラー"), SJ("ラベル名が来るべきところにラベル名が来ませんでした。"));
}

namespace {

[[noreturn]] void MissingLabel(std::string_view name) {
  // Callers' names fit a 2048-byte buffer; keep the message within bounds.
  std::string shown(name);
  TruncateSjis(shown, 2047);
  std::snprintf(messageBuffer, kMessageBufferSize, SJ("ラベル*%sは存在しません"), shown.c_str());
  ScriptError(SJ("ラベルエラー"), messageBuffer);
}

void EnterLabelAt(int32_t found, std::string_view lowered) {
  LabelEntry& entry = LabelTable.entries[size_t(found)];
  scriptCursor = entry.offset;
  if (entry.loggedIn != LabelLogList.generation()) {
    LabelLogList.Add(lowered);
    if (LabelLogList.Contains(lowered)) entry.loggedIn = LabelLogList.generation();
  }
}

OffsetCache<LabelTarget> labelTargets;

}  // namespace

void JumpToLabel(std::string_view name) {
  name = name.substr(0, name.find('\0'));
  // Names read as words are lower-cased already; only others are copied.
  std::string copy;
  std::string_view lowered = name;
  if (std::any_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
    copy.assign(name);
    AsciiToLower(copy);
    lowered = copy;
  }
  const int32_t found = LabelTable.Find(lowered);
  if (found < 0) MissingLabel(name);
  EnterLabelAt(found, lowered);
}

namespace {

[[gnu::noinline]] const LabelTarget& ParseLabelTarget(bool word, int32_t at, uint64_t key) {
  static LabelTarget computed;
  LabelTarget target;
  ReadLabel(target.name);
  target.after = scriptCursor;
  std::string lowered = target.name;
  AsciiToLower(lowered);
  target.index = LabelTable.Find(lowered);
  if (word) return labelTargets.Add(at, key, std::move(target));
  computed = std::move(target);
  return computed;
}

}  // namespace

const LabelTarget& ReadLabelTarget() {
  SkipBlanks();
  const int32_t at = scriptCursor;
  const bool word = ScriptByte(at) == '*';
  const uint64_t key = ScriptKey(LabelTable.generation());
  if (word) {
    if (const LabelTarget* t = labelTargets.Find(at, key)) {
      scriptCursor = t->after;
      return *t;
    }
  }
  return ParseLabelTarget(word, at, key);
}

void JumpToLabelTarget(const LabelTarget& target) {
  if (target.index < 0) MissingLabel(target.name);
  EnterLabelAt(target.index, LabelTable.entries[size_t(target.index)].name.view());
}

}  // namespace velm
