/*
 * Parses and rewrites ini text as string views over the caller's buffer. SplitLines keeps each
 * line's own break, so unchanged lines are copied back byte for byte. FindProfileString walks the
 * lines with a three-state scan. SetProfileString first finds the section header, the key line and
 * the section's last non-blank line, then rebuilds the text with one line replaced or inserted.
 * ReadSetting and WriteSetting wrap these around a whole-file read and an atomic replace.
 */
#include "settings/IniFile.h"

#include <charconv>
#include <vector>

#include "platform/FileStore.h"

namespace orvanta {
namespace {

// Blanks as the Windows profile functions see them, the DOS end-of-file mark included.
constexpr std::string_view kBlanks = " \t\r\v\f\x1a";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// A string made only of blanks trims to an empty view.
std::string_view Trim(std::string_view s) {
  const auto first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(kBlanks);
  return s.substr(first, last - first + 1);
}

// Only ASCII letters are folded; any other byte must match exactly.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

struct Line {
  std::string_view body;  // without its line break
  std::string_view eol;   // "\n", "\r\n" or empty for a last line without one
};

// Empty text gives no lines, and "a\n" gives a single line, not a trailing empty one. A lone '\r'
// is not a line break.
std::vector<Line> SplitLines(std::string_view text) {
  std::vector<Line> lines;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    if (nl == std::string_view::npos) {
      lines.push_back({text, {}});
      break;
    }
    const bool crlf = nl > 0 && text[nl - 1] == '\r';
    lines.push_back({text.substr(0, crlf ? nl - 1 : nl), text.substr(crlf ? nl - 1 : nl, crlf ? 2 : 1)});
    text.remove_prefix(nl + 1);
  }
  return lines;
}

// The section name of a "[name]" line, or nothing for any other line.
std::optional<std::string_view> SectionName(std::string_view body) {
  const auto t = Trim(body);
  if (t.empty() || t.front() != '[') return std::nullopt;
  const auto close = t.find(']');
  // "[Main]" has close at 5, and substr(1, 4) gives "Main". Without a closing bracket the rest of
  // the line becomes the name, so "[abc" gives "abc".
  return Trim(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
}

bool IsComment(std::string_view body) {
  const auto t = Trim(body);
  return !t.empty() && (t.front() == ';' || t.front() == '#');
}

// Key and value of a "key=value" line.
std::optional<std::pair<std::string_view, std::string_view>> KeyValue(std::string_view body) {
  // A comment line that contains '=' is not taken as a key.
  if (IsComment(body)) return std::nullopt;
  const auto eq = body.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  const auto key = Trim(body.substr(0, eq));
  if (key.empty()) return std::nullopt;
  return std::pair{key, Trim(body.substr(eq + 1))};
}

std::string_view StripBom(std::string_view text) {
  if (text.starts_with(kUtf8Bom)) text.remove_prefix(kUtf8Bom.size());
  return text;
}

} // namespace

std::optional<std::string> FindProfileString(std::string_view text, std::string_view section,
                                             std::string_view key) {
  const auto wantedSection = Trim(section);
  const auto wantedKey = Trim(key);
  // After the first matching section ends, the state stays After, so a later section with the same
  // name is never searched.
  enum { Before, Inside, After } where = Before;
  for (const Line& line : SplitLines(StripBom(text))) {
    if (auto name = SectionName(line.body)) {
      if (where == Inside) where = After;
      if (where == Before && SameName(*name, wantedSection)) where = Inside;
      continue;
    }
    if (where != Inside) continue;
    if (auto kv = KeyValue(line.body); kv && SameName(kv->first, wantedKey)) {
      std::string_view value = kv->second;
      // The quotes are stripped only when both ends match: 'a' reads as a, but "a' is kept as it
      // stands.
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
          value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
      }
      return std::string(value);
    }
  }
  return std::nullopt;
}

std::string SetProfileString(std::string_view text, std::string_view section,
                             std::string_view key, std::string_view value) {
  std::string cleanValue(value);
  for (char& c : cleanValue) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  const std::string_view bom = text.starts_with(kUtf8Bom) ? kUtf8Bom : std::string_view{};
  const auto lines = SplitLines(text.substr(bom.size()));
  // If any CRLF appears anywhere in the file, every added line uses CRLF.
  const std::string_view newline = text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  const auto wantedSection = Trim(section);
  const auto wantedKey = Trim(key);

  // Find the first matching section, the key in it, and the end of its last non-blank line.
  std::optional<std::size_t> header, keyLine;
  // lastFilled starts at the header, so a key added to an empty section goes directly below its
  // header.
  std::size_t lastFilled = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto name = SectionName(lines[i].body);
    if (!header) {
      if (name && SameName(*name, wantedSection)) header = lastFilled = i;
      continue;
    }
    if (name) break;
    if (!Trim(lines[i].body).empty()) lastFilled = i;
    // Only the first matching key is replaced; any later duplicates are copied unchanged.
    if (auto kv = KeyValue(lines[i].body); kv && !keyLine && SameName(kv->first, wantedKey)) keyLine = i;
  }

  std::string out(bom);
  auto appendLine = [&](std::string_view body, std::string_view eol) {
    out.append(body);
    out.append(eol);
  };
  const auto keyText = [&](std::string_view storedKey) {
    return std::string(storedKey) + "=" + cleanValue;
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (keyLine && i == *keyLine) {
      // The key keeps its stored spelling and its line break. The blanks around '=' are not kept.
      appendLine(keyText(KeyValue(lines[i].body)->first), lines[i].eol);
      continue;
    }
    // A line that lacked its line break gets one when another line follows it.
    const bool needsBreak = lines[i].eol.empty() && header && !keyLine && i == lastFilled;
    appendLine(lines[i].body, needsBreak ? newline : lines[i].eol);
    // The new key goes after the last non-blank line, so blank lines at the end of the section
    // stay below it.
    if (header && !keyLine && i == lastFilled) appendLine(keyText(wantedKey), newline);
  }
  if (!header) {
    // A missing section is appended after a blank separator line, unless the text is empty or
    // already ends in a blank line.
    if (!out.empty() && !out.ends_with('\n')) out.append(newline);
    if (!out.empty() && !lines.empty() && !Trim(lines.back().body).empty()) out.append(newline);
    appendLine("[" + std::string(wantedSection) + "]", newline);
    appendLine(keyText(wantedKey), newline);
  }
  return out;
}

std::string ReadSetting(std::string_view section, std::string_view key, std::string_view fallback,
                        const std::filesystem::path& iniPath) {
  const auto text = platform::ReadWholeFile(iniPath);
  // An unreadable file and a missing key both yield the fallback.
  if (!text) return std::string(fallback);
  return FindProfileString(*text, section, key).value_or(std::string(fallback));
}

bool WriteSetting(std::string_view section, std::string_view key, std::string_view text,
                  const std::filesystem::path& iniPath) {
  // A missing file counts as empty text, so the write creates it holding just the section and key.
  const auto old = platform::ReadWholeFile(iniPath).value_or(std::string{});
  return platform::WriteFileAtomically(iniPath, SetProfileString(old, section, key, text));
}

std::optional<int> ParseIniInteger(std::string_view text) {
  text = Trim(text);
  // from_chars does not accept a leading '+', so it is removed here. "+-5" is rejected explicitly
  // because from_chars would otherwise read "-5".
  if (text.starts_with("+")) {
    text.remove_prefix(1);
    if (text.starts_with("-")) return std::nullopt;
  }
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The empty check rejects "" and a lone "+"; an int overflow shows up as a nonzero ec.
  if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

} // namespace orvanta
