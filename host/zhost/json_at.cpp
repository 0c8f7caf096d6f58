/*
 * Gives every read of a scene's JSON a type or range check that, on failure, throws a SceneError
 * naming the value's JSON pointer. A JsonAt holds only a pointer into a document the caller must
 * keep alive. Member and Item make child views by appending an escaped token to the parent's path,
 * and the getters check the value through that pointer. ParseSceneJson builds the document,
 * tracking the containers still open during the parse so that a repeated key or an oversized
 * number is reported with its path.
 */
#include "json_at.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <unordered_set>
#include <vector>

#include "text.h"

namespace {

// Integers, unsigned values and floats all fall to the default and read as "a number".
const char* TypeName(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::object: return "an object";
    case nlohmann::json::value_t::array: return "a list";
    case nlohmann::json::value_t::string: return "a string";
    case nlohmann::json::value_t::boolean: return "a boolean";
    default: return "a number";
  }
}

}  // namespace

std::string EscapeControls(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (static_cast<unsigned char>(c) < 0x20) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", unsigned(static_cast<unsigned char>(c)));
      out += code;
    } else {
      out += c;
    }
  }
  return out;
}

// The key is escaped character by character, so "a/~b" becomes "a~1~0b"; control characters are
// then escaped for printing.
std::string PointerToken(const std::string& key) {
  std::string out;
  for (char c : key) {
    if (c == '~') out += "~0";
    else if (c == '/') out += "~1";
    else out += c;
  }
  return EscapeControls(out);
}

std::string JsonAt::Kind() const { return TypeName(*v_); }

// Object() is called first, so a non-object fails with "expected an object" before the key is
// looked up. A missing key fails at this value's path, because the member has no path of its own.
JsonAt JsonAt::operator[](const char* key) const {
  Object();
  auto it = v_->find(key);
  if (it == v_->end()) Fail(std::string("missing ") + Quoted(key));
  return Member(key, *it);
}

JsonAt JsonAt::Member(const std::string& key, const nlohmann::json& value) const {
  return JsonAt(value, path_ + "/" + PointerToken(key));
}

// An index at or past Size() gets the library's out_of_range exception from at(), not a
// SceneError.
JsonAt JsonAt::Item(size_t i) const { return JsonAt(Array().at(i), path_ + "/" + std::to_string(i)); }

void JsonAt::OnlyKeys(std::initializer_list<const char*> keys) const {
  OnlyKeys(std::vector<std::string>(keys.begin(), keys.end()));
}

// nlohmann::json keeps object keys sorted, so the first unknown key in alphabetical order is the
// one reported, at its own path. Matching is exact, so a key that differs only in case counts as
// unknown.
void JsonAt::OnlyKeys(const std::vector<std::string>& keys) const {
  for (auto it = Object().begin(); it != v_->end(); ++it) {
    if (std::find(keys.begin(), keys.end(), it.key()) != keys.end()) continue;
    Member(it.key(), it.value())
        .Fail("unknown key" + DidYouMean(it.key(), keys) + "; the keys here are " + NameList(keys));
  }
}

const nlohmann::json& JsonAt::Object() const {
  if (!v_->is_object()) Fail(std::string("expected an object, found ") + TypeName(*v_));
  return *v_;
}

const nlohmann::json& JsonAt::Array() const {
  if (!v_->is_array()) Fail(std::string("expected a list, found ") + TypeName(*v_));
  return *v_;
}

// Every kind of number is read through double. The 3.0e38 bound keeps the conversion to float
// finite (a float's largest value is about 3.4e38), so 1e39 fails here as out of range.
float JsonAt::Float() const {
  if (!v_->is_number()) Fail(std::string("expected a number, found ") + TypeName(*v_));
  double d = v_->get<double>();
  if (!std::isfinite(d) || std::fabs(d) > 3.0e38) Fail("number out of range");
  return float(d);
}

// 2.0 is taken as 2, 2.5 is refused, and 3e9 fails as out of the 32-bit int range.
int JsonAt::Int() const {
  if (!v_->is_number()) Fail(std::string("expected a whole number, found ") + TypeName(*v_));
  double d = v_->get<double>();
  if (d != std::floor(d)) Fail("expected a whole number");
  if (d < -2147483648.0 || d > 2147483647.0) Fail("number out of range");
  return int(d);
}

// Only integer-typed 0 and 1 are taken, so 1.0 is refused. The function ends in Fail, which never
// returns.
bool JsonAt::Bool() const {
  if (v_->is_boolean()) return v_->get<bool>();
  // 0 and 1 stand for switches as well, as parameter blocks store them.
  if (v_->is_number_integer() && (v_->get<long long>() == 0 || v_->get<long long>() == 1))
    return v_->get<long long>() == 1;
  // Said with the number itself: "2" is refused where "1" is taken.
  Fail(std::string("expected true or false (or 1 or 0), found ") + (v_->is_number() ? v_->dump() : TypeName(*v_)));
}

std::string JsonAt::String() const {
  if (!v_->is_string()) Fail(std::string("expected a string, found ") + TypeName(*v_));
  std::string s = v_->get<std::string>();
  // Host texts end at the first NUL: what follows would silently go.
  if (s.find('\0') != std::string::npos) Fail("a text cannot hold \\u0000");
  return s;
}

