// The reference of what the host itself offers a scene: its classes made by `class` (each
// with the keys the loader takes for it) and the built-in primitives with theirs.
#pragma once

#include <string>
#include <vector>

// True for a host class the reference describes (by internal name).
bool IsHostReferenceClass(const std::string& name);
// The keys the reference gives a host class or a primitive ("box", ...), the common keys of
// made objects ("class", "name", ...) or "primitive" first; empty for an unknown name.
std::vector<std::string> HostClassKeys(const std::string& name);
std::vector<std::string> PrimitiveNames();

// The on/off switches of what an object made by class is in the render: a render effect,
// a render element, a modifier; anything else has none.
enum class SwitchKind { kEffect, kElement, kModifier, kNone };
struct SwitchKey {
  const char* name;
  const char* meaning;
};
const std::vector<SwitchKey>& SwitchKeys(SwitchKind kind);
// "a render effect", "a render element", ...
const char* SwitchKindName(SwitchKind kind);

// Markdown, as `zhost info` prints it: one host class, or the whole host part.
void PrintHostClassReference(const std::string& name);
void PrintHostReference();
