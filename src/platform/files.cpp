#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/sjis.h"

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velm::platform {
namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = x - 'A' + 'a';
    if (y >= 'A' && y <= 'Z') y = y - 'A' + 'a';
    if (x != y) return false;
  }
  return true;
}

// The entry of `dir` whose name matches `part`, exact first.
bool FindEntry(const std::string& dir, std::string_view part, std::string& found) {
  std::string exact = dir.empty() ? std::string(part) : dir + "/" + std::string(part);
  if (Exists(exact)) {
    found = std::string(part);
    return true;
  }
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  bool ok = false;
  while (dirent* e = ::readdir(d)) {
    if (SameIgnoringAsciiCase(e->d_name, part)) {
      found = e->d_name;
      ok = true;
      break;
    }
  }
  ::closedir(d);
  return ok;
}

}  // namespace

std::string ForwardSlashes(std::string_view name) {
  std::string out(name);
  for (size_t i = 0; i < out.size(); ++i) {
    if (IsSjisLead(static_cast<unsigned char>(out[i])) && i + 1 < out.size()) {
      ++i;
    } else if (out[i] == '\\') {
      out[i] = '/';
    }
  }
  return out;
}

std::string FindPath(std::string_view name) {
  if (name.empty()) return {};
  const std::string normal = ForwardSlashes(name);
  if (Exists(normal)) return normal;
  std::string dir;
  size_t pos = 0;
  if (normal[0] == '/') {
    dir = "/";
    pos = 1;
  }
  while (pos <= normal.size()) {
    size_t slash = normal.find('/', pos);
    if (slash == std::string::npos) slash = normal.size();
    std::string_view part(normal.data() + pos, slash - pos);
    pos = slash + 1;
    if (part.empty() || part == ".") continue;
    std::string entry;
    if (part == "..") {
      entry = "..";
    } else if (!FindEntry(dir, part, entry)) {
      return {};
    }
    if (dir.empty()) dir = entry;
    else if (dir == "/") dir = "/" + entry;
    else dir += "/" + entry;
  }
  return dir;
}

bool FileExists(std::string_view name) {
  std::string path = FindPath(name);
  if (path.empty()) return false;
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

namespace {

// The regular file a name finds, with its length; false when there is none.
bool FindRegularFile(std::string_view name, std::string& path, size_t& length) {
  path = FindPath(name);
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  length = size_t(st.st_size);
  return true;
}

}  // namespace

bool ReadFileBinary(std::string_view name, std::string& out) {
  out.clear();
  std::string path;
  size_t length = 0;
  if (!FindRegularFile(name, path, length)) return false;
  out.resize(length);
  size_t got = 0;
  if (!ReadFileInto(path, out.data(), length, got)) return false;
  // A file that changed size while being read gives what was read.
  out.resize(got);
  return true;
}

ReadOutcome ReadFileUpTo(std::string_view name, size_t maxBytes, std::string& out, bool& cut) {
  out.clear();
  cut = false;
  const std::string path = FindPath(name);
  if (path.empty()) return ReadOutcome::Missing;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? ReadOutcome::Missing : ReadOutcome::Failed;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return ReadOutcome::Failed;
  }
  // One byte past the cap tells a longer file from one of exactly the cap.
  const size_t want = maxBytes == SIZE_MAX ? maxBytes : maxBytes + 1;
  out.resize(size_t(std::min<uint64_t>(uint64_t(st.st_size), want)));
  size_t got = 0;
  bool failed = false;
  for (;;) {
    if (got == out.size()) {
      if (got >= want) break;
      // The file grew while being read.
      out.resize(std::min(want, got + 65536));
    }
    const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = true;
    if (n <= 0) break;
    got += size_t(n);
  }
  ::close(fd);
  if (failed) {
    out.clear();
    return ReadOutcome::Failed;
  }
  out.resize(got);
  if (got > maxBytes) {
    out.resize(maxBytes);
    cut = true;
  }
  return ReadOutcome::Read;
}

