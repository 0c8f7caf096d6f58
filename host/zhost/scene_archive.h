// The host program's binary scene files: the scene's node tree as the host saves it, followed
// by the render settings (with the chosen camera), the effect list and the element list.
// A file of the host's plain scene-file writer loads as well, with default settings.
#pragma once

#include <string>
#include <vector>

#include "output_check.h"
#include "scene_loader.h"

// Writes the current scene, the effect list, the element manager and these settings. The
// host's file notifications run around the write.
bool SaveSceneArchive(const std::wstring& path, const SceneRenderSettings& settings,
                      INode* camera, std::string& error);

// Replaces the current scene, the effect list and the element manager by the file's, and
// reads its settings and camera (null when the file names none). Relative file names in the
// file start in its folder; an image a map names that cannot be read fails the load.
bool LoadSceneArchive(const std::wstring& path, SceneRenderSettings& settings, INode*& camera,
                      std::string& error);

// The image files the maps of the current scene read (materials, effects and elements
// alike), each once: a run must not write over them.
std::vector<RunFile> SceneImageFiles();

// Reads the images the maps of the current scene name (those read already stay); answers
// why the first that cannot be read has none, empty when every one is there.
std::string ReadSceneImages();

// Makes the settings class known to the class registry, so that files can be read.
void RegisterArchiveClasses();
