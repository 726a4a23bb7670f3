#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/model.h"

// Mesh operations of a modeller: plain functions on one model, without editor state. Element
// lists name indices of the model; entries outside it, and repeats, are ignored. A corner's uv
// goes wherever its corner goes.

// What an operation did to the element order, so a caller can carry per-element data along.
// pointFrom[i] is the input point that result point i is or was made from (-1: made from none);
// likewise triangleFrom. Elements the operation made start at firstNewPoint / firstNewTriangle
// (the old counts when it only adds; the new counts when it only removes).
struct MeshChange {
    std::vector<int32_t> pointFrom;
    std::vector<int32_t> triangleFrom;
    size_t firstNewPoint = 0;
    size_t firstNewTriangle = 0;
    int count = 0;  // what the operation counts; 0 when it changed nothing
};

// Moves the listed points to their centre and merges them into the lowest-numbered one;
// triangles left with a repeated corner go. count: points merged away.
MeshChange Mesh_Weld_Points(CKestruneModel& model, const std::vector<int>& points);

// Merges each listed point into the first earlier listed point (in index order) that stays and
// lies within `distance` of it; that point keeps its place. Triangles left with a repeated
// corner go. count: points merged away.
MeshChange Mesh_Weld_By_Distance(CKestruneModel& model, const std::vector<int>& points,
                                 float distance);

// Reflects the listed points across the plane `axis` (0 x, 1 y, 2 z) = `centre`; a triangle
// whose three corners all moved is wound the other way, so it still faces out. count: points.
MeshChange Mesh_Mirror(CKestruneModel& model, const std::vector<int>& points, int axis,
                       float centre);

// Copies the listed triangles (with their corners) and the listed points; the copies come
// after everything else, in index order. count: points copied.
MeshChange Mesh_Duplicate(CKestruneModel& model, const std::vector<int>& points,
                          const std::vector<int>& triangles);

// Moves the listed triangles out along their average normal by `distance` and closes the gap
// with two wall triangles on each edge the listed triangles do not share; a wall takes the
// texture, group and edge uvs of the triangle it rises from, its other edge a uv strip beside
// that triangle's uvs. count: triangles moved (0: no common normal, nothing changed).
MeshChange Mesh_Extrude_Faces(CKestruneModel& model, const std::vector<int>& triangles,
                              float distance);

// Splits each listed triangle into four at its edges' midpoints, each edge once. A triangle
// beside them whose edge was split is cut at that midpoint too, so the surface stays whole.
// count: points made.
MeshChange Mesh_Subdivide(CKestruneModel& model, const std::vector<int>& triangles);

enum class MakeTriangle { Made, NotThreePoints, OnOneLine, Exists };
// Adds a triangle on three different points, wound against a triangle it shares an edge with
// (so both face the same side), otherwise in ascending index order.
MakeTriangle Mesh_Make_Triangle(CKestruneModel& model, int a, int b, int c);

// Winds the listed triangles the other way (corners 1 and 2 swap). Returns how many.
int Mesh_Flip_Normals(CKestruneModel& model, const std::vector<int>& triangles);

// Winds each connected part of the listed triangles one way (neighbours run their shared edge in
// opposite directions), and a closed part outward, by its signed volume. Returns how many
// triangles were turned.
int Mesh_Make_Normals_Consistent(CKestruneModel& model, const std::vector<int>& triangles);

// Removes the listed points that no triangle uses. count: points removed.
MeshChange Mesh_Delete_Loose_Points(CKestruneModel& model, const std::vector<int>& points);

// Volume enclosed by the triangles, positive when a closed mesh faces outward.
double Mesh_Signed_Volume(const CKestruneModel& model);
// Every edge is run by exactly two triangles, in opposite directions.
bool Mesh_Is_Closed(const CKestruneModel& model);
