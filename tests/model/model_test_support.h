#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model/model_services.h"
#include "support/temp_dir.h"

// Texture table stand-in: records every Texture_Load, finds byte-identical names again, refuses
// the names listed in `missing`.
class FakeServices : public ModelServices {
public:
    std::vector<std::string> names;    // the table, slot order
    std::vector<std::string> loads;    // every Texture_Load argument, in call order
    std::vector<std::string> missing;  // names that cannot be loaded
    std::FILE* log = nullptr;

    int Texture_Load(const std::string& path, int) override {
        loads.push_back(path);
        for (const std::string& m : missing)
            if (m == path) return -1;
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == path) return static_cast<int>(i);
        names.push_back(path);
        return static_cast<int>(names.size()) - 1;
    }
    std::string Texture_Get_Name(int index) override {
        return index >= 0 && index < static_cast<int>(names.size()) ? names[static_cast<size_t>(index)]
                                                                    : std::string();
    }
    int Texture_Count() const override { return static_cast<int>(names.size()); }
    std::FILE* Log_Stream() const override { return log; }
};

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}
