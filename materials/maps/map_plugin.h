// What the module's texture maps share as plug-in classes: the table of their blocks'
// rollouts, string lookups and the ways their rollouts reach the dialog procedures the host
// keeps for them.
#pragma once

#include "classdesc.h"
#include "coreinterface.h"
#include "frame/module.h"
#include "frame/strings.h"
#include "frame/utilities.h"
#include "iparamb2.h"
#include "iparamm2.h"
#include "hold.h"

// One block of a map with the rollout of its own dialog, titled by the block's title string.
struct MapBlockPage {
  ParamBlockDesc2* block;
  int dialog;
  int title;
};
inline ParamBlockDesc2* WithRollout(const MapBlockPage& page) {
  page.block->Rollout(page.dialog, page.title);
  return page.block;
}

// A string of the module, empty when missing.
inline MSTR ModuleText(int id) {
  const TCHAR* s = GetString(id);
  return s ? s : _T("");
}

inline TimeValue EditorTime() { return GetCOREInterface()->GetTime(); }

// The open rollout of a block (its first map) and the dialog procedure of kind Proc behind
// it; null while the rollout is closed.
inline IParamMap2* OpenRollout(IParamBlock2* block) { return block ? block->GetMap(0) : nullptr; }
template <class Proc>
Proc* OpenRolloutProc(IParamBlock2* block) {
  IParamMap2* map = OpenRollout(block);
  return map ? dynamic_cast<Proc*>(map->GetUserDlgProc()) : nullptr;
}

// Hands each of the set's rollouts the procedure made for its block id (null: none).
template <class MakeProc>
void InstallRolloutProcs(IAutoParamDlg* set, MakeProc make) {
  for (int i = 0; set && i < set->NumMaps(); ++i)
    if (IParamMap2* map = set->GetMap(i))
      if (IParamBlock2* block = map->GetParamBlock())
        if (ParamMap2UserDlgProc* proc = make(block->ID())) map->SetUserDlgProc(proc);
}

// A map's answer to its references: a change makes its cache stale and brings its open
// rollouts up to date (refresh); a change of structure below it is a change to those above.
template <class Refresh>
RefResult AnswerRefChange(ReferenceTarget* map, Interval& valid, RefMessage message,
                          Refresh&& refresh) {
  if (message == REFMSG_CHANGE) {
    valid.SetEmpty();
    refresh();
  } else if (message == REFMSG_SUBANIM_STRUCTURE_CHANGED) {
    map->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  }
  return REF_SUCCEED;
}

// A copy of the map: clones of its numRefs references, whatever keep(copy) copies besides,
// then the host's part of every clone and the name.
template <class Map, class Keep>
Map* CloneMap(Map* source, int numRefs, RemapDir& remap, Keep&& keep) {
  auto* copy = new Map();
  CloneReferencesInto(source, copy, numRefs, remap);
  keep(copy);
  source->BaseClone(source, copy, remap);
  copy->MtlBase::SetName(source->GetName());
  return copy;
}

// The sub-map slot's reference ref takes map; the open rollout of block redraws the slot's
// button (param) and the map's cache is stale.
inline void SetSubMapSlot(ReferenceMaker* owner, int ref, Texmap* map, IParamBlock2* block,
                          ParamID param, Interval& valid) {
  owner->ReplaceReference(ref, map);
  if (IParamMap2* rollout = OpenRollout(block)) rollout->Invalidate(param);
  valid.SetEmpty();
}