bool ReadFileInto(const std::string& path, char* dst, size_t maxBytes, size_t& got) {
  got = 0;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  while (got < maxBytes) {
    ssize_t n = ::read(fd, dst + got, maxBytes - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  ::close(fd);
  return true;
}

bool ReadFileText(std::string_view name, std::string& out) {
  out.clear();
  std::string path;
  size_t length = 0;
  if (!FindRegularFile(name, path, length)) return false;
  out.resize(length);
  int64_t got = ReadTextFileInto(path, out.data(), length);
  if (got < 0) {
    out.clear();
    return false;
  }
  out.resize(size_t(got));
  return true;
}

namespace {

// In place: the bytes from `src` on move down to `out` (out <= src).
size_t CompactCrLfScalar(char* out, const char* src, size_t n) {
  char* start = out;
  const char* end = src + n;
  while (src < end) {
    const char* cr = static_cast<const char*>(std::memchr(src, '\r', size_t(end - src)));
    const char* stop = cr ? cr : end;
    if (out != src) std::memmove(out, src, size_t(stop - src));
    out += stop - src;
    if (!cr) break;
    src = cr + 1;
    if (src < end && *src == '\n') continue;  // the LF follows by itself
    *out++ = '\r';
  }
  return size_t(out - start);
}

}  // namespace

#if defined(__x86_64__)
// One 64-byte step compresses away the CRs that an LF follows, from `src`
// to `dst`: the same place, or one apart. In place the store lands at or
// below the step's own bytes, all of them already loaded, and the byte
// after the step is read before it.
__attribute__((target("avx512f,avx512bw,avx512vbmi2,bmi2"))) size_t CompactCrLfCompress(const char* src, size_t n,
                                                                                         char* dst, ByteMarks* marks) {
  size_t i = 0, out = 0;
  const __m512i crs = _mm512_set1_epi8('\r'), lfs = _mm512_set1_epi8('\n');
  const __m512i ma = _mm512_set1_epi8(char(marks ? marks->a : 0)), mb = _mm512_set1_epi8(char(marks ? marks->b : 0));
  while (i + 65 <= n) {
    __m512i v = _mm512_loadu_si512(src + i);
    uint64_t cr = _mm512_cmpeq_epi8_mask(v, crs);
    uint64_t lf = _mm512_cmpeq_epi8_mask(v, lfs);
    uint64_t keep = ~(cr & ((lf >> 1) | (uint64_t(src[i + 64] == '\n') << 63)));
    if (marks) {
      // The marked bytes' places in the output: their bits among those kept.
      uint64_t m = _pext_u64(_mm512_cmpeq_epi8_mask(v, ma) | _mm512_cmpeq_epi8_mask(v, mb), keep);
      for (; m; m &= m - 1) marks->at.push_back(uint32_t(out + size_t(__builtin_ctzll(m))));
    }
    _mm512_storeu_si512(dst + out, _mm512_maskz_compress_epi8(keep, v));
    out += size_t(__builtin_popcountll(keep));
    i += 64;
  }
  const size_t tail = CompactCrLfScalar(dst + out, src + i, n - i);
  if (marks) {
    for (size_t k = out; k < out + tail; ++k) {
      if (dst[k] == char(marks->a) || dst[k] == char(marks->b)) marks->at.push_back(uint32_t(k));
    }
    marks->found = true;
  }
  return out + tail;
}

bool HaveCompress() {
  static const bool have = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                           __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2");
  return have;
}
#endif

size_t CompactCrLf(char* p, size_t n, ByteMarks* marks, bool wide) {
  if (marks) {
    marks->at.clear();
    marks->found = false;
  }
#if defined(__x86_64__)
  if (wide && HaveCompress()) return CompactCrLfCompress(p, n, p, marks);
#endif
  size_t i = 0, out = 0;
#if defined(__SSE2__)
  // 64 bytes a step: blocks without a CR that an LF follows move down whole
  // (or stay, before the first such CR); the others run by run.
  const __m128i crs = _mm_set1_epi8('\r'), lfs = _mm_set1_epi8('\n');
  while (i + 65 <= n) {
    uint64_t cr = 0, lf = 0;
    for (int k = 0; k < 4; ++k) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16 * k));
      cr |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, crs)))) << (16 * k);
      lf |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lfs)))) << (16 * k);
    }
    uint64_t drop = cr & ((lf >> 1) | (uint64_t(p[i + 64] == '\n') << 63));
    size_t from = 0;
    while (drop) {
      const size_t at = size_t(__builtin_ctzll(drop));
      drop &= drop - 1;
      if (out != i + from) std::memmove(p + out, p + i + from, at - from);
      out += at - from;
      from = at + 1;
    }
    if (out != i + from) std::memmove(p + out, p + i + from, 64 - from);
    out += 64 - from;
    i += 64;
  }
