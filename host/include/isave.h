// Scene-file chunks. An object writes nested chunks, each an id and its bytes; reading
// walks the same nesting. The host writes every object's references and parameter blocks
// itself and hands each object its own chunk for Save and Load.
#pragma once

#include "ref.h"

#include <cmath>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

// Values made of floats only, which a file must hold as numbers a scene can take.
struct Point3;
struct Color;
struct AColor;
class Matrix3;
class Box3;
template <class T> struct StoredFloats : std::is_same<T, float> {};
template <> struct StoredFloats<Point3> : std::true_type {};
template <> struct StoredFloats<Color> : std::true_type {};
template <> struct StoredFloats<AColor> : std::true_type {};
template <> struct StoredFloats<Matrix3> : std::true_type {};
template <> struct StoredFloats<Box3> : std::true_type {};

// The largest magnitude a stored float may have: what a JSON scene takes. Past it, sums and
// products of a frame's transforms overflow.
constexpr float kLargestStoredFloat = 3.0e38f;
inline bool StoredFloatFits(float v) { return std::fabs(v) <= kLargestStoredFloat; }  // false for NaN

// Runs after the whole file is read and every reference is restored; lower priorities
// run first.
class PostLoadCallback {
 public:
  virtual ~PostLoadCallback() = default;
  virtual void proc(ILoad* iload) = 0;
  virtual int Priority() { return 5; }
};

class HOSTAPI ISave {
 public:
  virtual ~ISave();
  virtual void BeginChunk(unsigned short id) = 0;
  virtual void EndChunk() = 0;
  // Writes raw bytes into the open chunk; IO_ERROR outside a chunk.
  virtual IOResult Write(const void* data, unsigned long bytes, unsigned long* written) = 0;
  // A string as its length in characters and the characters, without terminator.
  IOResult WriteWString(const wchar_t* text);
  IOResult WriteCString(const char* text);

  template <class T>
  IOResult WriteValue(const T& v) {
    unsigned long n = 0;
    return Write(&v, sizeof(T), &n);
  }

  // The folder of the scene file being written (empty: none). File names the scene holds
  // are stored relative to it (see StoredFileName).
  void SetSceneFolder(const std::wstring& folder) { sceneFolder_ = folder; }
  // A file name as the file stores it: relative to the scene file's folder when the two share
  // a folder below the drive's root, else whole; as it is without a scene folder.
  std::wstring StoredFileName(const std::wstring& name) const;
  std::string StoredFileName(const std::string& name) const;  // in the system code page

 private:
  std::wstring sceneFolder_;
};

class HOSTAPI ILoad {
 public:
  virtual ~ILoad();
  // Enters the next chunk at the current level: IO_OK, or IO_END when the level has no
  // more chunks (or the file is damaged there: a MemLoad then says so by Damaged()).
  virtual IOResult OpenChunk() = 0;
  virtual unsigned short CurChunkID() = 0;
  // Bytes of the open chunk, children included.
  virtual unsigned long CurChunkLength() = 0;
  // Leaves the open chunk. Bytes its reader did not take (neither read nor in a child chunk
  // it opened) are passed over and noted as damage: they held something the file meant.
  virtual IOResult CloseChunk() = 0;
  // Reads raw bytes of the open chunk; IO_ERROR when the chunk holds fewer.
  virtual IOResult Read(void* data, unsigned long bytes, unsigned long* read) = 0;
  IOResult ReadWString(std::wstring& text);
  IOResult ReadCString(std::string& text);

  // A value made of floats is taken only when each is a number a scene can hold (see
  // StoredFloatFits); otherwise v is left as it was and the read fails, noted as damage.
  template <class T>
  IOResult ReadValue(T& v) {
    unsigned long n = 0;
    if constexpr (StoredFloats<T>::value) {
      static_assert(sizeof(T) % sizeof(float) == 0);
      const size_t at = Offset();
      T read;
      if (Read(&read, sizeof(T), &n) != IO_OK) return IO_ERROR;
      if (!FloatsFit(&read, sizeof(T) / sizeof(float), at)) return IO_ERROR;
      v = read;
      return IO_OK;
    } else {
      return Read(&v, sizeof(T), &n);
    }
  }
  // Whether each of count floats at data (read from byte at) fits, as ReadValue asks; notes
  // the first that does not as damage. For arrays read whole.
  bool FloatsFit(const void* data, size_t count, size_t at);

