#include "model/model.h"

// Placeholder bodies; replaced by the real implementation.
bool MeshTriangle::Equals(const MeshTriangle&) const { return false; }
Vec3 CKestruneModel::Triangle_Get_Corner(int, int) const { return {}; }
void CKestruneModel::Point_Set_Count(int) {}
void CKestruneModel::Triangle_Set_Count(int) {}
int CKestruneModel::Point_Add(const Vec3&, bool) { return -1; }
int CKestruneModel::Triangle_Add(int, int, int) { return -1; }
int CKestruneModel::Triangle_Remove(int) { return -1; }
int CKestruneModel::Point_Remove(int) { return -1; }
void CKestruneModel::Copy_From(const CKestruneModel&) {}
void CKestruneModel::Update_Centers() {}
void CKestruneModel::Update_Normals() {}
void CKestruneModel::Rotate_Z(float) {}
void CKestruneModel::Rotate_X(float) {}
bool CKestruneModel::File_Save(const std::string&, ModelServices&) const { return false; }
bool CKestruneModel::File_Load(const std::string&, ModelServices&) { return false; }
