#include "model/pak_archive.h"

// Placeholder bodies; replaced by the real implementation.
bool PakArchive::Read(const std::string&) { return false; }
bool PakArchive::Extract(const std::string&, std::vector<char>&) const { return false; }
void PakArchive::Clear() {}
std::optional<std::vector<char>> Archive_Find(const std::string&, const std::string&) { return {}; }
