#pragma once
// Windows-1252 letter case, as the tables' keys and searches use it: a-z and the accented letters
// (0xE0-0xFE but 0xF7; 0x9A, 0x9C, 0x9E, 0xFF) map to their capitals. Works on bytes.

#include <string>
#include <string_view>

namespace dbf {

unsigned char upper1252(unsigned char c) noexcept;
std::string upper1252(std::string_view text);

}  // namespace dbf
