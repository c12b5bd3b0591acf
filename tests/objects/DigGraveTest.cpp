/*
 * Strikes gravestones and checks what their sinking leaves behind: poofs, a sound, a mark on the
 * spawn point and perhaps a ghost. Build spawns a row of graves, one for each TYPE given, and
 * Strike delivers a hit that takes effect at the next step. Ghosts wake at random, up to a limit
 * kept in the environment's m_ghostCount, so one test fills that count beforehand to rule them out
 * and another strikes many graves to reach it.
 */
#include "objects/DigGrave.h"

#include <gtest/gtest.h>

#include "combat/AnimEffect.h"
#include "enemies/GhostEncroacher.h"
#include "fixture/qzDemoEnemyGymWriter.h"
#include "objects/HeroStageFixture.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzSpawnPoint.h"

namespace dig_grave_test {

// A minimal bank holding the sequences the tests need. The poof lasts a second so that it is still
// there when the tests count it.
fixture::AnbRecipe GraveBank() {
    fixture::AnbRecipe bank;
    bank.images = {fixture::SolidAnbImage(16, 24, 0xFF808080u)};
    fixture::AddStillSequences(bank, {"headStone1", "headStone1Tall", "headStone2", "headStone2Tall"});
    bank.sequences.push_back(fixture::StillAnbSequence("headStonePoof", 10));  // a second
    return bank;
}

class DigGraveTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        // The banks for the ghost and the dirt are written too, as a struck grave can bring out
        // more than its own pictures.
        WriteBank(DigGrave::kBank, GraveBank());
        WriteBank(fixture::kDemoGhostBank, fixture::DemoGhostBank());
        fixture::AnbRecipe dirt;
        dirt.images = {fixture::SolidAnbImage(2, 2, 0xFF204060u)};
        dirt.sequences = {fixture::StillAnbSequence("particles", 4)};
        WriteBank("objects/dirtPile.anb", dirt);
    }
    // Graves along the ground, 4 units apart, each with its TYPE ("" for none).
    std::vector<DigGrave*> Build(const std::vector<std::string>& types) {
        fixture::LevelDesc level;
        for (size_t i = 0; i < types.size(); ++i) {
            std::vector<fixture::LevelPropertyDesc> keys;
            // An empty string leaves the key out altogether, which is how a grave without a TYPE
            // is made.
            if (!types[i].empty()) keys.push_back({"TYPE", types[i]});
            level.spawnNodes.push_back(Node(OBJECTTYPE_DIG_GRAVE, 40.0f * static_cast<float>(i), 0.0f, keys, 3));
        }
        BuildStage(level);
        m_env->m_culling = 0;
        Step();
        return Objects<DigGrave>(OBJECTTYPE_DIG_GRAVE);
    }
    static uint32_t Strike(DigGrave* grave, int32_t attackKind) {
        HitInfo hit;
        hit.desc.damage = 1.0f;
        hit.desc.attackKind = attackKind;
        return grave->m_combat.ReceiveHit(0, hit);
    }
    template <typename T>
    int Count(bool (*match)(qzEntity*)) const {
        int n = 0;
        // Looks only at direct children of the root and skips those already marked dead but not
        // yet removed.
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) { n += match(child) && !child->IsDead() ? 1 : 0; });
        return n;
    }
    int Poofs() const {
        return Count<AnimEffect>([](qzEntity* e) {
            // The cast gives null for any other entity, so m_kind is read only on a real
            // AnimEffect.
            auto* effect = dynamic_cast<AnimEffect*>(e);
            return effect && effect->m_kind == DigGrave::kPoofKind;
        });
    }
    int Ghosts() const {
        return Count<GhostEncroacher>([](qzEntity* e) { return dynamic_cast<GhostEncroacher*>(e) != nullptr; });
    }
};