#endif
  return out + CompactCrLfScalar(p + out, p + i, n - i);
}

namespace {

// Pieces that stay in the cache while they are converted and while the
// caller sees them.
constexpr size_t kChunk = 256 * 1024;

#if defined(__x86_64__)
// A mapped file's pages vanish when the file is cut shorter while it is
// read, and a read of such a page raises SIGBUS: it ends the mapped reading
// of the thread that reads, and the rest is read with read().
thread_local sigjmp_buf* mappedReadJump = nullptr;

// The handler stays while any thread reads a mapping; the last one puts
// back the one that was there before.
class BusErrorGuard {
 public:
  BusErrorGuard() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (users_++ == 0) {
      struct sigaction action = {};
      action.sa_sigaction = OnBusError;
      action.sa_flags = SA_SIGINFO;
      sigemptyset(&action.sa_mask);
      installed_ = ::sigaction(SIGBUS, &action, &previous_) == 0;
    }
    installed = installed_;
  }
  ~BusErrorGuard() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (--users_ == 0 && installed_) ::sigaction(SIGBUS, &previous_, nullptr);
  }
  BusErrorGuard(const BusErrorGuard&) = delete;
  BusErrorGuard& operator=(const BusErrorGuard&) = delete;

  bool installed = false;

 private:
  static void OnBusError(int, siginfo_t*, void*) {
    if (sigjmp_buf* jump = mappedReadJump) siglongjmp(*jump, 1);
    // Not a mapped reading's: the fault comes again under the handler that
    // was there before.
    ::sigaction(SIGBUS, &previous_, nullptr);
  }

  static inline std::mutex mutex_;
  static inline int users_ = 0;
  static inline bool installed_ = false;
  static inline struct sigaction previous_ = {};
};

// The piece of the mapping from `at` converted into `dst`: returns its
// length in the file, `written` what it became; 0, with nothing of it kept,
// when one of its pages was gone. A CR LF pair stays in one piece. Nothing
// here may need undoing when the jump leaves it: no destructors run.
size_t CompactMappedPiece(const char* map, size_t at, size_t length, char* dst, ByteMarks* marks, size_t& written) {
  sigjmp_buf jump;
  if (sigsetjmp(jump, 1) != 0) {
    mappedReadJump = nullptr;
    if (marks) marks->at.clear();
    return 0;
  }
  mappedReadJump = &jump;
  if (marks) {
    marks->at.clear();
    marks->found = false;
  }
  std::atomic_signal_fence(std::memory_order_seq_cst);
  size_t n = std::min(kChunk, length - at);
  if (at + n < length && map[at + n - 1] == '\r') ++n;
  written = CompactCrLfCompress(map + at, n, dst, marks);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  mappedReadJump = nullptr;
  return n;
}

