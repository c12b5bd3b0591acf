#pragma once
// A stage environment for the fishing objects: the blast fixture's camera, combat and banks, plus the banks of
// the rod, the catches, the fish bomb, the lava pool, the item pickups and the gems, a save whose hero can fish, and spawn points carrying
// level keys.
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "combat/BlastFixture.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "fixture/qzRelicBanks.h"
#include "player/PlayerFixture.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "qzHashString.h"
#include "qzSpawnPoint.h"

namespace fishing_fixture {
using Keys = std::vector<std::pair<std::string, std::string>>;

// A spawn point carrying the given keys, standing at a position.
struct Spot {
    explicit Spot(Keys keys, const qzVec3& at = qzVec3()) : texts(std::move(keys)) {
        for (const auto& key : texts) properties.push_back({qzHashString(key.first.c_str()), key.second.c_str()});
        point.m_properties = properties.data();
        point.m_propertyCount = uint32_t(properties.size());
        point.m_record.m_x = at.x;
        point.m_record.m_y = at.y;
    }
    Keys texts;
    std::vector<qzLevelProperty> properties;
    qzSpawnPoint point;
};

class FishingFixture : public BlastFixture {
protected:
    void SetUp() override {
        BlastFixture::SetUp();
        m_folder->Write(fixture::kFishingRodBank, fixture::WriteAnb(fixture::FishingRodRecipe()));
        m_folder->Write(fixture::kFishBank, fixture::WriteAnb(fixture::FishRecipe()));
        m_folder->Write(fixture::kFishingBombBank, fixture::WriteAnb(fixture::FishingBombRecipe()));
        m_folder->Write(fixture::kLavaPoolBank, fixture::WriteAnb(fixture::LavaPoolRecipe()));
        player_test::WriteHeroFiles(*m_folder);  // the item pickups' banks come with the hero files
        m_folder->Write(fixture::kDemoGemsBank, fixture::WriteAnb(fixture::DemoGemsBank()));
        m_savedRecord = Save();
        Save().uPlayerType = 0;
        Save().uSubWeaponCollected |= 1u << 9;  // the fishing rod
        SessionManager::Get()->m_nameCodesActive = 1;
    }
    void TearDown() override {
        Save() = m_savedRecord;
        SessionManager::Get()->Reset();
        BlastFixture::TearDown();
    }
    static SaveSlotRecord& Save() { return SaveManager::Get()->GetActiveRecord(); }
    // A spot that outlives the test's objects, which keep pointing at it until the stage goes.
    Spot& NewSpot(Keys keys, const qzVec3& at = qzVec3()) { return m_spots.emplace_back(std::move(keys), at); }
    template <typename T>
    std::vector<T*> Named(const char* className) const {
        std::vector<T*> out;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            auto* object = dynamic_cast<LevelObject*>(child);
            if (object && !child->IsDead() && std::string(object->GetClassName()) == className) {
                out.push_back(static_cast<T*>(child));
            }
        });
        return out;
    }

    SaveSlotRecord m_savedRecord;
    std::deque<Spot> m_spots;
};
}  // namespace fishing_fixture
