#pragma once
// A stage for blocks that take a tile out of a layer: the outdoor layers with stone tiles in a row of four
// (columns 5 to 8), alone (10), stacked (13, rows 4 and 5) and mirrored in x (16), all in row 5 unless said;
// column 19 is empty. Nodes name the ground layer. Heroes can be added.
#include <cmath>
#include <vector>

#include "objects/HeroStageFixture.h"

class TileBlockFixture : public HeroStageFixture {
protected:
    static constexpr uint32_t kRow = 5;
    static constexpr int32_t kStone = fixture::kOutdoor_Stone;

    static float TileX(uint32_t column) { return 0.8f + 1.6f * float(column); }
    static float TileY(uint32_t row) { return -0.8f - 1.6f * float(row); }
    // A block's node in pixels, y down: the tile's bottom edge, as blocks stand 0.8 above their spawn position.
    static float NodeY(uint32_t row) { return (0.8f - TileY(row)) * 10.0f; }
    static fixture::LevelNodeDesc TileNode(uint16_t type, uint32_t column, uint32_t row,
                                           std::vector<fixture::LevelPropertyDesc> keys = {}) {
        keys.push_back({"LAYER", "ground"});
        return Node(type, TileX(column) * 10.0f, NodeY(row), std::move(keys));
    }
    // more: collision layers and paths of the stage, if any.
    void BuildWithTiles(const std::vector<fixture::LevelNodeDesc>& nodes, fixture::LevelDesc level = {}) {
        level.spawnNodes = nodes;
        fixture::LayerFileDesc file = fixture::OutdoorLayers(1, [](uint32_t x, uint32_t y) {
            if (y == kRow && ((x >= 5 && x <= 8) || x == 10 || x == 13 || x == 16)) return kStone;
            return y == kRow - 1 && x == 13 ? kStone : -1;
        });
        // The ground is the third layer's one room.
        file.tiles[file.rooms[2] + kRow * file.roomWidth + 16] = fixture::TileCode(kStone, 0, true);
        BuildStage(level, qzVec3(20.0f, -8.0f, 0.0f), &file);
        m_env->m_culling = 0;
        Step();
    }
    uint16_t TileCode(uint32_t column, uint32_t row = kRow) const {
        uint16_t code = 0;
        m_layers->GetTile(m_layers->FindLayer("ground"), TileX(column), TileY(row), &code, nullptr);
        return code;
    }
    // The live object of a type whose start stands on the tile.
    template <typename T>
    T* OnTile(uint32_t type, uint32_t column, uint32_t row, const qzVec3& (*start)(const T*)) const {
        for (T* object : Objects<T>(type)) {
            const qzVec3& at = start(object);
            if (std::fabs(at.x - TileX(column)) < 0.01f && std::fabs(at.y - TileY(row)) < 0.01f) return object;
        }
        return nullptr;
    }
};
