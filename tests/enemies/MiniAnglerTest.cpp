#include "enemies/MiniAngler.h"

#include <gtest/gtest.h>

#include "enemies/EnemyFixture.h"
#include "fixture/qzDemoEnemyGymWriter.h"
#include "qzAnimComponent.h"

namespace mini_angler_test {

class MiniAnglerTest : public EnemyFixture {};

TEST_F(MiniAnglerTest, AMiniAnglerSwimsTheWayItsCreatorFacesWithOnePointOfHealth) {
    m_folder->Write(fixture::kDemoMiniAnglerBank, fixture::WriteAnb(fixture::DemoMiniAnglerBank()));
    auto* fish = new MiniAngler(m_env.get(), qzVec3(3.0f, 2.0f, 0.0f), qzVec3(-1.0f, 0.0f, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), fish);
    Frames(1);
    EXPECT_TRUE(fish->IsFacingLeft());
    EXPECT_TRUE(fish->m_pAnim->IsSequence("swim"));
    EXPECT_FLOAT_EQ(fish->m_combat.m_health, 1.0f);
    EXPECT_FLOAT_EQ(fish->GetPosition().x, 3.0f);
    EXPECT_EQ(fish->m_spawnPoint, nullptr);
}

}  // namespace mini_angler_test
