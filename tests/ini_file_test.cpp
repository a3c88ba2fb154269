#include <gtest/gtest.h>

#include <filesystem>

#include "settings/IniFile.h"
#include "tests/support/Process.h"

namespace orvanta {
namespace {

// Each case is one lookup in the "Settings" section; nullopt means the key must be reported
// absent.
struct FindCase {
  const char* name;
  const char* text;
  const char* key;
  std::optional<std::string> expected;
};

class FindProfileStringCases : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindProfileStringCases, Reads) {
  const auto& c = GetParam();
  EXPECT_EQ(FindProfileString(c.text, "Settings", c.key), c.expected);
}

// The rules shown are: case-insensitive names, trimmed blanks, CRLF and a UTF-8 BOM accepted, one
// pair of enclosing quotes stripped, and the first section and first key winning. Comment lines
// never match, even for a key that starts with ';', and a value is split only at its first '='.
INSTANTIATE_TEST_SUITE_P(
    Ini, FindProfileStringCases,
    ::testing::Values(
        FindCase{"Plain", "[Settings]\nstartMode=abc\n", "startMode", "abc"},
        FindCase{"NamesIgnoreCase", "[SETTINGS]\nSTARTMODE=abc\n", "startMode", "abc"},
        FindCase{"BlanksAroundNamesAndValues", "  [ Settings ]  \n \t startMode \t=  a b \t\n", "startMode", "a b"},
        FindCase{"CrLf", "[Settings]\r\nstartMode=abc\r\n", "startMode", "abc"},
        FindCase{"Utf8BomAndChinese", "\xEF\xBB\xBF[Settings]\nstartMode=录像\n", "startMode", "录像"},
        FindCase{"QuotesStripped", "[Settings]\nstartMode=\" padded \"\n", "startMode", " padded "},
        FindCase{"UnmatchedQuoteKept", "[Settings]\nstartMode=\"abc\n", "startMode", "\"abc"},
        FindCase{"EmptyValue", "[Settings]\nstartMode=\n", "startMode", ""},
        FindCase{"FirstKeyWins", "[Settings]\nstartMode=1\nstartMode=2\n", "startMode", "1"},
        FindCase{"FirstSectionWins", "[Settings]\na=1\n[Settings]\nstartMode=2\n", "startMode", std::nullopt},
        FindCase{"OtherSectionIgnored", "[Other]\nstartMode=1\n[Settings]\n", "startMode", std::nullopt},
        FindCase{"KeyBeforeAnySection", "startMode=1\n[Settings]\n", "startMode", std::nullopt},
        FindCase{"CommentIgnored", "[Settings]\n;startMode=1\n", ";startMode", std::nullopt},
        FindCase{"ValueWithEquals", "[Settings]\nstartMode=a=b\n", "startMode", "a=b"},
        FindCase{"NoFinalLineBreak", "[Settings]\nstartMode=x", "startMode", "x"},
        FindCase{"Missing", "[Settings]\n", "startMode", std::nullopt}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct SetCase {
  const char* name;
  const char* before;
  const char* key;
  const char* value;
  const char* after;
};

class SetProfileStringCases : public ::testing::TestWithParam<SetCase> {};

TEST_P(SetProfileStringCases, KeepsEveryOtherLine) {
  const auto& c = GetParam();
  const std::string after = SetProfileString(c.before, "Settings", c.key, c.value);
  EXPECT_EQ(after, c.after);
  // The expected read-back turns each CR and each LF into one space, so "\r\n" becomes two spaces;
  // this keeps a value from starting new lines.
  std::string readBack = c.value;
  for (char& ch : readBack) {
    if (ch == '\r' || ch == '\n') ch = ' ';
  }
  EXPECT_EQ(FindProfileString(after, "Settings", c.key), readBack);
}

// Replacing keeps the existing key spelling and drops the blanks around "=". A new key goes after
// the section's last key and before blank lines. A missing section is added after a blank line.
// The BOM and line-ending style are kept, a missing final line break is added, and only the first
// duplicate changes.
INSTANTIATE_TEST_SUITE_P(
    Ini, SetProfileStringCases,
    ::testing::Values(
        SetCase{"NewFile", "", "historyDays", "7", "[Settings]\nhistoryDays=7\n"},
        SetCase{"ReplacesValueKeepsKeySpelling", "; note\n[settings]\nHISTORYDAYS = 3 \nother=1\n", "historyDays",
                "7", "; note\n[settings]\nHISTORYDAYS=7\nother=1\n"},
        SetCase{"AddsAtEndOfSectionBeforeBlankLines", "[Settings]\na=1\n\n[Other]\nb=2\n", "historyDays", "7",
                "[Settings]\na=1\nhistoryDays=7\n\n[Other]\nb=2\n"},
        SetCase{"AddsSectionAfterOthers", "[Other]\nb=2", "historyDays", "7",
                "[Other]\nb=2\n\n[Settings]\nhistoryDays=7\n"},
        SetCase{"KeepsCrLf", "[Settings]\r\na=1\r\n", "historyDays", "7", "[Settings]\r\na=1\r\nhistoryDays=7\r\n"},
        SetCase{"KeepsBom", "\xEF\xBB\xBF[Settings]\na=1\n", "a", "2", "\xEF\xBB\xBF[Settings]\na=2\n"},
        SetCase{"SectionLastLineWithoutBreak", "[Settings]\na=1", "b", "2", "[Settings]\na=1\nb=2\n"},
        SetCase{"OnlyFirstDuplicateChanged", "[Settings]\na=1\na=2\n", "a", "3", "[Settings]\na=3\na=2\n"},
        SetCase{"LineBreaksInValueCannotAddLines", "[Settings]\n", "a", "x\n[Evil]\r\nk=v",
                "[Settings]\na=x [Evil]  k=v\n"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Only decimal text with one optional sign and surrounding blanks is accepted. Trailing text, hex,
// a doubled sign and values beyond the int range give nullopt; 2147483647 is the largest accepted.
TEST(IniInteger, ParsesDecimalOnly) {
  const std::pair<const char*, std::optional<int>> cases[] = {
      {"500", 500}, {"-3", -3}, {"+7", 7}, {" 12 ", 12}, {"", std::nullopt}, {"abc", std::nullopt},
      {"12abc", std::nullopt}, {"0x10", std::nullopt}, {"+-1", std::nullopt}, {"99999999999", std::nullopt},
      {"2147483647", 2147483647}};
  for (const auto& [text, expected] : cases) EXPECT_EQ(ParseIniInteger(text), expected) << text;
}

TEST(IniFileOnDisk, ReadAndWriteOneKeyAtATime) {
  test::TempFolder folder;
  const auto path = folder.Path() / "Corvix.ini";
  // The file does not exist yet, so the fallback comes back and the first WriteSetting has to
  // create the file.
  EXPECT_EQ(ReadSetting("Settings", "a", "fallback", path), "fallback");
  ASSERT_TRUE(WriteSetting("Settings", "a", "1", path));
  ASSERT_TRUE(WriteSetting("Settings", "b", "2", path));
  // Section and key are given in different case from how they were written and still match.
  EXPECT_EQ(ReadSetting("settings", "A", "fallback", path), "1");
  EXPECT_EQ(test::ReadText(path), "[Settings]\na=1\nb=2\n");
  // The replacement leaves no temporary file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
  // WriteSetting reports false instead of creating a missing parent folder.
  EXPECT_FALSE(WriteSetting("Settings", "a", "1", folder.Path() / "missing" / "Corvix.ini"));
}

} // namespace
} // namespace orvanta
