// Writes a scrambled script: every byte of IN combined with KEY by exclusive or.
// usage: velm_scramble KEY IN OUT   (KEY as 0x84 or 132)
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: velm_scramble KEY IN OUT\n", stderr);
    return 2;
  }
  unsigned long key = std::strtoul(argv[1], nullptr, 0);
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "velm_scramble: cannot read %s\n", argv[2]);
    return 1;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (char& c : bytes) c = char(static_cast<unsigned char>(c) ^ static_cast<unsigned char>(key));
  std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  return out ? 0 : 1;
}
