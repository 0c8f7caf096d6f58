// Scene-file chunks. An object writes nested chunks, each an id and its bytes; reading
// walks the same nesting. The host writes every object's references and parameter blocks
// itself and hands each object its own chunk for Save and Load.
#pragma once

#include "ref.h"

#include <functional>
#include <string>
#include <vector>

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
  // Leaves the open chunk, skipping whatever was not read.
  virtual IOResult CloseChunk() = 0;
  // Reads raw bytes of the open chunk; IO_ERROR when the chunk holds fewer.
  virtual IOResult Read(void* data, unsigned long bytes, unsigned long* read) = 0;
  IOResult ReadWString(std::wstring& text);
  IOResult ReadCString(std::string& text);

  template <class T>
  IOResult ReadValue(T& v) {
    unsigned long n = 0;
    return Read(&v, sizeof(T), &n);
  }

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

 private:
  std::wstring problem_;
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
  size_t Offset() const { return pos_; }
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