  virtual void RegisterPostLoadCallback(PostLoadCallback* callback) = 0;

  // Opens each chunk of the current level in turn, hands its id to read and closes it;
  // IO_ERROR as soon as read answers anything but IO_OK.
  IOResult ReadChunks(const std::function<IOResult(unsigned short id)>& read);
  // Whether n items of bytesEach can be in the open chunk: a count read from a damaged
  // file must not size anything.
  bool CountFits(long long n, unsigned long bytesEach = 1);
  // Whether every byte of the open chunk has been read: a count that says fewer items than
  // the chunk holds is as damaged as one that says more. (Reads a byte when one is left.)
  bool AllRead();

  // An object that refuses its bytes may say why here, for the message that names the
  // object and where it lies; the first reason given (the innermost) stands until taken.
  void SetLoadProblem(const std::wstring& why) {
    if (problem_.empty()) problem_ = why;
  }
  std::wstring TakeLoadProblem() {
    std::wstring why;
    why.swap(problem_);
    return why;
  }

  // Damage found by the chunk layer itself, whatever the reader made of it: a chunk closed
  // with bytes its reader did not take, a value that is not a number. The first stands,
  // with the byte it lies at; the one reading the file asks here.
  void NoteDamage(const std::wstring& what) {
    if (damage_.empty()) damage_ = what;
  }
  const std::wstring& Damage() const { return damage_; }
  // Where the next read starts, as an offset into the file (0 when unknown).
  virtual size_t Offset() const { return 0; }

  // Where relative file names of the scene start: the scene file's folder as the run named
  // it (empty: the current folder). Files of version 1 stored names as the run that saved
  // them named them: namesRelative false reads them as they stand.
  void SetSceneFolder(const std::wstring& folder, bool namesRelative = true) {
    sceneFolder_ = folder;
    namesRelative_ = namesRelative;
  }
  // A stored file name as the scene uses it: a relative one joined to the scene file's folder.
  std::wstring LoadedFileName(const std::wstring& stored) const;
  std::string LoadedFileName(const std::string& stored) const;  // in the system code page

 private:
  std::wstring problem_;
  std::wstring damage_;
  std::wstring sceneFolder_;
  bool namesRelative_ = true;
};

// Chunks written into memory: the host's scene files and tests use it.
// Layout of a chunk: id (2 bytes), length of the whole chunk with this header (4 bytes),
// then its bytes: data and child chunks in the order written.
class HOSTAPI MemSave : public ISave {
 public:
  void BeginChunk(unsigned short id) override;
  void EndChunk() override;
  IOResult Write(const void* data, unsigned long bytes, unsigned long* written) override;
  // The bytes so far; complete once every chunk is ended.
  const std::string& Bytes() const { return bytes_; }
  bool Balanced() const { return open_.empty(); }

 private:
  std::string bytes_;
  std::vector<size_t> open_;  // start offsets of the open chunks
};

class HOSTAPI MemLoad : public ILoad {
 public:
  explicit MemLoad(std::string bytes);
  ~MemLoad() override;
  IOResult OpenChunk() override;
  unsigned short CurChunkID() override;
  unsigned long CurChunkLength() override;
  IOResult CloseChunk() override;
  IOResult Read(void* data, unsigned long bytes, unsigned long* read) override;
  void RegisterPostLoadCallback(PostLoadCallback* callback) override;
  // Runs the registered callbacks by priority, lower first, then forgets them.
  void RunPostLoadCallbacks();
  // Whether a level has ended in bytes that are no whole chunk (a length that does not fit
  // the chunk around it, a header cut short). The level's loader saw only its end, so the
  // one reading the file asks here.
  bool Damaged() const { return damaged_; }
  // Where the next read starts, and where the open chunk starts, as offsets into the bytes:
  // messages about damage say where it is.
  size_t Offset() const override { return pos_; }
  size_t ChunkStart() const { return open_.empty() ? pos_ : open_.back().start; }

 private:
  struct Open {
    unsigned short id;
    size_t start, end;  // [start, end) of the whole chunk
  };
  size_t LevelEnd() const { return open_.empty() ? bytes_.size() : open_.back().end; }
  std::string bytes_;
  size_t pos_ = 0;
  std::vector<Open> open_;
  std::vector<PostLoadCallback*> callbacks_;
  bool damaged_ = false;
};
