// The plain records the line engine reads instead of the brush, detail and line-set blocks
// while it links and draws the strokes of one drawing unit at one time.
#pragma once

#include "htime.h"

class NoiseLattice;
class SCLine3D;
class BrushTextureCache;
class Zvr3BrushDetail;
class Texmap;
class ICurve;
class ICurveCtl;
class IParamBlock2;
struct LineDrawOptions;

// Stroke-linking settings of a brush detail.
struct StrokeLinkParams {
  float cosLimit;
  float strokeCombineLength;
  int combineBetweenObjects;  // set by the linking from the line set, never by the fill
  float dirCos, dirSin;
  float dirNormalX, dirNormalY;  // the direction turned by -90 degrees
  int strokeLoopDirection;       // 0 clockwise, 1 counter-clockwise
};

// One brush at one time, as the stroke drawing and the canvas need it. The drawing
// zero-fills it before the fills; pointers are borrowed.
struct BrushParams {
  NoiseLattice* lattice;
  SCLine3D* lineShadeContext;
  BrushTextureCache* textureCache;
  Zvr3BrushDetail* detail;
  float zStart, zEnd;
  float strokeSize;
  float size;
  float strokeSizeRnd;
  Texmap* sizeMap;
  float sizeMapAmount;
  float color[3];
  float alpha;
  int blend;
  Texmap* colorMap;
  float colorMapOpacity;
  float colorModR, colorModG, colorModB;
  float colorVariation[3];
  int colorModType;
  int colorOverride;
  float colorOverrideAmount;
  float colorOverrideColor[3];
  float strokeMinimumLength;
  float stretch;  // percent, -100..100
  float stretchRnd;
  float angle;     // radians
  float angleRnd;  // half the range, radians
  float strokeOvershoot;
  float strokeOvershootRnd;
  float strokeOffsetX;
  float strokeOffsetY;
  float strokeOffsetXRnd;
  float strokeOffsetYRnd;
  float offsetX, offsetY;
  float strokeNormalOffset;
  float strokeNormalOffsetRnd;
  float normalOffset;
  int strokeMultiple;
  int strokeMultipleRnd;
  float noiseAmp;
  float noiseAmpRandom;
  float noisePeriod;
  float noisePeriodRandom;  // an angle range, radians
  float noisePhaseStart;
  float noisePhase;
  float noisePhaseRandom;
  float noiseMapOpacity;  // percent
  Texmap* noiseMap;
  ICurve* sizeReductionCurve;
  float zScaleMin, zScaleMax;
  float zScaleInvRange;
  ICurve* alphaReductionCurve;
  float zAlphaMin, zAlphaMax;
  float zAlphaInvRange;
  int zScaleObjectEnable;
  float zScaleObjectPos[3];
  int zAlphaObjectEnable;
  float zAlphaObjectPos[3];
  ICurve* sizeDampCurve;
  ICurve* alphaDampCurve;
  float tipStretch;
  float tipCos, tipSin;
  int strokeStyle;  // 0 solid, 1 dashed
  float dashLength;
  float strokeLength;
  float strokeLengthRnd;
  float dashPeriod;
  float strokeSpacing;
  float strokeSpaceingRnd;
  float dashAccumulator;
  int dashState;
  int type;  // tip type: 0 normal, 1 multiple, 2 simple
  int strokeType;
  int outlineStroke;
  TimeValue time;
  LineDrawOptions* options;
};

// Parameter ids of a line set's reduction block ("dampVisible", "dampInvisible"); the k-th
// id of the size group matches the k-th of the alpha group.
enum LinesetReductionParam {
  kZScaleEnable = 0,
  kZScaleMin,
  kZScaleMax,
  kZScaleObjectEnable,
  kZScaleObjectNode,
  kZAlphaEnable,
  kZAlphaMin,
  kZAlphaMax,
  kZAlphaObjectEnable,
  kZAlphaObjectNode,
};

// The line set's depth-reduction fields from one visibility's reduction block and its size
// and alpha curve controls; nothing is written when any of the three is missing.
// Zvr3Lineset::FillReduction hands over the block and controls of the visibility asked for.
void FillReductionParams(TimeValue t, IParamBlock2* block, ICurveCtl* sizeControl,
                         ICurveCtl* alphaControl, BrushParams& params);
