#pragma once
// A stage environment with a combat manager, a camera and a floor, and every bank the projectiles, explosions
// and bombs play. Explosion sequences are ten frames of 0.05 s whose frames carry an attack box of half size 1
// at the origin; "test/shot.anb" plays "fly" (attack and defence boxes of half size 0.5) and a 0.1 s
// "projectileOutro"; the bomb's "lit" lasts 0.1 s a play.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "combat/CombatFixture.h"
#include "combat/CombatManager.h"
#include "combat/EffectsFixture.h"
#include "combat/Explosion.h"
#include "combat/HitSpark.h"
#include "qzBox.h"
#include "qzGameCamera.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsWorld.h"

// Every explosion and hit-spark bank: each sequence the effect banks' frames, each carrying an attack box of half size 1
// at the origin.
inline void AddBlastBanks(qzFileSet& folder) {
    const fixture::AnbProperty attack{"attack_collision", fixture::kAnbProperty_Rect, {0, 0, 10, 10, 0}};
    std::map<std::string, std::set<std::string>> banks;
    for (const Explosion::Kind& row : Explosion::kKinds) banks[row.bank].insert(row.sequence);
    for (const HitSpark::Kind& row : HitSpark::kKinds) banks[row.bank].insert(row.sequence);
    for (auto& [path, sequences] : banks) {
        fixture::AnbRecipe recipe;
        recipe.images = {fixture::SolidAnbImage(1, 1, 0xffffffffu)};
        for (const std::string& name : sequences) {
            fixture::AnbSequence sequence{name, {}, {}};
            for (int i = 0; i < kEffectFrames; ++i) sequence.frames.push_back({0, kEffectFrameTime, {attack}});
            recipe.sequences.push_back(sequence);
        }
        folder.Write(path, fixture::WriteAnb(recipe));
    }
}

inline void WriteBlastBanks(qzTempFolder& folder) { qzFileSet::WriteOnce<AddBlastBanks>(folder); }

class BlastFixture : public EffectsFixture {
protected:
    static constexpr float kStep = 1.0f / 60.0f;
    static constexpr const char* kShotBank = "test/shot.anb";

    void SetUp() override {
        EffectsFixture::SetUp();
        using fixture::AnbProperty;
        const AnbProperty smallAttack{"attack_collision", fixture::kAnbProperty_Rect, {0, 0, 5, 5, 0}};
        const AnbProperty defense{"defense_collision", fixture::kAnbProperty_Rect, {0, 0, 8, 8, 0}};
        const AnbProperty smallDefense{"defense_collision", fixture::kAnbProperty_Rect, {0, 0, 5, 5, 0}};
        WriteBlastBanks(*m_folder);
        fixture::AnbRecipe shot;
        shot.images = {fixture::SolidAnbImage(1, 1, 0xffffffffu)};
        shot.sequences = {{"fly", {{0, 0.1f, {smallAttack, smallDefense}}, {0, 0.1f, {smallAttack, smallDefense}}}, {}},
                          {"projectileOutro", {{0, 0.05f, {}}, {0, 0.05f, {}}}, {}},
                          {"tail", {{0, 0.1f, {}}}, {}}};
        m_folder->Write(kShotBank, fixture::WriteAnb(shot));
        fixture::AnbRecipe bomb;
        bomb.images = {fixture::SolidAnbImage(1, 1, 0xffffffffu)};
        bomb.sequences = {{"Idle", {{0, 0.1f, {defense}}}, {}}, {"lit", {{0, 0.05f, {defense}}, {0, 0.05f, {defense}}}, {}}};
        m_folder->Write("objects/bomb.anb", fixture::WriteAnb(bomb));

        m_manager = new CombatManager();
        m_env->AddComponent(m_manager, true);
        m_camera.SetViewSize(40.0f, 24.0f);
        m_env->m_camera = &m_camera;
        m_env->m_culling = 0;  // tests keep their objects wherever they fly
    }
    void TearDown() override {
        m_env->m_camera = nullptr;
        EffectsFixture::TearDown();
    }

    // A static box of the world: category 1, struck by everything.
    void AddFloor(const qzVec3& centre, const qzVec3& half) {
        auto* floor = new qzPhysicsComponent(m_env->m_physicsWorld);
        qzBodyDef def;
        def.position = centre;
        floor->CreateBody(def);
        floor->AddBox(half, 0, nullptr, 1.0f, 1.0f, 1, 0xffffffffu);
        m_env->AddComponent(floor, true);
    }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) m_env->Update(kStep);
    }
    template <typename T>
    std::vector<T*> Children(uint32_t objectType) const {
        std::vector<T*> out;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (child->m_objectType == objectType && !child->IsDead()) out.push_back(static_cast<T*>(child));
        });
        return out;
    }
    std::vector<Explosion*> Explosions() const { return Children<Explosion>(Explosion::kObjectType); }

    CombatManager* m_manager = nullptr;
    qzGameCamera m_camera;
};

// A defender whose single box the test places; never updated, so the box stays put.
struct Target {
    Target(qzEnv* env, const qzVec3& at, uint32_t defenseMask = 1) : core(&listener) {
        core.Init(env, nullptr, 100.0f, defenseMask, 0);
        auto* box = new qzBox();
        box->Set(at, 1.0f, 1.0f, 1.0f);
        core.m_pDefenseShape->m_boxes[0] = box;
    }
    RecordingListener listener;
    CombatCore core;
};
