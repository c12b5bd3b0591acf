#pragma once
// The effects environment with what thrown objects need besides: a camera at the origin, a sound project with
// every numbered event, the hit-spark banks, the dirt banks of the anim-bank table and a magic-ball bank.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "combat/HitSpark.h"
#include "EffectsFixture.h"
#include "save/BodySwap.h"
#include "qzGameCamera.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsUtils.h"
#include "qzSoundEmitter.h"
#include "qzSoundEvent.h"
#include "qzSoundManager.h"
#include "support/qzSoundFixture.h"

class ThrownFixture : public EffectsFixture {
public:
    static constexpr const char* kBallBank = "test/magicBall.anb";

protected:
    static constexpr float kFrame = 1.0f / 60.0f;

    void SetUp() override {
        EffectsFixture::SetUp();
        for (const HitSpark::Kind& kind : HitSpark::kKinds) WriteBank(kind.bank, {kind.sequence});
        for (uint32_t row : {17u, 19u, 83u}) {
            WriteBank(BodySwap::GetAnimBankPath(0, row), {"dangerDirt", "boomerangParticles"});
        }
        WriteBank(kBallBank, {"magicCharge", "magicChargeBattle", "magicActive"});
        m_camera = std::make_unique<qzGameCamera>();
        m_camera->Reset();
        m_env->m_camera = m_camera.get();
        m_env->m_culling = 0;  // tests keep pointers to what they made
    }
    void TearDown() override {
        m_solids.clear();
        m_env->m_camera = nullptr;
        m_env.reset();
        if (m_soundStarted) qzSoundManager::Get().Release();
        EffectsFixture::TearDown();
    }

    void WriteBank(const char* path, std::initializer_list<const char*> sequences) {
        fixture::AnbRecipe recipe;
        recipe.images = {fixture::SolidAnbImage(1, 1, 0xffffffffu)};
        for (const char* name : sequences) {
            fixture::AnbSequence sequence{name, {}, {}};
            for (int i = 0; i < kFrames; ++i) sequence.frames.push_back({0, kFrameTime, {}});
            recipe.sequences.push_back(sequence);
        }
        m_folder->Write(path, fixture::WriteAnb(recipe));
    }

    void StartSound() {
        m_soundStarted = true;
        ASSERT_TRUE(StartNumberedSound(*m_folder, &m_groups[0]));
    }
    // Events of this id started through the emitter that still play.
    static int CountSounds(const qzSoundEmitter& emitter, int32_t eventId) {
        int n = 0;
        emitter.GetEvents().ForEach([&](qzSoundEvent* event) { n += event->m_eventId == eventId; });
        return n;
    }
    static int CountAllSounds(const qzSoundEmitter& emitter) { return int(emitter.GetEvents().GetSize()); }

    // The root's children of one object type.
    int CountChildren(uint32_t objectType) const {
        int n = 0;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) { n += child->m_objectType == objectType; });
        return n;
    }
    template <typename T>
    std::vector<T*> ChildrenOf() const {
        std::vector<T*> found;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (T* typed = dynamic_cast<T*>(child)) found.push_back(typed);
        });
        return found;
    }
    template <typename T>
    T* Add(T* entity) {
        qzEntity::AddChild(m_env->GetRootEntity(), entity);
        return entity;
    }
    // One environment frame: physics, then the entities.
    void Step(int frames = 1, float dt = kFrame) {
        for (int i = 0; i < frames; ++i) m_env->Update(dt);
    }

    // A static block of level geometry (category 1) with its top at y = top.
    void Floor(float left, float right, float top, float depth = 1.0f) {
        const qzVec3 half((right - left) / 2.0f, depth / 2.0f, 1.0f);
        m_solids.emplace_back(qzPhysicsUtils::CreateBox(m_env->m_physicsWorld, half,
                                                        qzVec3((left + right) / 2.0f, top - depth / 2.0f, 0.0f),
                                                        nullptr, 0.0f, 1, true));
    }

    std::unique_ptr<qzGameCamera> m_camera;
    std::vector<std::unique_ptr<qzPhysicsComponent>> m_solids;
    qzSoundGroup m_groups[1] = {};
    bool m_soundStarted = false;
};
