#pragma once
// The stage for the mine, torpedo and launcher tests: the explosion banks and the kit's trap banks, no culling,
// static boxes of any category (ground, walls, water), spawn points with keys that live as long as the test, and
// the count of explosions under the root.
#include <memory>
#include <vector>

#include "combat/BlastFixture.h"
#include "combat/Explosion.h"
#include "fixture/qzTrapBanks.h"
#include "objects/StageObjectFixture.h"
#include "stage/LevelObject.h"
#include "qzHashString.h"
#include "qzLevelProperty.h"
#include "qzPhysicsUtils.h"
#include "qzSpawnPoint.h"

class TrapStageFixture : public StageObjectFixture {
protected:
    void SetUp() override {
        StageObjectFixture::SetUp();
        WriteBlastBanks(*m_folder);
        WriteBank(fixture::kWaterMineBank, fixture::WaterMineRecipe());
        WriteBank(fixture::kTorpedoBank, fixture::TorpedoRecipe());
        BuildStage(fixture::LevelDesc{}, qzVec3(10.0f, 5.0f, 0.0f));
        m_env->m_culling = 0;
    }
    // A static box owned by an object of the stage: category 1 ground, 0x10001 a wall, 0x100 water.
    void AddBox(const qzVec3& centre, const qzVec3& half, uint32_t category) {
        // The box stands on the position it is given.
        const qzVec3 base = centre - qzVec3(0.0f, half.y, 0.0f);
        auto* owner = new LevelObject("Box", m_env.get(), nullptr, base);
        owner->AttachPhysics(qzPhysicsUtils::CreateBox(m_env->m_physicsWorld, half, base, owner, 0.0f, category, true));
        qzEntity::AddChild(m_env->GetRootEntity(), owner);
    }
    // A spawn point holding the keys (name, value).
    qzSpawnPoint* Point(const std::vector<std::pair<const char*, const char*>>& keys) {
        m_keys.emplace_back();
        for (const auto& [name, value] : keys) m_keys.back().push_back({qzHashString(name), value});
        m_points.emplace_back(new qzSpawnPoint());
        qzSpawnPoint* point = m_points.back().get();
        point->m_properties = m_keys.back().data();
        point->m_propertyCount = uint32_t(m_keys.back().size());
        return point;
    }
    int Explosions() const { return int(Objects<Explosion>(Explosion::kObjectType).size()); }

    std::vector<std::vector<qzLevelProperty>> m_keys;
    std::vector<std::unique_ptr<qzSpawnPoint>> m_points;
};
