// The options of one call of the line engine's stages, filled by the line render element
// pass, the file output and the reflection map. Plain data, copied whole; it owns nothing.
#pragma once

class VectorReceiver;

struct LineDrawOptions {
  int subRender;         // 1 for a reflection view; no stage reads it
  int excludeInstance;   // render-instance index whose edges are not built, -1 none
  int clipPlaneCount;
  const float (*clipPlanes)[4];  // camera-space planes a, b, c, d; owned by the caller
  int mirror;            // the drawing negates stroke angle and stroke X offset
  float sizeScale;       // multiplies every brush length
  int applyLineSizeType; // the draw stage applies the line-size factor itself
  int overrideAlphaBlend;
  float alpha;
  int blendMode;
  int overrideColor;
  float color[3];
  float colorAmount;
  int overrideColorRange;
  int colorRangeType;
  float colorRange[3];
  int noBuildKind[11];   // by EdgeKind: the edge stages build no edges of a set kind
  int skipVisible;
  int skipHidden;
  int skipExLines;       // written by the line render element, read by no stage
  int skipKind[11];      // entry 0 is the OR of 1 to 10 and gates the others
  int skipLinesetID[8];
  int reverseOrder;
  VectorReceiver* receiver; // strokes go to it instead of a bitmap

  void Init();
};

// A block at its defaults.
inline LineDrawOptions DefaultLineDrawOptions() {
  LineDrawOptions o;
  o.Init();
  return o;
}
