#include "engine/kestrune_window.h"

// Placeholder bodies; replaced by the real implementation.
CKestruneWindow::CKestruneWindow(const char*) {}
CKestruneWindow::~CKestruneWindow() {}
void CKestruneWindow::GL_Init() {}
void CKestruneWindow::GL_Cleanup() {}
int CKestruneWindow::Texture_Load(const std::string&, int) { return -1; }
void CKestruneWindow::Texture_Remove(int) {}
void CKestruneWindow::Texture_Remove_All() {}
unsigned CKestruneWindow::Texture_Get_Data(int) { return 0; }
std::string CKestruneWindow::Texture_Get_Name(int) { return {}; }
void CKestruneWindow::Texture_Set_Current(int) {}
void CKestruneWindow::Draw_Quad(int, float, float, float, float, float, float, float, float, float,
                                float, float, float, float, float, float, float, float, float,
                                float, float, float, float, float, float) {}
