#include "edit/edit_commands.h"

// Placeholder bodies; replaced by the real implementation.
void OnInfo(EditorContext&) {}
void OnCheckMeshes(EditorContext&) {}
void OnRemoveDuplicates(EditorContext&) {}
void OnReverseTriangles(EditorContext&) {}
void OnEditPoint(EditorContext&) {}
void OnExtrudePoints(EditorContext&) {}
void OnScalePoints(EditorContext&) {}
void OnAddPoints(EditorContext&) {}
void OnAddTriangles(EditorContext&) {}
void CEditor_EditPoint::OnInitDialog() {}
void CEditor_EditPoint::OnOK() {}
void CEditor_ScalePoints::OnInitDialog() {}
void CEditor_ScalePoints::OnOK() {}
