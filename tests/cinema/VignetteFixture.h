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
#include "fixture/qzChestBanks.h"
#include "fixture/qzVignetteStage.h"
#include "fixture/qzTownPropBanks.h"
#include "towns/NPC.h"
#include "qzAnimComponent.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

class VignetteFixture : public SceneFixture {
protected:
    static constexpr const char* kCastBank = fixture::kVignetteCastBank;

    using Actor = fixture::VignetteActor;  // its nodeName is the spawn name FindEntityByName matches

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
        WriteBank("NPCs/shadyMerchant.anb", fixture::MerchantBank());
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
        fixture::VignetteStage stage;
        stage.state = state;
        stage.cast = actors;
        stage.points = std::move(points);
        if (!layerNames.empty()) stage.layers = fixture::VignetteLayers(layerNames);
        return BuildFlyby(campaign, stage);
    }
    // Takes the level node of that spawn name or "npcName" out of the stage.
    static void RemoveNode(fixture::VignetteStage& stage, const std::string& name) {
        std::vector<fixture::LevelNodeDesc>& nodes = stage.objects;
        for (auto it = nodes.begin(); it != nodes.end();) {
            bool named = it->name == name;
            for (const fixture::LevelPropertyDesc& key : it->properties) {
                named = named || (key.name == NPC::kNameProperty && key.value == name);
            }
            it = named ? nodes.erase(it) : it + 1;
        }
    }
    // The stage a kit function describes, in its own game state for the campaign: its banks written and its
    // sequences added to the cast bank, then built as above with its further level nodes and paths.
    CameraController* BuildFlyby(int32_t campaign, const fixture::VignetteStage& stage) {
        for (const auto& [path, bank] : stage.banks) WriteBank(path.c_str(), bank);
        if (!stage.castSequences.empty()) {
            fixture::AnbRecipe cast = CastBank();
            cast.sequences.insert(cast.sequences.end(), stage.castSequences.begin(), stage.castSequences.end());
            WriteBank(kCastBank, cast);
        }
        qzWorldManager::s_currentState = stage.state;
        SaveManager::Get()->GetActiveRecord().uPlayerType = static_cast<uint32_t>(campaign);
        fixture::LevelDesc level;
        for (const Actor& actor : stage.cast) {
            // Spawned with the level, wherever the view is.
            fixture::LevelNodeDesc node =
                Node(OBJECTTYPE_NPC, actor.x * 10.0f, -actor.y * 10.0f, {}, tqEnv::kSpawnMode_AtOnce);
            if (!actor.npcName.empty()) node.properties.push_back({NPC::kNameProperty, actor.npcName});
            node.name = actor.nodeName;
            if (actor.facesLeft) node.scaleX = -1.0f;
            level.spawnNodes.push_back(node);
        }
        level.spawnNodes.push_back(Node(OBJECTTYPE_CAMERA_CONTROLLER, 0.0f, 0.0f, {{"PATH", "pan"}, {"TIME", "600"}},
                                        tqEnv::kSpawnMode_Removed));
        level.spawnNodes.insert(level.spawnNodes.end(), stage.objects.begin(), stage.objects.end());
        level.paths = {fixture::StraightSpline("pan", {{0, 0, 0}, {8.0f, 0, 0}}, 1.0f)};
        level.paths.insert(level.paths.end(), stage.paths.begin(), stage.paths.end());
        level.namedPoints = stage.points;
        // A town character without a bank is removed at once: every one stands in the cast bank's idle.
        for (fixture::LevelNodeDesc& node : level.spawnNodes) {
            if (node.objectType != OBJECTTYPE_NPC) continue;
            bool hasBank = false;
            for (const fixture::LevelPropertyDesc& key : node.properties) hasBank = hasBank || key.name == NPC::kAnimProperty;
            if (hasBank) continue;
            node.properties.push_back({NPC::kAnimProperty, kCastBank});
            node.properties.push_back({NPC::kSequenceProperty, "idle"});
        }
        BuildStage(level);
        if (!stage.layers.layers.empty()) LoadLayers(stage.layers);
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
    static fixture::LevelNodeDesc NamedPoint(const char* name, float x, float y) { return fixture::VignettePoint(name, x, y); }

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
