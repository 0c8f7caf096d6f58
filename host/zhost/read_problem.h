// Why a file zhost was given to read cannot be read, said as the user can act on it.
#pragma once

#include <string>

// "no such file", "it is a folder, not a file", "the drive C: does not exist", "the folder
// \"x\" does not exist", or the system's reason; for a file that cannot be read.
std::string ReadProblem(const std::wstring& path);

// "the drive Q: does not exist" for a path on a drive letter that names no drive (in any of
// the path's forms: "Q:x", "Q:\\x", "\\\\?\\Q:\\x"); empty otherwise.
std::string MissingDrive(const std::wstring& path);

// Why the system refused something, in words: its own for the common refusals, else its
// message, else the number.
std::string SystemErrorWords(unsigned long error);

// Which of zhost's two scene files the bytes look like, so that a file given to the other
// command can be sent to the one that reads it.
enum class SceneFileKind { kJson, kBinary, kOther };
SceneFileKind SceneFileKindOf(const std::string& bytes);
