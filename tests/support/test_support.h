// Helpers shared by the unit and script tests.
#pragma once
#include <string>

namespace velm::test {

// A private temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // Writes a file (folders made as needed).
  void Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;

 private:
  std::string path_;
};

// The folder a fixture tool wrote its files into: the tool runs once per
// test program, into a folder that lives as long as the program; empty when
// the tool failed.
const std::string& ToolOutput(const std::string& tool);

// UTF-8 to Shift-JIS, for writing script sources in tests.
std::string Sjis(const std::string& utf8);
std::string ReadFile(const std::string& path);
void CopyTree(const std::string& from, const std::string& to);
// 70 bytes: a BMP header of 0x7fffffff x 0x7fffffff pixels at 24 bits and
// 16 bytes of rows, whose row bytes times height pass 2^63.
std::string HugeBmp();

// Keeps the current directory and restores it.
class CurrentDirScope {
 public:
  explicit CurrentDirScope(const std::string& dir);
  ~CurrentDirScope();

 private:
  std::string old_;
};

}  // namespace velm::test
