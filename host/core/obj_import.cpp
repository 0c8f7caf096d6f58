#define TINYOBJLOADER_IMPLEMENTATION
#include <tiny_obj_loader.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <unordered_set>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "mesh.h"

namespace {

// The directive put in front of the text so that the loader numbers "usemtl" names for us.
const char kNamesDirective[] = "mtllib zhost-usemtl-names\n";

// Hands the loader one material per "usemtl" name, in the order the names first appear,
// whatever library file the text names: the scene supplies the real materials.
class UsemtlNames : public tinyobj::MaterialReader {
 public:
  explicit UsemtlNames(const std::vector<std::string>& names) : names_(names) {}
  bool operator()(const std::string&, std::vector<tinyobj::material_t>* materials,
                  std::map<std::string, int>* matMap, std::string*, std::string*) override {
    if (!materials->empty()) return true;
    for (const std::string& name : names_) {
      tinyobj::material_t m;
      m.name = name;
      (*matMap)[name] = int(materials->size());
      materials->push_back(m);
    }
    return true;
  }

 private:
  const std::vector<std::string>& names_;
};

// First word of a line and the rest, the way the loader reads them.
bool LineIs(const std::string& line, const char* word, std::string* rest) {
  size_t p = line.find_first_not_of(" \t");
  size_t n = std::strlen(word);
  if (p == std::string::npos || line.compare(p, n, word) != 0) return false;
  if (p + n < line.size() && line[p + n] != ' ' && line[p + n] != '\t' && line[p + n] != '\r')
    return false;
  if (rest) {
    size_t b = line.find_first_not_of(" \t", p + n);
    size_t e = line.find_last_not_of(" \t\r");
    *rest = b == std::string::npos || e < b ? std::string() : line.substr(b, e - b + 1);
  }
  return true;
}

// Our directive shifts the loader's line numbers by one; its messages name lines as "line N".
std::string FixLineNumbers(const std::string& text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    size_t p = text.find("line ", i);
    if (p == std::string::npos) break;
    size_t d = p + 5, e = d;
    while (e < text.size() && text[e] >= '0' && text[e] <= '9') ++e;
    out.append(text, i, d - i);
    if (e > d) {
      long n = std::strtol(text.substr(d, e - d).c_str(), nullptr, 10);
      out += std::to_string(n > 1 ? n - 1 : n);
    }
    i = e;
  }
  out.append(text, i, std::string::npos);
  return out;
}

// OBJ smoothing groups are numbers; each becomes one of the 32 bits.
DWORD SmoothingBit(unsigned int group) { return group ? DWORD(1) << ((group - 1) % 32) : 0; }

// Whether a vertex line's fields are at least that many numbers, each finite as a float.
bool NumbersOk(const std::string& fields, int least, std::string* why) {
  std::istringstream in(fields);
  std::string field;
  int count = 0;
  while (in >> field) {
    if (field[0] == '#') break;
    // Only what the loader reads as a number: no hexadecimal, no nan or inf.
    const bool plain = field.find_first_not_of("+-.0123456789eE") == std::string::npos;
    char* end = nullptr;
    const double d = std::strtod(field.c_str(), &end);
    if (!plain || end != field.c_str() + field.size()) {
      *why = "\"" + field + "\" is not a number";
      return false;
    }
    if (!std::isfinite(d) || std::fabs(d) > FLT_MAX) {
      *why = "\"" + field + "\" is out of range: a mesh holds numbers up to about ±3.4e38";
      return false;
    }
    ++count;
  }
  if (count >= least) return true;
  *why = "expected " + std::to_string(least) + " numbers";
  return false;
}

// Calls found(corner, part, k) with each index of each face corner of a face line's fields,
// as written, k saying which of the corner's indices it is (0 vertex, 1 texture coordinate,
// 2 normal), until it answers true; true when it did.
template <class Found>
bool AnyCornerIndex(const std::string& fields, Found found) {
  std::istringstream in(fields);
  std::string corner;
  while (in >> corner) {
    if (corner[0] == '#') break;
    size_t at = 0;
    for (int k = 0; k < 3 && at <= corner.size(); ++k) {
      const size_t slash = std::min(corner.find('/', at), corner.size());
      if (found(corner, corner.substr(at, slash - at), k)) return true;
      at = slash + 1;
    }
  }
  return false;
}

