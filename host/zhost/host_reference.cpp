/*
 * Keeps the host's own classes and the built-in primitives as fixed tables of keys and meanings,
 * and answers both the name lookups and the Markdown reference `zhost info` prints from those
 * tables. The lookups compare names to the tables' entries exactly, and the printers walk the same
 * tables in stored order, so an entry added to a table appears in the key lists and in the printed
 * reference alike. The switch lists are picked by SwitchKind and printed together as one table
 * ahead of the class and primitive sections.
 */
#include "host_reference.h"

#include <cstdio>

namespace {

// One table row: both members point to string literals, so the tables own no text.
struct Key {
  const char* name;
  const char* meaning;
};

// The keys common to every made object are not repeated in `keys`: HostClassKeys adds kMadeKeys
// itself, and PrintHostClass only names them in its heading.
struct Entry {
  const char* name;  // the class's internal name, or the primitive's
  const char* what;
  std::vector<Key> keys;
};

// Keys every object made by class takes.
const std::vector<Key> kMadeKeys = {
    {"class", "the class's internal name (exact, as `zhost info` lists it)"},
    {"name", "the name other entries refer to it by"},
    {"params", "parameters by internal name (plug-in classes; see their blocks)"},
    {"calls", "published functions to call, `[{\"interface\", \"function\", \"args\"}]`"},
};

// The order here is the order of the printed sections. Lookups match the first member exactly and
// case-sensitively; a name given twice would have its keys listed twice by HostClassKeys and its
// section printed twice.
const std::vector<Entry> kHostClasses = {
    {"Standardmaterial", "the host's standard material: Blinn shading of lights, ambient and self-illumination",
     {{"ambient", "colour `[r, g, b]` (each 0 to 1) times the scene's ambient light; without this key the ambient "
                  "colour is the diffuse colour and map, as the host's locks keep them (giving it opens both locks)"},
      {"lockAmbientDiffuse", "true (default unless `ambient` is given): the ambient colour is the diffuse colour. "
                             "What a toon material's zones blend over at shade 0, where its basic material sees only "
                             "a white ambient light"},
      {"lockAmbientDiffuseMap", "true (default unless `ambient` is given): the diffuse map lies over the ambient "
                                "colour as over the diffuse one"},
      {"diffuse", "colour `[r, g, b]` (each 0 to 1) lit by the lights (default [0.5, 0.5, 0.5])"},
      {"specular", "colour `[r, g, b]` (each 0 to 1) of the highlight (default [0.9, 0.9, 0.9])"},
      {"glossiness", "0 to 1: the highlight's tightness, 0 broad to 1 a pin point (default 0.25)"},
      {"specularLevel", "0 to 1: the highlight's strength; 0 (default) draws none"},
      {"selfIllumination", "0 to 1: the share of the lit colour replaced by the diffuse colour itself"},
      {"opacity", "0 to 1: 1 (default) is opaque"},
      {"twoSided", "true: faces are shaded from both sides. Also what hidden lines need: on a one-sided material "
                   "faces turned away from the camera are culled, so the line effect draws no hidden line between "
                   "two of them (a closed box shows none of its three hidden edges); with `twoSided` they are drawn "
                   "(dashed with a dashed hidden brush)"},
      {"diffuseMap", "a map (its name, or an object made in place) taking the diffuse colour's place"},
      {"diffuseMapOn", "false: the diffuse map is kept but not used"},
      {"reflectionMap", "a map added as reflection"},
      {"reflectionMapOn", "false: the reflection map is kept but not used"},
      {"reflectionAmount", "0 to 1: how much of the reflection map's colour is added (default 1)"},
      {"superSample", "0 to 8: sample points per side of a pixel for this material; 0 or 1: one"}}},
    {"Multimaterial", "the host's multi/sub-object material: each face takes the sub-material of its material ID",
     {{"materials", "the sub-materials by material ID from 1, each a name, an object or null"}}},
    {"Checker", "a map of two colours in a checker board over the object's UVW coordinates",
     {{"colors", "the two colours `[[r, g, b], [r, g, b]]`, each component 0 to 1"},
      {"tiling", "`[u, v]`: repeats of the board over the UV square (default [1, 1])"},
      {"offset", "`[u, v]`: shift of the board in UV"},
      {"angle", "degrees the board is turned about W"}}},
    {"ImageMap", "a map reading an image file (PNG, JPEG, BMP, TGA) over the object's UVW coordinates",
     {{"file", "the image's path, relative to the scene file"},
      {"tiling", "`[u, v]`: repeats of the image over the UV square (default [1, 1])"},
      {"offset", "`[u, v]`: shift of the image in UV"},
      {"angle", "degrees the image is turned about W"}}},
    {"ReflectRefract", "a map rendering the scene around the object into a cube for reflections",
     {{"size", "pixels per side of each cube face, 1 to 4096"}}},
};

// `what` is printed by PrintHostReference with a full stop appended, so it carries none. The
// ranges inside the meanings are only text: nothing in this file enforces them.
const std::vector<Entry> kPrimitives = {
    {"box", "a box standing on its base, centred on the node",
     {{"width", "size along x, 0 to 1e9"},
      {"length", "size along y, 0 to 1e9"},
      {"height", "size along z, upwards from the base, 0 to 1e9"}}},
    {"sphere", "a sphere centred on the node",
     {{"radius", "its radius, 0 to 1e9"}, {"segments", "divisions around, 4 to 200 (default 24)"}}},
    {"cylinder", "a cylinder standing on its base",
     {{"radius", "its radius, 0 to 1e9"}, {"height", "its height, 0 to 1e9"},
      {"sides", "divisions around, 3 to 200 (default 24)"}}},
    {"torus", "a ring lying in the xy plane",
     {{"radius1", "from the centre to the middle of the ring, 0 to 1e9"},
      {"radius2", "of the ring's cross-section, 0 to 1e9"},
      {"segments", "divisions around the ring, 3 to 200 (default 24)"},
      {"sides", "divisions around the cross-section, 3 to 200 (default 12)"}}},
    {"plane", "a flat grid in the xy plane, facing up",
     {{"width", "size along x, 0 to 1e9"}, {"length", "size along y, 0 to 1e9"},
      {"divisions", "cells per side, 1 to 500 (default 1)"}}},
    {"teapot", "the classic teapot standing on its base",
     {{"radius", "its size, 0 to 1e9"}, {"segments", "divisions of each patch, 6 to 200 (default 24)"}}},
};

// SwitchKeys maps each SwitchKind to one of these lists.
const std::vector<SwitchKey> kEffectSwitches = {
    {"active", "false: the effect stays in the list but is not applied (default true)"}};
const std::vector<SwitchKey> kElementSwitches = {
    {"enabled", "false: the element is not rendered and writes no PNG (default true)"},
    {"filter", "the element's filter switch, kept with it (default true)"}};
const std::vector<SwitchKey> kModifierSwitches = {
    {"enabled", "false: the modifier stays in the stack but does not change the object (default true)"}};
// Returned for kNone and any other kind, so a caller can loop over the result without first
// checking the kind.
const std::vector<SwitchKey> kNoSwitches;

// An empty list prints only the header rows. Names are put in backticks and meanings are printed
// as they stand.
void PrintKeys(const std::vector<Key>& keys) {
  std::printf("| key | meaning |\n|---|---|\n");
  for (const Key& k : keys) std::printf("| `%s` | %s |\n", k.name, k.meaning);
}

// A level-2 heading per class, then its own keys. The common keys are tabled only once, by
// PrintHostReference.
void PrintHostClass(const Entry& e) {
  std::printf("## %s\n\nHost class: %s. Its keys, beside `class`, `name`, `params` and `calls`:\n\n", e.name,
              e.what);
  PrintKeys(e.keys);
  std::printf("\n");
}

}  // namespace