TEST_F(DigGraveTest, TheTypeChoosesTheStoneAndOnlyDigHitsAreTaken) {
    const std::vector<DigGrave*> graves = Build({"", "1", "3", "7"});
    ASSERT_EQ(graves.size(), 4u);
    const struct {
        const char* sequence;
        // A missing TYPE and the unknown 7 both fall back to the short first stone; 1 and 3 give
        // tall ones.
        bool tall;
    } rows[] = {{"headStone1", false}, {"headStone1Tall", true}, {"headStone2Tall", true}, {"headStone1", false}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(graves[i]->m_anim->IsSequence(rows[i].sequence)) << i;
        EXPECT_EQ(graves[i]->m_tall, rows[i].tall) << i;
    }
    const struct {
        int32_t kind;
        uint32_t answer;
    } hits[] = {{4, 0x41u}, {19, 1u}, {20, 1u}, {26, 1u}, {27, 0x40001u}, {1, 0u}, {3, 0u}};
    for (const auto& hit : hits) {
        HitInfo info;
        info.desc.attackKind = hit.kind;
        // Only asks for the answer, so no stone starts to sink and the first grave can serve for
        // every kind.
        EXPECT_EQ(graves[0]->GetHitResponse(info), hit.answer) << hit.kind;
    }
}

TEST_F(DigGraveTest, ATallStoneSinksInFourTenthsOfASecondAndLeavesThreePoofsWithoutAFourthGhost) {
    const std::vector<DigGrave*> graves = Build({"1"});
    ASSERT_EQ(graves.size(), 1u);
    DigGrave* grave = graves[0];
    qzSpawnPoint* point = Points().front();
    // With the count already at its limit no ghost can wake, which makes the outcome certain in
    // spite of the random draw.
    m_env->m_ghostCount = DigGrave::kMaxGhosts;
    Strike(grave, 19);
    EXPECT_FLOAT_EQ(grave->m_combat.m_health, 1.0f) << "no damage";
    float deepest = 0.0f;
    int frames = 0;
    // A grave the step deleted is only compared, never read.
    while (frames < 60) {
        Step();
        ++frames;
        // Checked right after the step and before the offset is read, since the grave may be gone.
        if (!IsListed(grave) || grave->IsDead()) break;
        deepest = std::min(deepest, grave->m_anim->m_localOffset.y);
    }
    EXPECT_NEAR(deepest, -0.6f, 0.03f);
    // The hit takes effect at the next update.
    EXPECT_NEAR(frames * kStep, 0.4f + kStep, 1.5f * kStep) << "gone after 0.4 s";
    Step();
    EXPECT_FALSE(IsListed(grave));
    EXPECT_EQ(Poofs(), 3);
    EXPECT_EQ(Ghosts(), 0);
    EXPECT_EQ(m_env->m_ghostCount, DigGrave::kMaxGhosts);
    EXPECT_EQ(Plays(DigGrave::kGoneSound), 1);
    // The finished grave leaves -1 in the second value of its spawn point.
    EXPECT_FLOAT_EQ(point->m_objectValues[1], -1.0f);
}

TEST_F(DigGraveTest, GravesWakeGhostsAtRandomButNeverMoreThanThree) {
    const std::vector<DigGrave*> graves = Build({"0", "0", "0", "0", "0", "0", "0", "0", "0", "0"});
    ASSERT_EQ(graves.size(), 10u);
    for (DigGrave* grave : graves) Strike(grave, 20);
    // Half a second: longer than the 0.4 s of sinking, shorter than the poofs last.
    Step(30);
    // Ten graves are struck so that at least three draws wake a ghost; the limit then holds back
    // any further one.
    EXPECT_EQ(m_env->m_ghostCount, DigGrave::kMaxGhosts);
    EXPECT_EQ(Ghosts(), DigGrave::kMaxGhosts);
    // Short stones leave two poofs each, 10 * 2 = 20, against three for a tall one.
    EXPECT_EQ(Poofs(), 20) << "two for each short stone";
}

}  // namespace dig_grave_test
