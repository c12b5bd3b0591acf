#pragma once
// A flyby stage for the epilogue vignettes: the scene fixture's controller node with a pan too slow to end, the
// town characters as NPC nodes named by "npcName" (each given a sprite of one cast bank, standing in its first
// sequence), named points, named tile layers, and the vignette the controller made for the state and campaign.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cinema/CameraController.h"
#include "cinema/CinemaEvent.h"
#include "cinema/SceneFixture.h"
#include "fixture/qzTownPropBanks.h"
#include "fixture/qzVignetteStage.h"
#include "towns/NPC.h"
#include "qzAnimComponent.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

class VignetteFixture : public SceneFixture {
protected:
    static constexpr const char* kCastBank = fixture::kVignetteCastBank;

    struct Actor {
        Actor(std::string name, float x_, float y_, bool left = false, std::string node = {})
            : npcName(std::move(name)), x(x_), y(y_), facesLeft(left), nodeName(std::move(node)) {}
        std::string npcName;
        float x = 0.0f, y = 0.0f;  // world units
        bool facesLeft = false;
        std::string nodeName;  // the spawn name FindEntityByName matches
    };

    void SetUp() override {
        SceneFixture::SetUp();
        WriteBank(kCastBank, CastBank());
        fixture::AnbRecipe rod;
        rod.images = {fixture::SolidAnbImage(4, 4, 0xFF00FFFFu)};
        rod.sequences = {fixture::StillAnbSequence("exclamation", 2)};
        WriteBank("objects/fishingRod.anb", rod);
        fixture::AnbRecipe hearts = rod;
        hearts.sequences = {fixture::StillAnbSequence("heart", 2)};
        WriteBank("enemies/propellerOstrelHearts.anb", hearts);
        for (const auto& [path, recipe] : fixture::TossedPropBanks()) WriteBank(path.c_str(), recipe);
    }

    // Every sequence the vignettes play, two frames of 0.1 s each; "ostrel" has three, and "whistle" four whose
    // second frame sends the note with a sound, the third repeats the note flag and the fourth only the sound.
    static fixture::AnbRecipe CastBank() {
        fixture::AnbRecipe bank;
        bank.images = {fixture::SolidAnbImage(8, 8, 0xFF3080C0u)};
        for (const char* name :
             {"idle", "walk", "celebrate", "laugh", "write", "jazzHands", "attack", "attackMove", "summonIntro",
              "summonClosed", "heft", "heftWaiting", "walkBag", "runLoop", "timeOut", "washingFloorOutro", "shakeFist",
              "jumpDown", "jumpDownLand", "clap", "stunned", "eat", "bow", "caneAttack", "transform", "transformHold",
              "jumpRise", "blockDrop", "smilingIdle", "leer", "excited", "attackIntro", "attackLaugh"}) {
            bank.sequences.push_back(fixture::StillAnbSequence(name, 2));
        }
        bank.sequences.push_back(fixture::StillAnbSequence("ostrel", 3));
        fixture::AnbSequence whistle = fixture::StillAnbSequence("whistle", 4);
        const fixture::AnbProperty on("notes", fixture::kAnbProperty_Bool, {1.0f});
        const fixture::AnbProperty sfx("sfx", fixture::kAnbProperty_Bool, {1.0f});
        whistle.frames[1].properties = {on, sfx};
        whistle.frames[2].properties = {on};
        whistle.frames[3].properties = {sfx};
        bank.sequences.push_back(whistle);
        return bank;
    }