// The whole file mapped and converted piece by piece: one pass over its
// bytes where reading first copies them all. Returns the bytes of the file
// read, which may stop short of `length` when the file was cut shorter.
size_t ReadMapped(int fd, size_t length, char* dst, size_t& written, const WrittenPiece& onPiece, ByteMarks* marks) {
  void* mapped = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  if (mapped == MAP_FAILED) return 0;
  ::madvise(mapped, length, MADV_SEQUENTIAL);
  const char* map = static_cast<const char*>(mapped);
  size_t at = 0;
  {
    BusErrorGuard guard;
    if (guard.installed) {
      while (at < length) {
        size_t piece = 0;
        const size_t n = CompactMappedPiece(map, at, length, dst + written, marks, piece);
        if (n == 0) break;
        if (onPiece) onPiece(written, written + piece);
        written += piece;
        at += n;
      }
    }
  }
  ::munmap(mapped, length);
  return at;
}
#endif

}  // namespace

int64_t ReadTextFileInto(const std::string& path, char* dst, size_t maxBytes, const WrittenPiece& onPiece,
                         ByteMarks* marks) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  size_t written = 0, left = maxBytes;
#if defined(__x86_64__)
  struct stat st;
  if (HaveCompress() && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && size_t(st.st_size) > kChunk) {
    const size_t done = ReadMapped(fd, std::min(size_t(st.st_size), maxBytes), dst, written, onPiece, marks);
    left -= done;
    // Whatever the mapping did not give is read on from where it stopped.
    if (left > 0 && ::lseek(fd, off_t(done), SEEK_SET) != off_t(done)) left = 0;
  }
#endif
  // Read straight into place in pieces (the text only shrinks).
  size_t carried = 0;  // a CR at a piece's end, kept at dst[written]: the next piece's LF may pair with it
  while (left > 0) {
    ssize_t got = ::read(fd, dst + written + carried, std::min(left, kChunk));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    left -= size_t(got);
    char* from = dst + written;
    size_t len = carried + size_t(got);
    const bool carry = from[len - 1] == '\r' && left > 0;
    if (carry) --len;
    const size_t n = CompactCrLf(from, len, marks);
    if (onPiece) onPiece(written, written + n);
    written += n;
    carried = carry ? 1 : 0;
    if (carry) dst[written] = '\r';
  }
  if (carried) {
    // The file ended (or shrank) right after a CR.
    if (marks) {
      marks->at.clear();
      marks->found = true;
    }
    if (onPiece) onPiece(written, written + 1);
    ++written;
  }
  ::close(fd);
  return int64_t(written);
}

FolderListing::FolderListing(const std::string& folder) : folder_(folder) {
  DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!d) return;
  while (dirent* e = ::readdir(d)) names_.emplace_back(e->d_name);
  ::closedir(d);
}

std::string FolderListing::Find(std::string_view name) const {
  const std::string* found = nullptr;
  for (const std::string& n : names_) {
    if (n == name) {
      found = &n;
      break;
    }
    if (!found && SameIgnoringAsciiCase(n, name)) found = &n;
  }
  if (!found) return {};
  std::string path = folder_.empty() || folder_ == "." ? *found : folder_ + "/" + *found;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return path;
}

int64_t FileLength(std::string_view name) {
  std::string path = FindPath(name);
  if (path.empty()) return -1;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  ::close(fd);
  return int64_t(st.st_size);
}