// The size is checked first, so Item cannot go past the end; a bad component fails at its own
// path, such as ".../position/1".
Point3 JsonAt::Vector() const {
  if (!v_->is_array() || v_->size() != 3) Fail("expected [x, y, z]");
  return Point3(Item(0).Float(), Item(1).Float(), Item(2).Float());
}

// Components are checked only as numbers by Float; Colour below adds the 0 to 1 range.
Color JsonAt::Rgb() const {
  if (!v_->is_array() || v_->size() != 3) Fail("expected a colour [r, g, b]");
  return Color(Item(0).Float(), Item(1).Float(), Item(2).Float());
}

// Both bounds are included, and Float has already refused NaN. For example, 1.5 against 0 to 1
// gives "1.5 is outside the range 0 to 1". snprintf cuts the message at 160 bytes.
float JsonAt::FloatIn(float lo, float hi) const {
  const float f = Float();
  if (f >= lo && f <= hi) return f;
  char text[160];
  std::snprintf(text, sizeof text, "%s is outside the range %g to %g", v_->dump().c_str(), lo, hi);
  Fail(text);
}

int JsonAt::IntIn(int lo, int hi) const {
  const int i = Int();
  if (i >= lo && i <= hi) return i;
  char text[160];
  std::snprintf(text, sizeof text, "%s is outside the range %d to %d", v_->dump().c_str(), lo, hi);
  Fail(text);
}

Color JsonAt::Colour() const {
  if (!v_->is_array() || v_->size() != 3) Fail("expected a colour [r, g, b]");
  const float r = Item(0).FloatIn(0, 1), g = Item(1).FloatIn(0, 1), b = Item(2).FloatIn(0, 1);
  return Color(r, g, b);
}

// Alpha is 1 when only three components are given.
AColor JsonAt::Rgba() const {
  if (!v_->is_array() || (v_->size() != 3 && v_->size() != 4))
    Fail("expected a colour [r, g, b] or [r, g, b, a]");
  return AColor(Item(0).Float(), Item(1).Float(), Item(2).Float(),
                v_->size() == 4 ? Item(3).Float() : 1.0f);
}

// The parse callback keeps a stack of open containers, so a fault found mid-parse can be given a
// path. The callback always returns true, so no parsed value is dropped.
nlohmann::json ParseSceneJson(const std::string& text) {
  // The containers open at the current point of the parse, each with its members' keys so
  // far and the token (key or index) of the member being read.
  struct Level {
    bool object;
    // The number of items of an array seen so far; the next item's index.
    long long items = 0;
    std::string token;
    std::unordered_set<std::string> keys;
  };
  std::vector<Level> open;
  // Only arrays take a token here; inside an object the key event has already set it.
  auto nextItem = [&open] {
    if (!open.empty() && !open.back().object) open.back().token = std::to_string(open.back().items++);
  };
  using Event = nlohmann::json::parse_event_t;
  try {
    return nlohmann::json::parse(text, [&](int, Event event, nlohmann::json& parsed) {
      switch (event) {
        case Event::object_start:
        case Event::array_start:
          nextItem();
          // nextItem runs before the push, so the new container's own index is recorded in its
          // parent and not in itself.
          open.push_back(Level{event == Event::object_start, 0, {}, {}});
          break;
        case Event::object_end:
        case Event::array_end:
          open.pop_back();
          break;
        case Event::key: {
          Level& at = open.back();
          const std::string key = parsed.get<std::string>();
          at.token = PointerToken(key);
          // For {"a":{"b":1,"b":2}} the levels hold tokens "a" and "b", so the error is at "/a/b".
          if (!at.keys.insert(key).second) {
            std::string path;
            for (const Level& l : open) path += "/" + l.token;
            throw SceneError(path, "a second " + Quoted(key) + " in one object");
          }
          break;
        }
        case Event::value:
          nextItem();
          break;
      }
      return true;
    });
  } catch (const nlohmann::json::out_of_range& e) {
    // A number past what a double holds: the library names neither its place nor its line.
    if (e.id != 406) throw;
    const std::string what = e.what();
    // The number is taken from between the first and last single quotes of the library's message;
    // with fewer than two quotes it stays empty.
    const size_t q0 = what.find('\''), q1 = what.rfind('\'');
    const std::string number = q0 < q1 ? what.substr(q0 + 1, q1 - q0 - 1) : std::string();
    std::string path;
    for (size_t i = 0; i < open.size(); ++i)
      path += "/" + (open[i].object || i + 1 < open.size() ? open[i].token : std::to_string(open[i].items));
    std::string line;
    if (!number.empty()) {
      auto part = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '+' || c == '-' || c == '"';
      };
      // Only a standalone occurrence is taken: one next to a character that could belong to a
      // number or a quote (as in "21e400" or "\"1e400\"") is skipped. If every occurrence is
      // skipped, no line is given.
      for (size_t at = text.find(number); at != std::string::npos; at = text.find(number, at + 1)) {
        const size_t after = at + number.size();
        if ((at > 0 && part(text[at - 1])) || (after < text.size() && part(text[after]))) continue;
        line = " (line " + std::to_string(1 + std::count(text.begin(), text.begin() + at, '\n')) + ")";
        break;
      }
    }
    throw SceneError(path, (number.empty() ? std::string("a number") : number) + line +
                               " is too large for a number (a scene's numbers lie within ±3e38)");
  }
}
