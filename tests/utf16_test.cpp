/*
 * Checks the UTF-8/UTF-16 conversions both ways, including the empty string, CJK text and a
 * four-byte sequence that becomes a surrogate pair. It also checks that ill-formed input in either
 * direction becomes U+FFFD.
 */
#include <gtest/gtest.h>

#include "settings/Utf16.h"

namespace orvanta {
namespace {

TEST(Utf16, ConvertsBothWays) {
  const std::pair<std::string, std::u16string> cases[] = {
      {"", u""}, {"abc", u"abc"}, {"Orvanta屏幕录像", u"Orvanta屏幕录像"}, {"\xF0\x9F\x8E\xA5", u"\U0001F3A5"}};
  for (const auto& [utf8, utf16] : cases) {
    EXPECT_EQ(Utf8ToUtf16(utf8), utf16);
    EXPECT_EQ(Utf16ToUtf8(utf16), utf8);
  }
}

TEST(Utf16, IllFormedInputBecomesReplacementCharacters) {
  // The literal is split so that "b" does not continue the \xFF hex escape; the same applies to
  // "a" after \xDC00 below.
  EXPECT_EQ(Utf8ToUtf16("a\xFF" "b"), u"a\uFFFDb");
  EXPECT_EQ(Utf8ToUtf16("\xE5\xB1"), u"\uFFFD");           // cut short
  EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD");           // overlong
  EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD");       // encoded surrogate
  EXPECT_EQ(Utf16ToUtf8(u"\xDC00" "a"), "\xEF\xBF\xBD" "a");  // lone low surrogate
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
}

} // namespace
} // namespace orvanta
