// A scene node deleted while a file is merged no longer counts as the scene's own when the
// merged line sets are matched against the scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "hostui.h"
#include "host.h"
#include "lines/line_effect.h"
#include "lines/line_merge_helper.h"
#include "lines/lineset.h"
#include "renderelements.h"
#include "resource.h"
#include "scenefile.h"

namespace {

Zvr3Line* LineEffectWith(const TCHAR* setName, const std::vector<INode*>& nodes) {
  auto* fx = static_cast<Zvr3Line*>(GetClassRegistry().Create(RENDER_EFFECT_CLASS_ID, ZVR3_LINE_CLASS_ID));
  std::vector<ReferenceTarget*> sets{fx->createLineset()};
  fx->setLineset(sets);
  Zvr3Lineset* ls = fx->getLineset(0);
  ls->GetParamBlock(kLinesetBasic)->SetValue(kLsName, 0, setName);
  ls->AppendObjects(nodes);
  GetRenderEffectList()->Add(fx);
  return fx;
}

std::vector<INode*> SceneNodes() {
  INodeList all;
  CollectSubtree(GetCOREInterface()->GetRootNode(), all);
  return std::vector<INode*>(all.begin(), all.end());
}

int CountNamed(const TCHAR* name) {
  const std::vector<INode*> all = SceneNodes();
  return int(std::count_if(all.begin(), all.end(), [&](INode* n) { return _tcscmp(n->GetName(), name) == 0; }));
}

INode* sceneBox = nullptr;
void DeleteSceneBox(void*, NotifyInfo*) {
  if (sceneBox) GetCOREInterface7()->DeleteNode(sceneBox);
  sceneBox = nullptr;
}

TEST(LineMergeDeletion, NodesDeletedDuringTheMergeAreNotTheScenesCounterparts) {
  Interface* ip = GetCOREInterface();
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  const std::wstring path = std::wstring(dir) + L"line_merge_deletion.zsc";

  // The file: Box and Sphere in the line set "outline", and a merge helper.
  GetRenderEffectList()->Clear();
  ip->ResetScene();
  INode* box = ip->CreateObjectNode(nullptr, _T("Box"));
  INode* sphere = ip->CreateObjectNode(nullptr, _T("Sphere"));
  LineEffectWith(_T("outline"), {box, sphere});
  ip->CreateObjectNode(
      static_cast<Object*>(GetClassRegistry().Create(HELPER_CLASS_ID, ZVR3_HELPER_LINE_MERGE_CLASS_ID)),
      _T("helper"));
  BroadcastNotification(NOTIFY_FILE_PRE_SAVE);
  std::wstring error;
  ASSERT_TRUE(SaveSceneFile(path.c_str(), &error));
  BroadcastNotification(NOTIFY_FILE_POST_SAVE);

  // The open scene has a Box of its own, which goes while the file is being merged.
  GetRenderEffectList()->Clear();
  ip->ResetScene();
  sceneBox = ip->CreateObjectNode(nullptr, _T("Box"));
  RegisterNotification(DeleteSceneBox, nullptr, NOTIFY_FILE_PRE_MERGE);
  ModalAnswer answer;
  answer.checks = {{IDC_MERGE_SCENE_OBJECTS, true}};
  ASSERT_TRUE(AnswerNextModalDialog(answer));
  const bool merged = MergeSceneFile(path.c_str(), &error);
  UnRegisterNotification(DeleteSceneBox, nullptr, NOTIFY_FILE_PRE_MERGE);
  _wremove(path.c_str());
  ASSERT_TRUE(merged);

  // So the merged Box stays and is the one listed.
  EXPECT_EQ(CountNamed(_T("Box")), 1);
  ASSERT_EQ(GetRenderEffectList()->Count(), 1);
  auto* added = dynamic_cast<Zvr3Line*>(GetRenderEffectList()->Get(0));
  ASSERT_NE(added, nullptr);
  std::vector<INode*> listed;
  added->getLineset(0)->GetObjects(listed);
  ASSERT_EQ(listed.size(), 2u);
  const std::vector<INode*> scene = SceneNodes();
  for (INode* n : listed) {
    ASSERT_NE(n, nullptr);
    EXPECT_NE(std::find(scene.begin(), scene.end(), n), scene.end()) << "listed but not in the scene: " << n->GetName();
  }
  EXPECT_EQ(MSTR(listed[0]->GetName()), MSTR(_T("Box")));
  EXPECT_EQ(MSTR(listed[1]->GetName()), MSTR(_T("Sphere")));

  GetRenderEffectList()->Clear();
  theHold.ClearUndoStack();
  ip->ResetScene();
}

}  // namespace