// A face corner's index past what an int holds, as written ("4294967299" in "f 1 2
// 4294967299"), with which of the corner's indices it is; false when every index fits. The
// loader would wrap it into a small index.
bool HugeIndex(const std::string& fields, std::string* index, int* kind) {
  return AnyCornerIndex(fields, [&](const std::string&, const std::string& part, int k) {
    // The digits as the loader reads them, after a sign and leading zeros.
    size_t d = !part.empty() && (part[0] == '+' || part[0] == '-') ? 1 : 0;
    while (d < part.size() && part[d] == '0') ++d;
    size_t e = d;
    while (e < part.size() && part[e] >= '0' && part[e] <= '9') ++e;
    const std::string significant = part.substr(d, e - d);
    if (significant.size() > 10 || (significant.size() == 10 && significant > "2147483647")) {
      *index = part;
      *kind = k;
      return true;
    }
    return false;
  });
}

// A face corner with an index of 0 ("0" or "2/0"), and which of its indices that is: OBJ
// counts from 1 (and back from -1), so 0 refers to nothing.
bool ZeroIndex(const std::string& fields, std::string* corner, int* which) {
  return AnyCornerIndex(fields, [&](const std::string& c, const std::string& part, int k) {
    const size_t d = !part.empty() && (part[0] == '+' || part[0] == '-') ? 1 : 0;
    if (part.size() <= d || part.find_first_not_of('0', d) != std::string::npos) return false;
    *corner = c;
    *which = k;
    return true;
  });
}

// The first word of a line, or "" for a blank line or a comment.
std::string FirstWord(const std::string& line) {
  const size_t b = line.find_first_not_of(" \t\r");
  if (b == std::string::npos || line[b] == '#') return std::string();
  const size_t e = line.find_first_of(" \t\r", b);
  return line.substr(b, e == std::string::npos ? std::string::npos : e - b);
}

bool Fail(Mesh& mesh, std::string* error, const std::string& text) {
  mesh.Clear();
  if (error) *error = text;
  return false;
}

}  // namespace

const std::vector<std::string>& ObjStatements() {
  // Every statement of the format, those no mesh here uses (curves, surfaces, display and
  // render attributes) included: a file holding them is valid.
  static const std::vector<std::string> words = {
      "v", "vt", "vn", "vp", "f", "l", "p", "g", "o", "s", "mg", "usemtl", "mtllib",
      "cstype", "deg", "bmat", "step", "curv", "curv2", "surf", "parm", "trim", "hole", "scrv",
      "sp", "end", "con", "bevel", "c_interp", "d_interp", "lod", "usemap", "maplib",
      "shadow_obj", "trace_obj", "ctech", "stech", "call", "csh"};
  return words;
}

