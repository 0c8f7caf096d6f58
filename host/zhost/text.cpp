#include "text.h"

#include <algorithm>

std::string Utf8(const wchar_t* text) {
  if (!text) return std::string();
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

std::string Utf8(const std::wstring& text) { return Utf8(text.c_str()); }

std::wstring WideFromUtf8(const std::string& text) {
  int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring out(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), n);
  return out;
}

MSTR TextFromUtf8(const std::string& text) {
#ifdef UNICODE
  return WideFromUtf8(text);
#else
  const std::wstring wide = WideFromUtf8(text);
  int n = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, out.data(), n, nullptr, nullptr);
  return out;
#endif
}

std::string FirstCharacterTextLacks(const std::string& text) {
#ifdef UNICODE
  (void)text;
  return std::string();
#else
  const std::wstring wide = WideFromUtf8(text);
  for (size_t i = 0; i < wide.size();) {
    const size_t n = wide[i] >= 0xD800 && wide[i] < 0xDC00 && i + 1 < wide.size() ? 2 : 1;
    char bytes[8];
    BOOL lost = FALSE;
    const int got = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data() + i, int(n), bytes,
                                        sizeof bytes, nullptr, &lost);
    if (got <= 0 || lost) return Utf8(wide.substr(i, n));
    i += n;
  }
  return std::string();
#endif
}

std::string Utf8FromText(const TCHAR* text) {
  if (!text) return "(null)";
#ifdef UNICODE
  return Utf8(text);
#else
  int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  std::wstring wide(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), n);
  return Utf8(wide);
#endif
}

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Edits (insert, delete, change, swap of neighbours) between two names, ignoring case.
size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t change = Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      if (i > 1 && j > 1 && Lower(a[i - 1]) == Lower(b[j - 2]) && Lower(a[i - 2]) == Lower(b[j - 1]))
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

// The words of a name: split at underscores and where a capital follows a small letter or
// a digit ("Zevrin3_LineRenderElement": Zevrin3, Line, Render, Element).
std::vector<std::string> Words(const std::string& name) {
  std::vector<std::string> words(1);
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i], before = i ? name[i - 1] : '\0';
    const bool capital = c >= 'A' && c <= 'Z';
    const bool afterSmall = (before >= 'a' && before <= 'z') || (before >= '0' && before <= '9');
    if (c == '_' || (capital && afterSmall)) {
      if (!words.back().empty()) words.emplace_back();
      if (c == '_') continue;
    }
    words.back() += c;
  }
  if (words.back().empty()) words.pop_back();
  return words;
}

// Whether word shortens whole: the same first letter, and its letters in order ("Rend" for
// "Render", "Mtl" for "Material").
bool ShortensWord(const std::string& word, const std::string& whole) {
  if (word.empty() || whole.empty() || Lower(word[0]) != Lower(whole[0])) return false;
  size_t at = 0;
  for (char c : whole)
    if (at < word.size() && Lower(word[at]) == Lower(c)) ++at;
  return at == word.size();
}

// Whether a names b in short: each of a's words shortens one of b's, in order, and b's other
// words are left out ("edgeOutline" for "edgeOutlineVisible", "Cam" for "Camera").
bool ShortFor(const std::string& a, const std::string& b) {
  if (a.size() < 3 || a.size() >= b.size()) return false;
  const std::vector<std::string> short_ = Words(a), whole = Words(b);
  size_t j = 0;
  for (const std::string& w : short_) {
    while (j < whole.size() && !ShortensWord(w, whole[j])) ++j;
    if (j == whole.size()) return false;
    ++j;
  }
  return true;
}

// Whether a is b with one of its letters typed twice.
bool OneDoubled(const std::string& a, const std::string& b) {
  if (a.size() != b.size() + 1) return false;
  for (size_t i = 1; i < a.size(); ++i)
    if (Lower(a[i]) == Lower(a[i - 1]) && a.compare(0, i, b, 0, i) == 0 && a.compare(i + 1, std::string::npos, b, i) == 0)
      return true;
  return false;
}

// "" when none is near, or when more than three are equally near (no help among so many).
std::string Offer(const std::vector<std::string>& nearest) {
  if (nearest.empty() || nearest.size() > 3) return std::string();
  std::string out = " (did you mean ";
  for (size_t i = 0; i < nearest.size(); ++i)
    out += (i == 0 ? "" : i + 1 == nearest.size() ? " or " : ", ") + ("\"" + nearest[i] + "\"");
  return out + "?)";
}

}  // namespace

std::string DidYouMean(const std::string& name, const std::vector<std::string>& candidates) {
  // A third of the name may be mistyped, at least one letter and at most three; one letter
  // more where the first is right, as it mostly is ("Tone" for "Toon").
  const size_t allowed = std::min<size_t>(3, std::max<size_t>(1, name.size() / 3));
  size_t best = 4;
  std::vector<std::string> nearest;
  for (const std::string& c : candidates) {
    const size_t d = EditDistance(name, c);
    // (By their first letters: an option's "--" before them says nothing.)
    const size_t n0 = name.find_first_not_of("-_/ "), c0 = c.find_first_not_of("-_/ ");
    const bool sameStart = n0 != std::string::npos && c0 != std::string::npos && name.size() - n0 >= 4 &&
                           Lower(name[n0]) == Lower(c[c0]);
    if (d > std::min<size_t>(3, allowed + (sameStart ? 1 : 0)) || d > best) continue;
    if (d < best) nearest.clear(), best = d;
    if (std::find(nearest.begin(), nearest.end(), c) == nearest.end()) nearest.push_back(c);
  }
  // Among names equally near, a key pressed twice ("vv" for "v") or once for twice beats the rest.
  std::vector<std::string> doubled;
  for (const std::string& c : nearest)
    if (OneDoubled(name, c) || OneDoubled(c, name)) doubled.push_back(c);
  if (!doubled.empty()) nearest = doubled;
  if (!nearest.empty()) return Offer(nearest);
  // Else the names this one is written in short for, or failing those, the names it holds
  // in short ("Camera" for "Cam").
  for (bool longer : {true, false}) {
    for (const std::string& c : candidates)
      if ((longer ? ShortFor(name, c) : ShortFor(c, name)) &&
          std::find(nearest.begin(), nearest.end(), c) == nearest.end())
        nearest.push_back(c);
    if (!nearest.empty()) break;
  }
  return Offer(nearest);
}

std::string NameList(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "\"" : ", \"") + n + "\"";
  return out.empty() ? "none" : out;
}
