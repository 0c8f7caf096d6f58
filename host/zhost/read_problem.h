// Why a file zhost was given to read cannot be read, said as the user can act on it.
#pragma once

#include <string>

// "no such file", "it is a folder, not a file", "the drive C: does not exist", "the folder
// \"x\" does not exist", or the system's reason; for a file that cannot be read.
std::string ReadProblem(const std::wstring& path);

// Which of zhost's two scene files the bytes look like, so that a file given to the other
// command can be sent to the one that reads it.
enum class SceneFileKind { kJson, kBinary, kOther };
SceneFileKind SceneFileKindOf(const std::string& bytes);
