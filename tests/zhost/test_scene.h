// Helpers shared by the host program's tests: scenes from JSON text, files in a scratch
// folder, and a plug-in-like effect class with a parameter block and a published list.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host.h"
#include "iparamb2.h"
#include "render.h"
#include "scene_loader.h"

// A scratch folder of the test run (created on first use), with a trailing backslash.
std::wstring ScratchFolder();
// Writes text into a file of the scratch folder and answers its full path.
std::wstring WriteScratchFile(const std::wstring& name, const std::string& text);

// A 2 x 2 BMP image, red, green, blue and white from its top left: a map reading it shows
// whether it read it, and which way round.
std::string FourColourBmp();

// Empties the scene, the effect list and the element list.
void ResetHostScene();

// Loads JSON text as a scene whose relative files start in the scratch folder.
// Throws SceneError as the loader does.
std::unique_ptr<SceneLoader> LoadSceneText(const std::string& json);

// The fault of a load that must fail, as "PATH: MESSAGE", or "(loaded)" when nothing is
// thrown; the second form loads JSON text as LoadSceneText does.
std::string LoadFault(const std::function<void()>& load);
std::string LoadFault(const std::string& json);

// The test effect: class "TestWidget", one block "widget", a mixin "TestWidgetOps" and two
// named curves, "taper" over 0..1 in x and y and "fade" over 0..10 in x and -1..2 in y.
enum { kWidgetSize, kWidgetCount, kWidgetColor, kWidgetLabel, kWidgetFile, kWidgetTarget,
       kWidgetMtl, kWidgetMap, kWidgetNodes, kWidgetWeights, kWidgetOn, kWidgetBitmap,
       kWidgetOffset };
class TestWidget;
// Registers the class (once); its objects are made through the registry.
void RegisterTestWidget();
IParamBlock2* WidgetBlock(ReferenceTarget* widget);
// Curve 0 ("taper") or 1 ("fade") of the widget.
class ICurve;
ICurve* WidgetCurve(ReferenceTarget* widget, int i);
// The nodes last handed to TestWidgetOps.setItems, and the sum of addCount calls.
const std::vector<INode*>& WidgetItems(ReferenceTarget* widget);
int WidgetAdded(ReferenceTarget* widget);
