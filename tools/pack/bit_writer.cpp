/*
 * Gathers bits in acc_ and moves each full eight to bytes_, so fewer than eight are pending
 * between calls.
 */
#include "encoders.h"

namespace velm::pack {

void BitWriter::Put(uint32_t value, int bits) {
  for (int i = bits - 1; i >= 0; --i) {
    acc_ = acc_ << 1 | ((value >> i) & 1);
    if (++pending_ == 8) {
      bytes_.push_back(char(acc_));
      acc_ = 0;
      pending_ = 0;
    }
  }
}

void BitWriter::PutString(std::string_view zerosAndOnes) {
  for (char c : zerosAndOnes) {
    if (c == '0' || c == '1') Put(uint32_t(c - '0'), 1);
  }
}

std::string BitWriter::Finish(int padBit) const {
  // Works on a copy, so writing can go on afterwards; pending bits 101 with padBit 0 become
  // 10100000.
  std::string out = bytes_;
  if (pending_ > 0) {
    uint32_t last = acc_;
    for (int i = pending_; i < 8; ++i) last = last << 1 | uint32_t(padBit & 1);
    out.push_back(char(last));
  }
  return out;
}

}  // namespace velm::pack