bool ImportObjText(const std::string& fileText, Mesh& mesh, std::string* error,
                   std::vector<std::string>* mtlNames, std::vector<ObjUnknownStatement>* unknown) {
  if (unknown) unknown->clear();
  const std::unordered_set<std::string> statements(ObjStatements().begin(), ObjStatements().end());
  // A byte-order mark is no part of the first line.
  const bool bom = fileText.compare(0, 3, "\xEF\xBB\xBF") == 0;
  const std::string& text = bom ? fileText.substr(3) : fileText;
  // What the loader does not tell: which names "usemtl" uses; and what it lets through:
  // fields that are not numbers read as 0.
  std::vector<std::string> names;
  std::unordered_set<std::string> known;
  {
    std::istringstream lines(text);
    std::string line, rest;
    // The first face index too large for the loader, refused once the counts are known.
    std::string huge;
    int hugeKind = 0, hugeFace = 0, triangles = 0;
    int counts[3] = {};  // vertices, texture coordinates, normals
    for (int number = 1; std::getline(lines, line); ++number) {
      if (unknown) {
        // The loader skips such a line without a word: a mistyped "f" loses its face.
        const std::string word = FirstWord(line);
        if (!word.empty() && !statements.count(word)) {
          auto seen = std::find_if(unknown->begin(), unknown->end(),
                                   [&](const ObjUnknownStatement& u) { return u.word == word; });
          if (seen == unknown->end()) unknown->push_back({word, number, 1});
          else ++seen->count;
        }
      }
      if (LineIs(line, "usemtl", &rest)) {
        if (known.insert(rest).second) names.push_back(rest);
      } else if (LineIs(line, "f", &rest)) {
        std::string index;
        int kind = 0;
        if (ZeroIndex(rest, &index, &kind)) {
          static const char* const kIndex[3] = {"vertex", "texture coordinate", "normal"};
          return Fail(mesh, error,
                      "line " + std::to_string(number) + ": the face corner \"" + index + "\" has " +
                          kIndex[kind] + " index 0, but OBJ indices start at 1 (or count back from -1)");
        }
        if (huge.empty() && HugeIndex(rest, &index, &kind)) {
          huge = index;
          hugeKind = kind;
          hugeFace = triangles + 1;
        }
        std::istringstream corners(rest);
        std::string corner;
        int n = 0;
        while (corners >> corner && corner[0] != '#') ++n;
        // (A face of fewer than three corners is skipped: no triangle.)
        triangles += std::max(n - 2, 0);
      } else {
        int kind = 0;
        for (const auto& [word, fields] : {std::pair<const char*, int>{"v", 3}, {"vt", 1}, {"vn", 3}}) {
          if (LineIs(line, word, &rest)) {
            std::string why;
            if (!NumbersOk(rest, fields, &why))
              return Fail(mesh, error, "line " + std::to_string(number) + ": " + why);
            ++counts[kind];
          }
          ++kind;
        }
      }
    }
    if (!huge.empty()) {
      static const char* const kWhat[3] = {"vertex ", "texture coordinate ", "normal "};
      static const char* const kCounted[3] = {" vertices", "", " normals"};
      return Fail(mesh, error,
                  "face " + std::to_string(hugeFace) + " refers to " + kWhat[hugeKind] + huge +
                      ", but the file has " + std::to_string(counts[hugeKind]) + kCounted[hugeKind]);
    }
  }

  tinyobj::attrib_t attrib;
  std::vector<tinyobj::shape_t> shapes;
  std::vector<tinyobj::material_t> materials;
  std::string warn, err;
  std::istringstream stream(names.empty() ? text : kNamesDirective + text);
  UsemtlNames reader(names);
  bool ok = tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, &stream, &reader, true);
  if (!names.empty()) err = FixLineNumbers(err);
  while (!err.empty() && (err.back() == '\n' || err.back() == '\r')) err.pop_back();
  if (!ok) return Fail(mesh, error, "the OBJ text could not be read: " + err);

  mesh.Clear();
  const int nv = int(attrib.vertices.size() / 3);
  const int nt = int(attrib.texcoords.size() / 2);
  mesh.setNumVerts(nv);
  for (int i = 0; i < nv; ++i)
    mesh.setVert(i, Point3(attrib.vertices[3 * i], attrib.vertices[3 * i + 1],
                           attrib.vertices[3 * i + 2]));

  std::vector<MapFace> uvFaces;
  bool cornerWithoutUV = false;
  for (const tinyobj::shape_t& shape : shapes) {
    const tinyobj::mesh_t& m = shape.mesh;
    size_t at = 0;
    for (size_t f = 0; f < m.num_face_vertices.size(); ++f) {
      const size_t corners = m.num_face_vertices[f];
      if (corners != 3 || at + 3 > m.indices.size())
        return Fail(mesh, error, "the OBJ text has a face that could not be made a triangle");
      DWORD v[3];
      MapFace uv;
      for (int k = 0; k < 3; ++k) {
        const tinyobj::index_t& idx = m.indices[at + k];
        // The loader only warns about indices past the vertices.
        if (idx.vertex_index < 0 || idx.vertex_index >= nv)
          return Fail(mesh, error,
                      "face " + std::to_string(mesh.numFaces() + 1) + " refers to vertex " +
                          std::to_string(idx.vertex_index + 1) + ", but the file has " +
                          std::to_string(nv) + " vertices");
        v[k] = DWORD(idx.vertex_index);
        if (idx.texcoord_index >= nt)
          return Fail(mesh, error,
                      "face " + std::to_string(mesh.numFaces() + 1) +
                          " refers to texture coordinate " +
                          std::to_string(idx.texcoord_index + 1) + ", but the file has " +
                          std::to_string(nt));
        if (idx.texcoord_index < 0) cornerWithoutUV = true;
        // Corners without coordinates use one extra map vertex after the file's.
        uv.v[k] = idx.texcoord_index < 0 ? DWORD(nt) : DWORD(idx.texcoord_index);
      }
      at += 3;
      // A face before any "s" line, or after "s off" or "s 0", smooths with no other.
      const DWORD sm =
          SmoothingBit(f < m.smoothing_group_ids.size() ? m.smoothing_group_ids[f] : 0);
      int mat = f < m.material_ids.size() ? m.material_ids[f] : -1;
      mesh.addFace(v[0], v[1], v[2], sm, MtlID(mat < 0 ? 0 : mat));
      uvFaces.push_back(uv);
    }
  }
  if (mesh.numFaces() == 0) return Fail(mesh, error, "the OBJ text has no faces");

  if (nt > 0) {
    mesh.setNumMapVerts(MAP_DEFAULT_UV, nt + (cornerWithoutUV ? 1 : 0));
    Point3* tv = mesh.mapVerts(MAP_DEFAULT_UV);
    for (int i = 0; i < nt; ++i)
      tv[i] = Point3(attrib.texcoords[2 * i], attrib.texcoords[2 * i + 1], 0);
    mesh.setNumMapFaces(MAP_DEFAULT_UV, int(uvFaces.size()));
    std::copy(uvFaces.begin(), uvFaces.end(), mesh.mapFaces(MAP_DEFAULT_UV));
  }

  std::string fault;
  if (!mesh.Validate(&fault)) return Fail(mesh, error, "the OBJ text makes a broken mesh: " + fault);
  mesh.buildNormals();
  if (mtlNames) *mtlNames = names;
  if (error) error->clear();
  return true;
}

