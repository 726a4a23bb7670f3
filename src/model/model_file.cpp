#include "model/model.h"
#include "model/model_services.h"

// Filled in with the .dat reader and writer.
bool CKestruneModel::File_Save(const std::string&, ModelServices&) const { return false; }
bool CKestruneModel::File_Load(const std::string&, ModelServices&) { return false; }
