// A JSON value together with its place in the scene file (a JSON pointer such as
// "/objects/2/mesh"), so that every fault the loader finds names where it is.
#pragma once

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host.h"

// A fault in a scene: where it is and what is wrong there.
class SceneError : public std::runtime_error {
 public:
  SceneError(std::string path, const std::string& message)
      : std::runtime_error(message), path_(std::move(path)) {}
  const std::string& Path() const { return path_; }
  // "PATH: MESSAGE", or only the message for a fault of the whole file.
  std::string Describe() const { return path_.empty() ? what() : path_ + ": " + what(); }

 private:
  std::string path_;
};

// Control characters as JSON writes them ("\u0000"): a message is printed as a C string
// and would end at a NUL, and a line feed would break it.
std::string EscapeControls(const std::string& s);

// Quotes a name for a message.
inline std::string Quoted(const std::string& s) {
  std::string q(1, '"');
  q += EscapeControls(s);
  q += '"';
  return q;
}

class JsonAt {
 public:
  JsonAt(const nlohmann::json& value, std::string path) : v_(&value), path_(std::move(path)) {}

  const nlohmann::json& Value() const { return *v_; }
  const std::string& Path() const { return path_; }
  // The member key of this object, holding value (as iterating the object gives them).
  JsonAt Member(const std::string& key, const nlohmann::json& value) const;
  // The root's own path is empty; messages show it as "/".
  std::string Where() const { return path_.empty() ? "/" : path_; }
  [[noreturn]] void Fail(const std::string& message) const { throw SceneError(Where(), message); }

  // members and items
  bool Has(const char* key) const { return v_->is_object() && v_->contains(key); }
  // A member that must be there.
  JsonAt operator[](const char* key) const;
  JsonAt Item(size_t i) const;
  size_t Size() const { return v_->size(); }
  // Refuses members other than these (a misspelt key would otherwise do nothing).
  void OnlyKeys(std::initializer_list<const char*> keys) const;
  void OnlyKeys(const std::vector<std::string>& keys) const;

  // Each checks the value's type and fails naming what was expected.
  const nlohmann::json& Object() const;
  const nlohmann::json& Array() const;
  float Float() const;
  int Int() const;
  bool Bool() const;
  std::string String() const;
  // [x, y, z]
  Point3 Vector() const;
  // [r, g, b], each 0..1
  Color Rgb() const;
  // [r, g, b] or [r, g, b, a]
  AColor Rgba() const;
  // A number within lo to hi, both included; fails with the value and the range, as a
  // parameter outside its range does.
  float FloatIn(float lo, float hi) const;
  int IntIn(int lo, int hi) const;
  // [r, g, b], each 0..1 (the colours the host's own keys take); fails at the component.
  Color Colour() const;
  bool IsNull() const { return v_->is_null(); }
  // "a string", "null", "an object", ... for messages
  std::string Kind() const;

  // optional members with defaults
  float Float(const char* key, float def) const { return Has(key) ? (*this)[key].Float() : def; }
  int Int(const char* key, int def) const { return Has(key) ? (*this)[key].Int() : def; }
  bool Bool(const char* key, bool def) const { return Has(key) ? (*this)[key].Bool() : def; }
  Point3 Vector(const char* key, Point3 def) const {
    return Has(key) ? (*this)[key].Vector() : def;
  }
  float FloatIn(const char* key, float def, float lo, float hi) const {
    return Has(key) ? (*this)[key].FloatIn(lo, hi) : def;
  }
  int IntIn(const char* key, int def, int lo, int hi) const {
    return Has(key) ? (*this)[key].IntIn(lo, hi) : def;
  }
  Color Colour(const char* key, Color def) const { return Has(key) ? (*this)[key].Colour() : def; }

 private:
  const nlohmann::json* v_;
  std::string path_;
};

// A key as a JSON pointer token ("~" and "/" escaped).
std::string PointerToken(const std::string& key);

// Parses a scene file's text. A key given twice in one object is a SceneError at the second
// (the library would keep the last without a word); the library's own faults are its
// exceptions.
nlohmann::json ParseSceneJson(const std::string& text);
