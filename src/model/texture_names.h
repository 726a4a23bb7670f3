#pragma once

#include <cstdio>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/model_services.h"

// A texture table that keeps names only, for reading and writing model files without images:
// one slot per byte-identical name, in the order the names first came. A file may name very many
// textures, so a name is found by hash, not by walking the list.
class TextureNameTable : public ModelServices {
  public:
    explicit TextureNameTable(std::FILE* log = nullptr) : log(log) {}
    explicit TextureNameTable(const std::vector<std::string>& names,
                              const std::vector<EmbeddedImageRef>& images = {}) {
        for (size_t i = 0; i < names.size(); ++i) {
            const int slot = Texture_Load(names[i], -1);
            if (i < images.size() && images[i]) {
                embedded.resize(names.size());
                if (!embedded[static_cast<size_t>(slot)]) embedded[static_cast<size_t>(slot)] = images[i];
            }
        }
    }

    int Texture_Load(const std::string& path, int) override {
        auto [it, added] = slotByName.emplace(path, Texture_Count());
        if (added) names.push_back(path);
        return it->second;
    }
    std::string Texture_Get_Name(int index) override {
        return index >= 0 && index < Texture_Count() ? names[static_cast<size_t>(index)]
                                                     : std::string();
    }
    EmbeddedImageRef Texture_Get_Embedded(int index) const override {
        return index >= 0 && static_cast<size_t>(index) < embedded.size()
                   ? embedded[static_cast<size_t>(index)]
                   : nullptr;
    }
    int Texture_Count() const override { return static_cast<int>(names.size()); }
    std::FILE* Log_Stream() const override { return log; }

    const std::vector<std::string>& Names() const { return names; }
    std::vector<std::string> TakeNames() {
        slotByName.clear();
        return std::move(names);
    }

  private:
    std::FILE* log = nullptr;
    std::vector<std::string> names;
    std::vector<EmbeddedImageRef> embedded;  // by slot; empty while no slot holds one
    std::unordered_map<std::string, int> slotByName;
};
