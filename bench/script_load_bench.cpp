// Loading the numbered script files and building the label table, against a
// plain read of the same bytes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/script.h"

namespace {

// The total is 20 MiB, 20,971,520 bytes. Divided up, that gives each file 1,000 labels and each
// label a block of 2,097 bytes.
constexpr int kFiles = 10;
constexpr int kLabels = 10000;
constexpr size_t kTotalBytes = size_t(20) << 20;

// Empty until mkdtemp has succeeded; main tests this to know whether there is a folder to remove.
std::string gFolder;
// Summed by MakeGameFolder and taken by both benchmarks as the bytes of one iteration, so their
// rates can be compared.
int64_t gFileBytes = 0;  // on disk, CRs included

// Shift-JIS "こんにちは".
const std::string kHello = "\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd";

// One script line (without its CR LF) from a fixed rotation, so the mix of
// commands, text and comments is the same in every block.
std::string ScriptLine(int n, int label) {
  char buf[128];
  switch (n % 12) {
    case 0: std::snprintf(buf, sizeof buf, "mov %%%d,%d", n % 200, n % 1000); return buf;
    case 1: std::snprintf(buf, sizeof buf, "bg \"image\\bg%02d.bmp\",10", n % 100); return buf;
    case 2: return kHello + "\x81\x41" + kHello + "\x81\x42@";
    case 3: std::snprintf(buf, sizeof buf, "; block %d, line %d: set up the scene", label, n); return buf;
    case 4: std::snprintf(buf, sizeof buf, "\tadd %%%d,1", n % 50); return buf;
    case 5: std::snprintf(buf, sizeof buf, "ld c,\":a;image\\ch%02d.bmp\",2", n % 40); return buf;
    case 6: return kHello + kHello + kHello + "\\";
    // The target wraps after the last label: block 9999 names *label00000, so the label exists in
    // the generated script.
    case 7: std::snprintf(buf, sizeof buf, "if %%%d > 5 goto *label%05d", n % 20, (label + 1) % kLabels); return buf;
    case 8: std::snprintf(buf, sizeof buf, "  wait %d", 100 + n % 900); return buf;
    // Multiplying by 7 sends the calls far from their own block; block 1500 gives 10500, which
    // wraps to *label00500.
    case 9: std::snprintf(buf, sizeof buf, "gosub *label%05d", (label * 7) % kLabels); return buf;
    case 10: return "";
    default: std::snprintf(buf, sizeof buf, "dwave 0,\"wav\\v%05d.wav\" ; voice", n); return buf;
  }
}

bool WriteFile(const std::string& path, const std::string& data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  // fclose stands first so that the file is closed even after a short write, and so that a failure
  // to flush buffered bytes also counts.
  return std::fclose(f) == 0 && ok;
}

// About kTotalBytes of CR LF script in 0.txt..9.txt, kLabels labels evenly.
bool MakeGameFolder() {
  std::string templ = (std::getenv("TMPDIR") && *std::getenv("TMPDIR")) ? std::getenv("TMPDIR") : "/tmp";
  templ += "/velm_bench_script.XXXXXX";
  // mkdtemp replaces the X's in place, so it needs a writable copy ending in NUL.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) return false;
  gFolder = buf.data();

  const size_t perLabel = kTotalBytes / kLabels;
  const int labelsPerFile = kLabels / kFiles;
  // Runs on across blocks and files, so the twelve-line rotation does not restart at a label.
  int line = 0;
  for (int f = 0; f < kFiles; ++f) {
    std::string data;
    data.reserve(kTotalBytes / kFiles + 4096);
    // A plain comment first: ";mode" or ";value" would be read as a header.
    if (f == 0) data += "; velm benchmark script\r\n";
    for (int l = f * labelsPerFile; l < (f + 1) * labelsPerFile; ++l) {
      size_t blockStart = data.size();
      char label[32];
      std::snprintf(label, sizeof label, "*label%05d\r\n", l);
      data += label;
      // The label line's 13 bytes count towards the block. Lines are not cut, so a block ends with
      // the line that reaches 2,097 bytes, and the total comes out a little above kTotalBytes.
      while (data.size() - blockStart < perLabel) {
        data += ScriptLine(line++, l);
        data += "\r\n";
      }
    }
    if (!WriteFile(gFolder + "/" + std::to_string(f) + ".txt", data)) return false;
    gFileBytes += int64_t(data.size());
  }
  return true;
}

void BM_LoadScriptAndLabels(benchmark::State& state) {
  // An untimed first load checks that the generated files were the ones read and that their labels
  // were all found; a wrong count would make the timing meaningless.
  velm::LoadScript();
  velm::BuildLabelTable();
  if (velm::labelCount != kLabels) {
    state.SkipWithError(("labelCount is " + std::to_string(velm::labelCount)).c_str());
    return;
  }
  for (auto _ : state) {
    velm::LoadScript();
    velm::BuildLabelTable();
    benchmark::DoNotOptimize(velm::scriptBuffer.data());
    benchmark::DoNotOptimize(velm::labelCount);
  }
  state.SetBytesProcessed(state.iterations() * gFileBytes);
  velm::FreeScript();
}
BENCHMARK(BM_LoadScriptAndLabels)->Unit(benchmark::kMillisecond);

// The floor: the same files read into one string, no conversion. The string
// keeps its size between iterations, so no zero-filling is timed.
void ref_PlainRead(benchmark::State& state) {
  std::string out;
  for (auto _ : state) {
    int fds[kFiles];
    size_t sizes[kFiles];
    size_t total = 0;
    for (int f = 0; f < kFiles; ++f) {
      // The names are relative: main has already changed into the generated folder.
      fds[f] = ::open((std::to_string(f) + ".txt").c_str(), O_RDONLY | O_CLOEXEC);
      struct stat st;
      if (fds[f] < 0 || ::fstat(fds[f], &st) != 0) {
        state.SkipWithError("cannot open a script file");
        return;
      }
      sizes[f] = size_t(st.st_size);
      total += sizes[f];
    }
    // The sizes of all the files are known by now, so one resize makes room for them and later
    // iterations ask for the same size.
    out.resize(total);
    size_t at = 0;
    for (int f = 0; f < kFiles; ++f) {
      size_t done = 0;
      while (done < sizes[f]) {
        // read may return fewer bytes than asked for, so the loop continues from what has arrived;
        // an error or an early end leaves this file's part incomplete.
        ssize_t n = ::read(fds[f], out.data() + at + done, sizes[f] - done);
        if (n <= 0) break;
        done += size_t(n);
      }
      // Advances by the file's size, not by the bytes read, so the next file keeps its own place.
      at += sizes[f];
      ::close(fds[f]);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * gFileBytes);
}
BENCHMARK(ref_PlainRead)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Taken before the chdir below, so that the folder can be left again before it is deleted.
  std::string home = std::filesystem::current_path().string();
  if (!MakeGameFolder() || ::chdir(gFolder.c_str()) != 0) {
    std::fprintf(stderr, "cannot make the game folder\n");
    if (!gFolder.empty()) std::filesystem::remove_all(gFolder);
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Going back first also matters when TMPDIR is relative: gFolder is then relative to this
  // directory, and remove_all would not find it from inside.
  int rc = ::chdir(home.c_str());
  std::filesystem::remove_all(gFolder);
  return rc == 0 ? 0 : 1;
}
