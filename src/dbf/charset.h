#pragma once
// Windows-1252 letter case, as the tables' keys and searches use it: a-z and the accented letters
// (0xE0-0xFE but 0xF7; 0x9A, 0x9C, 0x9E, 0xFF) map to their capitals. Works on bytes.

#include <optional>
#include <string>
#include <string_view>

namespace dbf {

unsigned char upper1252(unsigned char c) noexcept;
std::string upper1252(std::string_view text);
void upper1252(char* text, size_t n) noexcept;  // in place

// Names of fields, tags and aliases: ASCII letters only change case, and compare ignoring it.
std::string upperAscii(std::string_view name);
bool sameNameAscii(std::string_view a, std::string_view b) noexcept;

// The code pages a table's text may be stored in. The engine's own text is Windows-1252; tables marked
// with another page are converted on reading and back on writing.
enum class CodePage { Ansi1252, Dos437, Dos850 };

// The code page of a DBF header's mark (byte 29); nothing when the mark names a page not read here.
std::optional<CodePage> codePageOfMark(unsigned char mark) noexcept;

// Converts text in place between a code page and Windows-1252 (a character the target lacks: '?').
void toAnsi(CodePage cp, char* text, size_t n) noexcept;
void fromAnsi(CodePage cp, char* text, size_t n) noexcept;

}  // namespace dbf