// Only host classes count: "box" gives false here, although HostClassKeys("box") is not empty.
bool IsHostReferenceClass(const std::string& name) {
  for (const Entry& e : kHostClasses)
    if (name == e.name) return true;
  return false;
}

// Both tables are searched, so a name in both would get both sets. For example, "Checker" gives
// class, name, params, calls, colors, tiling, offset, angle; "sphere" gives primitive, radius,
// segments; an unknown name gives an empty list.
std::vector<std::string> HostClassKeys(const std::string& name) {
  std::vector<std::string> keys;
  for (const Entry& e : kHostClasses) {
    if (name != e.name) continue;
    for (const Key& k : kMadeKeys) keys.push_back(k.name);
    for (const Key& k : e.keys) keys.push_back(k.name);
  }
  for (const Entry& e : kPrimitives) {
    if (name != e.name) continue;
    keys.push_back("primitive");
    for (const Key& k : e.keys) keys.push_back(k.name);
  }
  return keys;
}

// In table order: box, sphere, cylinder, torus, plane, teapot.
std::vector<std::string> PrimitiveNames() {
  std::vector<std::string> names;
  for (const Entry& e : kPrimitives) names.push_back(e.name);
  return names;
}

// Prints nothing for an unknown name or for a primitive's name.
void PrintHostClassReference(const std::string& name) {
  for (const Entry& e : kHostClasses)
    if (name == e.name) PrintHostClass(e);
}

// The reference is to a static table, so it stays valid for the whole run.
const std::vector<SwitchKey>& SwitchKeys(SwitchKind kind) {
  switch (kind) {
    case SwitchKind::kEffect: return kEffectSwitches;
    case SwitchKind::kElement: return kElementSwitches;
    case SwitchKind::kModifier: return kModifierSwitches;
    default: return kNoSwitches;
  }
}

const char* SwitchKindName(SwitchKind kind) {
  switch (kind) {
    case SwitchKind::kEffect: return "a render effect";
    case SwitchKind::kElement: return "a render element";
    case SwitchKind::kModifier: return "a modifier";
    default: return "this object";
  }
}

// Prints the intro and the common-keys table, then a single switch table with one row per switch
// across the three kinds (four rows in all), then a section for each host class, then the
// primitives.
void PrintHostReference() {
  std::printf("# Host classes and primitives\n\n"
              "Classes of the host a scene makes by `class` like the module's, with keys of their own "
              "instead of parameter blocks. Every object made by class also takes:\n\n");
  PrintKeys(kMadeKeys);
  std::printf("\nPlug-in objects also take `lists` and `curves` (see the README). Render effects, render "
              "elements and modifiers take their switches; no other object has one, and a switch "
              "elsewhere is refused:\n\n| object | key | meaning |\n|---|---|---|\n");
  // kNone is left out because its list is empty and would add no rows.
  for (SwitchKind kind : {SwitchKind::kEffect, SwitchKind::kElement, SwitchKind::kModifier})
    for (const SwitchKey& k : SwitchKeys(kind))
      std::printf("| %s | `%s` | %s |\n", SwitchKindName(kind), k.name, k.meaning);
  std::printf("\n");
  for (const Entry& e : kHostClasses) PrintHostClass(e);
  // Primitives get level-3 headings under this section, while the classes above sit at level 2.
  std::printf("## Primitives\n\nAn object's `\"mesh\": {\"primitive\": KIND, ...}` builds one of these:\n\n");
  for (const Entry& e : kPrimitives) {
    std::printf("### %s\n\n%s.\n\n", e.name, e.what);
    PrintKeys(e.keys);
    std::printf("\n");
  }
}
