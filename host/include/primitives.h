// The host's built-in primitives. Object space, z up, faces counter-clockwise seen from
// outside, texture coordinates in map channel 1, smoothing groups that keep hard edges hard.
// Sizes are taken by magnitude and counts are clamped to a sensible range; a size that is
// not a finite number leaves the mesh empty and answers false.
#pragma once

#include "mesh.h"

// Centred on x and y, standing on z = 0. Six flat sides, one smoothing group and one
// material ID (0 bottom, 1 top, 2 front -y, 3 right +x, 4 back +y, 5 left -x) per side.
HOSTAPI bool BuildBoxMesh(Mesh& mesh, float width, float length, float height);
// Centred on the origin; segments around the equator (4..200), half as many from pole to
// pole. One smoothing group.
HOSTAPI bool BuildSphereMesh(Mesh& mesh, float radius, int segments = 24);
// Standing on z = 0 around the z axis; sides 3..200. Smoothing groups: 1 bottom, 2 side,
// 4 top; material IDs 1 bottom, 2 side, 0 top.
HOSTAPI bool BuildCylinderMesh(Mesh& mesh, float radius, float height, int sides = 24);
// Centred on the origin around the z axis: radius1 to the middle of the tube, radius2 of
// the tube; segments around the ring and sides around the tube, 3..200 each.
HOSTAPI bool BuildTorusMesh(Mesh& mesh, float radius1, float radius2, int segments = 24,
                            int sides = 12);
// A grid in the z = 0 plane facing +z, centred on the origin, divisions (1..500) per side.
HOSTAPI bool BuildPlaneMesh(Mesh& mesh, float width, float length, int divisions = 1);
// Standing on z = 0 with its body radius radius; the spout points along +x, the handle
// along -x. Body, lid, spout and handle are closed surfaces of their own (spout and handle
// reach into the body). Material IDs: 0 body, 1 lid, 2 spout, 3 handle.
HOSTAPI bool BuildTeapotMesh(Mesh& mesh, float radius, int segments = 24);
