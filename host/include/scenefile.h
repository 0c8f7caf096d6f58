// The host's binary scene file: the whole reference graph under the scene's root node
// (and any further roots), each object by class with its own chunks and references.
#pragma once

#include <string>
#include <vector>

#include "ref.h"

// Writes the graph reachable from roots into bytes. File names the objects hold are stored
// relative to sceneFolder, the folder of the file the bytes go to (see ISave::StoredFileName).
HOSTAPI bool SaveReferenceGraph(const std::vector<ReferenceTarget*>& roots, std::string& bytes,
                                std::wstring* error = nullptr, const std::wstring& sceneFolder = L"");
// Recreates a graph written by SaveReferenceGraph: creates every object through the class
// registry, calls its Load, restores the references, then runs the post-load callbacks by
// priority. The roots are handed back unreferenced: the caller references or deletes them.
// A damaged or truncated file fails with an error text and leaves nothing behind: every
// chunk's bytes must be taken whole by its reader and every value made of floats must be a
// number. Relative file
// names start in sceneFolder, the folder of the file the bytes came from, as it was named.
HOSTAPI bool LoadReferenceGraph(const std::string& bytes, std::vector<ReferenceTarget*>& roots,
                                std::wstring* error = nullptr, const std::wstring& sceneFolder = L"");

// The folder part of a file's path as it was given, with its slash ("" for a bare name).
HOSTAPI std::wstring FolderOfPath(const std::wstring& path);

// Deletes the roots LoadReferenceGraph handed back that nothing references, each once.
HOSTAPI void DropLoadedRoots(const std::vector<ReferenceTarget*>& roots);
// Replaces the scene's nodes by the children of a loaded root node, which is left empty.
// False, with the scene untouched, when a child slot of the loaded root is damaged.
HOSTAPI bool AdoptLoadedNodes(class INode* loadedRoot, std::wstring* error = nullptr);

// A whole file's bytes in and out; false when it cannot be read or written completely.
// Reading takes the size the file system reports, so a device reads as empty; writing
// replaces the file only once every byte is on the disk (see WriteWholeFile).
HOSTAPI bool ReadFileBytes(const wchar_t* path, std::string& bytes);
HOSTAPI bool WriteFileBytes(const wchar_t* path, const std::string& bytes);

// The current scene to and from a file. Loading replaces the scene's nodes.
HOSTAPI bool SaveSceneFile(const wchar_t* path, std::wstring* error = nullptr);
HOSTAPI bool LoadSceneFile(const wchar_t* path, std::wstring* error = nullptr);

// Merges a scene file into the current scene: the file's nodes join the scene's root, the
// rest of the file (its other top-level objects) goes unless something merged references
// it. NOTIFY_FILE_PRE_MERGE is sent before the file's objects are made and
// NOTIFY_FILE_POST_MERGE once its nodes are in the scene. A file that cannot be read sends
// nothing; a damaged one merges nothing, but both notifications are still sent.
HOSTAPI bool MergeSceneFile(const wchar_t* path, std::wstring* error = nullptr);
