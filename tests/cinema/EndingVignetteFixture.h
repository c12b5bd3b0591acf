#pragma once
// The scene fixture for the tower, camp-fire and reaper's vignettes: the controller's vignette reached by its
// class, and level characters with a look of their own found by their "npcName".
#include <string>
#include <vector>

#include "bosses/GigaEnchantressBoss.h"
#include "cinema/CameraController.h"
#include "cinema/SceneFixture.h"
#include "fixture/qzEndingBanks.h"
#include "fixture/qzHeroBankWriter.h"
#include "towns/NPC.h"
#include "qzObject.h"

template <typename T>
T* FindVignette(const CameraController* controller) {
    T* found = nullptr;
    controller->GetComponents().ForEach([&](qzComponent* component) {
        if (!found) found = dynamic_cast<T*>(component);
    });
    return found;
}

class EndingVignetteFixture : public SceneFixture {
protected:
    struct Character {
        std::string name;
        float x, y;  // world units
    };
    // The camp fires' actors and sign, and the hero of player 0 as the ending's.
    void WriteEndingBanks() {
        for (const auto& [path, recipe] : fixture::EndingBanks()) WriteBank(path.c_str(), recipe);
        WriteBank("player/TolvinOstrel.anb", fixture::HeroBankRecipe());
        GigaEnchantressBoss::s_endingPlayer = 0;
    }
    // Level nodes for the characters (never spawned by the spawn pass), to be built with this bank by Spawn.
    static std::vector<fixture::LevelNodeDesc> CharacterNodes(const std::vector<Character>& characters) {
        std::vector<fixture::LevelNodeDesc> nodes;
        for (const Character& c : characters) {
            nodes.push_back(Node(OBJECTTYPE_NPC, c.x * 10.0f, -c.y * 10.0f, {{NPC::kNameProperty, c.name}},
                                 tqEnv::kSpawnMode_Removed));
        }
        return nodes;
    }
    // An NPC with the bank's look for every NPC node of the stage, under the root.
    std::vector<NPC*> SpawnCharacters(const char* bank) {
        std::vector<NPC*> npcs;
        for (qzSpawnPoint* point : Points()) {
            if (point->m_objectType != OBJECTTYPE_NPC) continue;
            auto* npc = new NPC(m_env.get(), point, point->GetSpawnPosition(), qzVec3(1.0f, 1.0f, 1.0f), 0, bank);
            npc->m_objectType = OBJECTTYPE_NPC;
            qzEntity::AddChild(m_env->GetRootEntity(), npc);
            npcs.push_back(npc);
        }
        return npcs;
    }
    // BuildScene with more level nodes beside the controller.
    CameraController* BuildVignetteScene(int32_t state, int32_t campaign, std::vector<fixture::LevelNodeDesc> nodes,
                                         std::vector<fixture::LevelPropertyDesc> keys = {{"PATH", "pan"}, {"TIME", "1"}}) {
        qzWorldManager::s_currentState = state;
        SaveManager::Get()->GetActiveRecord().uPlayerType = static_cast<uint32_t>(campaign);
        fixture::LevelDesc level;
        level.spawnNodes.push_back(Node(OBJECTTYPE_CAMERA_CONTROLLER, 0.0f, 0.0f, std::move(keys), tqEnv::kSpawnMode_Removed));
        for (fixture::LevelNodeDesc& node : nodes) level.spawnNodes.push_back(std::move(node));
        level.paths = {fixture::StraightSpline("pan", {{0, 0, 0}, {8.0f, 0, 0}}, 1.0f)};
        BuildStage(level, qzVec3());
        m_env->m_culling = 0;
        auto* controller = new CameraController(m_env.get(), Points()[0], qzVec3());
        qzEntity::AddChild(m_env->GetRootEntity(), controller);
        return controller;
    }
};
