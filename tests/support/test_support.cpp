/*
 * Gives the tests throwaway directories, whole-file reads and writes, and a few ready inputs.
 * TempDir and CurrentDirScope undo their work in their destructors, so a scope that enters a
 * TempDir belongs after it: it is then destroyed first and leaves the directory before that is
 * removed.
 */
#include "test_support.h"

#include <stdlib.h>
#include <stdint.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/sjis.h"

namespace velm::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string templ = (fs::temp_directory_path() / "velm-test.XXXXXX").string();
  // mkdtemp writes the chosen name over the X's, so it needs a writable buffer ending in NUL.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

TempDir::~TempDir() {
  // With an error code remove_all reports failure instead of throwing, which in a destructor would
  // end the program.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void TempDir::Write(const std::string& name, const std::string& bytes) const {
  fs::path p = fs::path(path_) / name;
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string TempDir::Read(const std::string& name) const { return ReadFile(path_ + "/" + name); }

bool TempDir::Exists(const std::string& name) const { return fs::exists(fs::path(path_) / name); }

std::string ReadFile(const std::string& path) {
  // A file that cannot be opened reads as an empty string, the same as an empty file.
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void CopyTree(const std::string& from, const std::string& to) {
  fs::create_directories(to);
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

std::string Sjis(const std::string& utf8) { return platform::Utf8ToSjis(utf8); }

CurrentDirScope::CurrentDirScope(const std::string& dir) : old_(fs::current_path().string()) {
  fs::current_path(dir);
}

CurrentDirScope::~CurrentDirScope() {
  std::error_code ec;
  fs::current_path(old_, ec);
}

// A 70-byte bitmap, 54 bytes of headers and 16 of pixels, whose header claims 2147483647 pixels
// each way at 24 bits.
std::string HugeBmp() {
  std::string huge(70, '\0');
  const auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) huge[at + size_t(i)] = char(v >> (8 * i));
  };
  huge[0] = 'B';
  huge[1] = 'M';
  put32(2, 70);
  put32(10, 54);
  put32(14, 40);
  put32(18, 0x7fffffff);
  put32(22, 0x7fffffff);
  huge[26] = 1;
  huge[28] = 24;
  return huge;
}

const std::string& ToolOutput(const std::string& tool) {
  // Each command runs once per process and its directory lives until exit. A failed run is
  // remembered too: its path stays empty and the tool is not started again.
  static std::map<std::string, std::pair<std::unique_ptr<TempDir>, std::string>> outputs;
  auto& [dir, path] = outputs[tool];
  if (!dir) {
    dir = std::make_unique<TempDir>();
    if (std::system((tool + " '" + dir->path() + "'").c_str()) == 0) path = dir->path();
  }
  return path;
}

}  // namespace velm::test
