// Random names and tokens, written as small hexadecimal digits.
#pragma once

#include <cstddef>
#include <string>

// `digits` random hexadecimal digits, "0"-"9" and "a"-"f". Not for secrets:
// for names that two runs, on this or another computer, should not share.
std::string random_hex(std::size_t digits);