    // The stage with its controller, which has already made its vignette; nothing has been updated yet.
    CameraController* BuildFlyby(int32_t state, int32_t campaign, const std::vector<Actor>& actors,
                                 std::vector<fixture::LevelNodeDesc> points = {},
                                 const std::vector<std::string>& layerNames = {}) {
        fixture::LevelDesc level;
        for (const Actor& actor : actors) {
            // Spawned with the level, wherever the view is.
            fixture::LevelNodeDesc node =
                Node(OBJECTTYPE_NPC, actor.x * 10.0f, -actor.y * 10.0f, {}, tqEnv::kSpawnMode_AtOnce);
            if (!actor.npcName.empty()) node.properties.push_back({NPC::kNameProperty, actor.npcName});
            node.name = actor.nodeName;
            if (actor.facesLeft) node.scaleX = -1.0f;
            level.spawnNodes.push_back(node);
        }
        level.namedPoints = std::move(points);
        return BuildFlybyLevel(state, campaign, std::move(level), layerNames);
    }
    // The kit's stage of a vignette, its banks written, for the campaign.
    CameraController* BuildFlyby(int32_t campaign, const fixture::VignetteStageDesc& stage) {
        for (const auto& [path, recipe] : stage.banks) WriteBank(path.c_str(), recipe);
        return BuildFlybyLevel(stage.state, campaign, stage.level, stage.layerNames);
    }
    // Takes the level node of that spawn name or "npcName" out of the stage.
    static void RemoveNode(fixture::VignetteStageDesc& stage, const std::string& name) {
        std::vector<fixture::LevelNodeDesc>& nodes = stage.level.spawnNodes;
        for (auto it = nodes.begin(); it != nodes.end();) {
            bool named = it->name == name;
            for (const fixture::LevelPropertyDesc& key : it->properties) {
                named = named || (key.name == NPC::kNameProperty && key.value == name);
            }
            it = named ? nodes.erase(it) : it + 1;
        }
    }
    CameraController* BuildFlybyLevel(int32_t state, int32_t campaign, fixture::LevelDesc level,
                                      const std::vector<std::string>& layerNames) {
        qzWorldManager::s_currentState = state;
        SaveManager::Get()->GetActiveRecord().uPlayerType = static_cast<uint32_t>(campaign);
        level.spawnNodes.push_back(Node(OBJECTTYPE_CAMERA_CONTROLLER, 0.0f, 0.0f, {{"PATH", "pan"}, {"TIME", "600"}},
                                        tqEnv::kSpawnMode_Removed));
        level.paths.push_back(fixture::StraightSpline("pan", {{0, 0, 0}, {8.0f, 0, 0}}, 1.0f));
        BuildStage(level);
        if (!layerNames.empty()) {
            fixture::LayerFileDesc layers = fixture::OutdoorLayers(1, [](uint32_t, uint32_t) { return -1; });
            const std::vector<fixture::LayerDesc> base = layers.layers;
            layers.layers.clear();
            for (size_t i = 0; i < layerNames.size(); ++i) {
                fixture::LayerDesc layer = base[i % base.size()];
                layer.name = layerNames[i];
                layers.layers.push_back(layer);
            }
            LoadLayers(layers);
        }
        m_env->m_culling = 0;
        Step();  // the spawn pass
        for (NPC* npc : Objects<NPC>(OBJECTTYPE_NPC)) {
            if (npc->m_sprite) continue;
            npc->m_sprite = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
            npc->m_sprite->SetAnb(kCastBank);
            npc->m_sprite->SetParent(&npc->m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
            npc->m_sprite->Play("idle", -1, 1.0f);
            npc->AddComponent(npc->m_sprite, true);
        }
        qzSpawnPoint* node = nullptr;
        for (qzSpawnPoint* point : Points()) {
            if (point->GetProperty("PATH")) node = point;
        }
        m_controller = new CameraController(m_env.get(), node, qzVec3());
        qzEntity::AddChild(m_env->GetRootEntity(), m_controller);
        return m_controller;
    }
    static fixture::LevelNodeDesc NamedPoint(const char* name, float x, float y) {
        fixture::LevelNodeDesc point;
        point.name = name;
        point.x = x * 10.0f;
        point.y = -y * 10.0f;
        return point;
    }

    // The controller's vignette (its last component).
    template <typename T>
    T* Vignette() const {
        T* found = nullptr;
        for (const qzListNode<qzComponent>* node = m_controller->GetComponents().GetHead(); node; node = node->next) {
            if (auto* vignette = dynamic_cast<T*>(node->owner)) found = vignette;
        }
        return found;
    }
    // The live top-level entities of a class.
    template <typename T>
    std::vector<T*> Made() const {
        std::vector<T*> out;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (auto* made = dynamic_cast<T*>(child); made && !child->IsDead()) out.push_back(made);
        });
        return out;
    }
    // The last NPC of that name.
    NPC* Npc(const char* name) const {
        NPC* found = nullptr;
        for (NPC* npc : Objects<NPC>(OBJECTTYPE_NPC)) {
            if (npc->IsNamed(name)) found = npc;
        }
        return found;
    }
    static bool IsOn(const NPC* npc, const char* sequence) { return npc->m_sprite && npc->m_sprite->IsSequence(sequence); }
    // Frames of the stage for this long.
    void Run(float seconds) { Frames(static_cast<int>(seconds * 60.0f + 0.5f)); }

    CameraController* m_controller = nullptr;
};