std::vector<ObjDoubt> ObjTextDoubts(const std::string& fileText) {
  const bool bom = fileText.compare(0, 3, "\xEF\xBB\xBF") == 0;
  std::istringstream lines(bom ? fileText.substr(3) : fileText);
  enum Kind { kFewCorners, kSmoothing, kNamelessMaterial, kKinds };
  std::vector<ObjDoubt> found(kKinds);
  auto note = [&](Kind kind, int number, const std::string& text) {
    if (found[kind].count++ == 0) {
      found[kind].line = number;
      found[kind].text = text;
    }
  };
  // Material IDs follow the order in which the names first appear, the empty one too.
  std::vector<std::string> names;
  std::string line, rest;
  for (int number = 1; std::getline(lines, line); ++number) {
    if (LineIs(line, "f", &rest)) {
      std::istringstream corners(rest);
      std::string corner;
      int n = 0;
      while (corners >> corner && corner[0] != '#') ++n;
      if (n < 3)
        note(kFewCorners, number,
             "the face \"" + (rest.empty() ? std::string("f") : "f " + rest) + "\" has " + std::to_string(n) +
                 (n == 1 ? " corner" : " corners") +
                 ", and a face takes three or more: the line is skipped");
    } else if (LineIs(line, "s", &rest)) {
      // As the reader takes it: nothing keeps the group, "off..." is none, anything else the
      // number it starts with (none: 0), a negative number none.
      if (rest.empty()) {
        note(kSmoothing, number, "an \"s\" without a group changes nothing: the faces after it stay in the group "
                                 "before (a group is a number, or off)");
        continue;
      }
      const long group = rest.compare(0, 3, "off") == 0 ? 0 : std::max(0L, std::strtol(rest.c_str(), nullptr, 10));
      std::string written = rest.substr(0, rest.find('#'));
      written.erase(written.find_last_not_of(" \t") + 1);
      if (written == "off" || (!written.empty() && written.find_first_not_of("0123456789") == std::string::npos))
        continue;
      note(kSmoothing, number,
           "\"s " + rest + "\" names no smoothing group (a group is a number, or off), so the faces after it " +
               (group == 0 ? std::string("are in no group and shade flat")
                           : "take group " + std::to_string(group)));
    } else if (LineIs(line, "usemtl", &rest)) {
      const auto at = std::find(names.begin(), names.end(), rest);
      const size_t id = size_t(at - names.begin());
      if (at == names.end()) names.push_back(rest);
      if (rest.empty())
        note(kNamelessMaterial, number,
             "\"usemtl\" without a name: the faces after it take material ID " + std::to_string(id) +
                 " as a material of no name (IDs follow the order in which the names first appear)");
    }
  }
  std::vector<ObjDoubt> doubts;
  for (ObjDoubt& d : found) {
    if (d.count == 0) continue;
    if (d.count > 1)
      d.text += " (and " + std::to_string(d.count - 1) + " more line" + (d.count > 2 ? "s" : "") + " so)";
    doubts.push_back(d);
  }
  std::sort(doubts.begin(), doubts.end(), [](const ObjDoubt& a, const ObjDoubt& b) { return a.line < b.line; });
  return doubts;
}

bool ImportObj(const char* path, Mesh& mesh, std::string* error,
               std::vector<std::string>* mtlNames) {
  if (!path || !*path) return Fail(mesh, error, "no OBJ file was named");
  // Wide names reach files whose names the system code page cannot spell.
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
  if (n <= 0) return Fail(mesh, error, std::string("the OBJ file name is not UTF-8: ") + path);
  std::wstring wide(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, path, -1, wide.data(), n);
  FILE* file = _wfopen(wide.c_str(), L"rb");
  if (!file) return Fail(mesh, error, std::string("the OBJ file cannot be opened: ") + path);
  std::string text;
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  const bool readError = std::ferror(file) != 0;
  std::fclose(file);
  if (readError) return Fail(mesh, error, std::string("the OBJ file cannot be read: ") + path);
  std::string why;
  if (!ImportObjText(text, mesh, &why, mtlNames))
    return Fail(mesh, error, std::string(path) + ": " + why);
  if (error) error->clear();
  return true;
}
