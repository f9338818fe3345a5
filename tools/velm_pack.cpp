// Packs files into a QXA archive.
// usage: velm_pack [-L N] [--keep-case] -o ARCHIVE [KIND:]NAME=FILE ...
//   KIND     stored (the default), lzss, or spb (FILE a 24- or 32-bit BMP or
//            a binary PPM, stored as an spb picture)
//   -L N     N leading bytes before the entry count (qx2: 1, qx3: 2, both: 3)
//   --keep-case  store names as given; by default ASCII letters are
//            lower-cased and `/` becomes `\`, as the engine looks names up
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pack/image_file.h"
#include "pack/qxa_writer.h"

namespace {

using namespace velm::pack;

int Usage() {
  std::fputs("usage: velm_pack [-L N] [--keep-case] -o ARCHIVE [stored:|lzss:|spb:]NAME=FILE ...\n", stderr);
  return 2;
}

bool ReadAll(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string output;
  int leading = 0;
  bool keepCase = false;
  std::vector<std::string> memberArgs;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-o" && i + 1 < argc) {
      output = argv[++i];
    } else if (a == "-L" && i + 1 < argc) {
      char* end = nullptr;
      long n = std::strtol(argv[++i], &end, 10);
      if (*end || n < 0 || n > 1 << 20) return Usage();
      leading = int(n);
    } else if (a == "--keep-case") {
      keepCase = true;
    } else if (!a.empty() && a[0] == '-') {
      return Usage();
    } else {
      memberArgs.push_back(a);
    }
  }
  if (output.empty()) return Usage();

  std::vector<QxaMember> members;
  for (const std::string& arg : memberArgs) {
    std::string kind = "stored", rest = arg;
    for (const char* k : {"stored:", "lzss:", "spb:"}) {
      if (rest.rfind(k, 0) == 0) {
        kind.assign(k, std::string(k).size() - 1);
        rest = rest.substr(std::string(k).size());
        break;
      }
    }
    size_t eq = rest.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == rest.size()) return Usage();
    std::string name = rest.substr(0, eq), file = rest.substr(eq + 1);
    if (!keepCase) name = NormalizeMemberName(name);
    if (name.size() > 255) {
      std::fprintf(stderr, "velm_pack: name longer than 255 bytes: %s\n", name.c_str());
      return 1;
    }
    if (kind == "spb") {
      RgbImage image;
      std::string error;
      if (!ReadImageFile(file, image, error)) {
        std::fprintf(stderr, "velm_pack: %s\n", error.c_str());
        return 1;
      }
      members.push_back(SpbMember(name, image));
      continue;
    }
    std::string bytes;
    if (!ReadAll(file, bytes)) {
      std::fprintf(stderr, "velm_pack: cannot read %s\n", file.c_str());
      return 1;
    }
    members.push_back(kind == "lzss" ? LzssMember(name, bytes) : StoredMember(name, bytes));
  }
  if (members.size() > 65535) {
    std::fputs("velm_pack: more than 65535 members\n", stderr);
    return 1;
  }
  std::string archive = WriteQxa(members, leading);
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out.write(archive.data(), std::streamsize(archive.size()));
  if (!out) {
    std::fprintf(stderr, "velm_pack: cannot write %s\n", output.c_str());
    return 1;
  }
  return 0;
}
