#pragma once
// Conversions between the UTF-8 text that the program keeps in memory and the
// UTF-16LE text of the stored records. Ill-formed input becomes U+FFFD.
#include <string>
#include <string_view>

namespace orvanta {

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// Decodes one code point at `pos` and advances it; ill-formed sequences give U+FFFD.
char32_t NextCodePoint(std::string_view utf8, std::size_t& pos);

} // namespace orvanta
