// The program's one source of random names and tokens.
#include "support/random_hex.h"

#include <chrono>
#include <cstdint>
#include <random>

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr int kBitsPerDigit = 4;
constexpr int kDigitsPerWord = 8;

// Seeded once, from the system's randomness and the clock besides: where the
// former is a fixed sequence (some older runtimes), two starts still differ.
// The program asks for names from its one thread only.
std::mt19937& generator() {
  static std::mt19937 random = [] {
    std::random_device device;
    const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    std::seed_seq seed{device(),
                       device(),
                       device(),
                       device(),
                       static_cast<std::uint32_t>(now),
                       static_cast<std::uint32_t>(static_cast<std::uint64_t>(now) >> 32)};
    return std::mt19937(seed);
  }();
  return random;
}

}  // namespace

std::string random_hex(std::size_t digits) {
  std::string text;
  text.reserve(digits);
  std::uint32_t word = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    // Each word's digits from its highest four bits down.
    const int in_word = static_cast<int>(i % kDigitsPerWord);
    if (in_word == 0) word = static_cast<std::uint32_t>(generator()());
    const int shift = (kDigitsPerWord - 1 - in_word) * kBitsPerDigit;
    text += kHexDigits[(word >> shift) & 0xFu];
  }
  return text;
}
