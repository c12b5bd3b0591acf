#pragma once
// A stage environment with every debris and effect bank written: each sequence (and "dissipate") is ten
// frames of 0.05 s, so one play lasts 0.5 s.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "combat/AnimEffect.h"
#include "combat/Debris.h"
#include "fixture/qzAnbWriter.h"
#include "media/PaletteManager.h"
#include "objects/OxyBubble.h"
#include "stage/tqEnv.h"
#include "qzRandom.h"
#include "support/qzFileSet.h"
#include "support/qzRenderTestEnv.h"
#include "support/qzTempFolder.h"

constexpr int kEffectFrames = 10;
constexpr float kEffectFrameTime = 0.05f;

// Every debris and effect bank, each sequence (and "dissipate") kEffectFrames frames of kEffectFrameTime.
inline void AddEffectBanks(qzFileSet& folder) {
    std::map<std::string, std::set<std::string>> banks;
    for (const DebrisType& row : Debris::kTypes) banks[row.bank].insert(row.sequence);
    for (const AnimEffect::Kind& row : AnimEffect::kKinds) banks[row.bank].insert(row.sequence);
    banks[OxyBubble::kBank].insert("Default");
    for (auto& [path, sequences] : banks) {
        sequences.insert("dissipate");
        fixture::AnbRecipe recipe;
        recipe.images = {fixture::SolidAnbImage(1, 1, 0xffffffffu)};
        for (const std::string& name : sequences) {
            fixture::AnbSequence sequence{name, {}, {}};
            for (int i = 0; i < kEffectFrames; ++i) sequence.frames.push_back({0, kEffectFrameTime, {}});
            recipe.sequences.push_back(sequence);
        }
        folder.Write(path, fixture::WriteAnb(recipe));
    }
}

inline void WriteEffectBanks(qzTempFolder& folder) { qzFileSet::WriteOnce<AddEffectBanks>(folder); }

class EffectsFixture : public qzRenderTestEnv {
protected:
    static constexpr int kFrames = kEffectFrames;
    static constexpr float kFrameTime = kEffectFrameTime;

    void SetUp() override {
        qzRenderTestEnv::SetUp();
        CreateDevice();
        WriteEffectBanks(*m_folder);
        m_env = std::make_unique<tqEnv>(0);
        g_random.Seed(1);
    }
    void TearDown() override {
        m_env.reset();  // sprite sets go before the device
        qzRenderTestEnv::TearDown();
    }

    std::vector<Debris*> Pieces() const {
        std::vector<Debris*> pieces;
        m_env->GetRootEntity()->GetChildren().ForEach(
            [&pieces](qzEntity* child) {
                // Tests that put an owner beside the pieces see only the pieces.
                if (Debris* piece = dynamic_cast<Debris*>(child)) pieces.push_back(piece);
            });
        return pieces;
    }
    // A piece of the environment, updated by the tests themselves.
    Debris* Piece(int32_t type, const qzVec3& velocity = qzVec3(), const qzVec3& position = qzVec3()) {
        Debris* piece = new Debris(m_env.get(), velocity, position, type, nullptr);
        qzEntity::AddChild(m_env->GetRootEntity(), piece);
        return piece;
    }
    template <typename T>
    static void Run(T* entity, float dt, int frames) {
        for (int i = 0; i < frames; ++i) entity->Update(dt);
    }

    PaletteManager m_palettes;
    std::unique_ptr<tqEnv> m_env;
};
