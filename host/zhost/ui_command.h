// zhost ui: the rollouts of one named thing of a scene in the host window that holds them.
#pragma once

#include <string>

// Opens the rollouts of the effect, render element, material, map or node object called name
// in the scene: in the render-effects dialog, the material editor or the command panel. With
// a screenshot path the window is drawn into that PNG and the command ends; otherwise it runs
// until the window is closed. A page title opens that rollout and scrolls it to the top. A
// control id (press) is then pressed as a click does; a window that the press opens is the
// one drawn or run. Answers the program's exit code.
int RunUiCommand(const std::wstring& scene, const std::wstring& name,
                 const std::wstring& screenshot, const std::wstring& page = std::wstring(),
                 int press = 0);