namespace {

// `path` with its links resolved lies in the current folder or below it.
bool ResolvesInside(const std::string& path, const std::string& base) {
  char* resolved = ::realpath(path.empty() ? "." : path.c_str(), nullptr);
  if (!resolved) return false;
  const std::string r(resolved);
  std::free(resolved);
  if (base == "/") return true;
  return r == base || (r.size() > base.size() && r.compare(0, base.size(), base) == 0 && r[base.size()] == '/');
}

// A link on the way, or at the name itself, must not lead out of the game
// folder: the folder the file goes into is resolved, and so is a link the
// name already is (a dangling one included, which would make its target).
bool StaysInGameFolder(const std::string& path) {
  char* cwd = ::realpath(".", nullptr);
  if (!cwd) return false;
  const std::string base(cwd);
  std::free(cwd);
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return ResolvesInside(path, base);
  std::string folder = path;
  for (;;) {
    const size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? std::string() : folder.substr(0, slash);
    if (folder.empty() || ::stat(folder.c_str(), &st) == 0) break;
  }
  return ResolvesInside(folder, base);
}

std::string ConfinedOutputPath(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return {};
  const std::string path = ForwardSlashes(name);
  if (path.empty() || path[0] == '/') return {};
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (std::string_view(path).substr(start, end - start) == "..") return {};
    start = end + 1;
  }
  if (std::string found = FindPath(path); !found.empty()) return found;
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return path;
  const std::string folder = FindPath(path.substr(0, slash));
  return folder.empty() ? path : folder + path.substr(slash);
}

}  // namespace

std::string GameOutputPath(std::string_view name) {
  std::string path = ConfinedOutputPath(name);
  if (!path.empty() && !StaysInGameFolder(path)) path.clear();
  return path;
}

bool FileModifiedTime(std::string_view name, int64_t& seconds) {
  const std::string path = FindPath(name);
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  seconds = int64_t(st.st_mtime);
  return true;
}

ssize_t (*atomicWriteCall)(int fd, const void* bytes, size_t n) = ::write;

bool WriteFileAtomically(const std::string& path, const std::function<bool(const AtomicWrite& write)>& fill) {
  if (path.empty()) return false;
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string temp = folder + ".velm-write-XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  const AtomicWrite write = [fd](const void* bytes, size_t n) {
    const char* at = static_cast<const char*>(bytes);
    while (n > 0) {
      const ssize_t got = atomicWriteCall(fd, at, n);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      at += got;
      n -= size_t(got);
    }
    return true;
  };
  // mkstemp makes the file private; a saved game is an ordinary file.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  bool ok = ::fchmod(fd, 0666 & ~mask) == 0;
  ok = ok && fill(write);
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  // The rename itself is durable once the folder is synced.
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes) {
  return WriteFileAtomically(path, [bytes](const AtomicWrite& write) { return write(bytes.data(), bytes.size()); });
}

bool MakeFolder(const std::string& path) {
  if (path.empty()) return false;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  return ::mkdir(path.c_str(), 0777) == 0;
}

bool ChangeDirectory(const std::string& folder) { return ::chdir(folder.c_str()) == 0; }

std::string CurrentDirectory() {
  std::vector<char> buf(4096);
  if (!::getcwd(buf.data(), buf.size())) return ".";
  return buf.data();
}

namespace {

std::vector<std::string>& PrivateTempFolders() {
  static std::vector<std::string> folders;
  return folders;
}

int RemoveWalkedEntry(const char* path, const struct stat*, int, struct FTW*) {
  ::remove(path);
  return 0;  // on with the rest whatever failed
}

}  // namespace

std::string CreatePrivateTempFolder(std::string_view prefix) {
  const char* base = std::getenv("TMPDIR");
  std::string templ = (base && *base) ? base : "/tmp";
  if (templ.back() != '/') templ += '/';
  templ += std::string(prefix) + ".XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) return {};
  PrivateTempFolders().emplace_back(buf.data());
  return std::string(buf.data()) + "/";
}

void RemoveFolderIfEmpty(const std::string& folder) {
  if (!folder.empty()) ::rmdir(folder.c_str());
}

void RemoveTree(const std::string& folder) {
  if (!folder.empty()) ::nftw(folder.c_str(), RemoveWalkedEntry, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
}

void RemovePrivateTempFolders() {
  for (const std::string& folder : PrivateTempFolders()) RemoveTree(folder);
  PrivateTempFolders().clear();
}

}  // namespace velm::platform
