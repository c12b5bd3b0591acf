/*
 * Follows the orbs of a darkness well through their life in a stage advanced step by step. They
 * float in fixed slots, leave together for a hero who needs them, grow back slot by slot on
 * separate timers, and are followed past the death of the well. Build hangs a well under the root
 * entity and Hero places a hero with a chosen meter and health; Step then lets the two meet. An
 * orb that is given away vanishes from its slot, so the tests take the orb pointers beforehand.
 */
#include "objects/DarknessWell.h"

#include <gtest/gtest.h>

#include <cmath>

#include "fixture/qzTownGateBanks.h"
#include "heroes/LeechOrb.h"
#include "objects/HeroStageFixture.h"
#include "save/SaveSlotFields.h"
#include "tables/ObjectType.h"

namespace darkness_well_test {

// The well's place. kNear is 2 units to its right, well inside the reach that the table of heroes
// brackets between 9.5 and 9.6 units.
const qzVec3 kAt(10.0f, 5.0f, 0.0f);
const qzVec3 kNear(12.0f, 5.0f, 0.0f);

// Sets up a stage around kAt. A test that builds the stage again has to clear m_culling again, as
// the table test does.
class DarknessWellTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        WriteBank(fixture::kDarknessCandleBank, fixture::DarknessCandleRecipe());
        BuildStage(fixture::LevelDesc{}, kAt);
        m_env->m_culling = 0;
    }
    DarknessWell* Build(const qzVec3& scale = qzVec3(1.0f, 1.0f, 1.0f)) {
        auto* well = new DarknessWell(m_env.get(), nullptr, kAt, scale);
        // The well becomes a child of the root entity; callers get a plain pointer and end the
        // well through Kill, not delete.
        qzEntity::AddChild(m_env->GetRootEntity(), well);
        return well;
    }
    // A hero whose darkness meter and health are full unless said otherwise.
    player_test::TestPlayer* Hero(const qzVec3& at, uint8_t darkness = 40, float health = 0.0f) {
        player_test::TestPlayer* hero = AddHero(at);
        hero->PlaceAt(at);
        hero->m_maxMagic = 40;
        hero->m_magic = darkness;
        // Zero means "leave the health as it is", so a hero with no health cannot be asked for
        // here; the hurt rows pass 1.
        if (health > 0.0f) hero->m_combat.m_health = health;
        return hero;
    }
    int Orbs(const DarknessWell* well) const {
        int n = 0;
        // A slot whose orb was given away holds null and is not counted, even while that orb is
        // still flying.
        for (int32_t slot = 0; slot < DarknessWell::kSlots; ++slot) n += well->GetOrb(slot) ? 1 : 0;
        return n;
    }
};

TEST_F(DarknessWellTest, ThreeOrbsFloatAroundTheWellFromTheStart) {
    DarknessWell* well = Build();
    Step();
    for (int32_t slot = 0; slot < DarknessWell::kSlots; ++slot) {
        SCOPED_TRACE(slot);
        LeechOrb* orb = well->GetOrb(slot);
        ASSERT_NE(orb, nullptr);
        EXPECT_EQ(orb->m_kind, DarknessWell::kOrbKind);
        EXPECT_EQ(orb->GetState(), LeechOrb::kStateFloat);
        EXPECT_EQ(orb->GetPosition(), kAt + DarknessWell::kOrbOffsets[slot]);
        EXPECT_EQ(well->m_regrow[slot], 0.0f);
    }
    EXPECT_TRUE(well->m_anim->IsSequence("Default"));
    EXPECT_EQ(Build(qzVec3(-1.0f, 1.0f, 1.0f))->IsFacingLeft(), true) << "a negative node scale faces left";
}

TEST_F(DarknessWellTest, OnlyAHeroNearbyWhoLacksDarknessOrInNewGamePlusHealthTakesTheOrbs) {
    // The last two rows bracket the reach: 9.6 units along x is too far and 9.5 along y is near
    // enough. The hurt rows differ only in cycle, which shows that missing health counts from
    // cycle 1 on but not at 0.
    const struct {
        const char* name;
        qzVec3 at;
        uint8_t darkness;
        float health;
        uint32_t cycle;
        bool takes;
    } rows[] = {
        {"full meter", kNear, 40, 0.0f, 0, false},
        {"meter not full", kNear, 39, 0.0f, 0, true},
        {"hurt, first play", kNear, 40, 1.0f, 0, false},
        {"hurt, new-game-plus", kNear, 40, 1.0f, 1, true},
        {"full, new-game-plus", kNear, 40, 0.0f, 1, false},
        {"meter not full, 9.6 away", kAt + qzVec3(9.6f, 0.0f, 0.0f), 0, 0.0f, 0, false},
        {"meter not full, 9.5 away", kAt + qzVec3(0.0f, 9.5f, 0.0f), 0, 0.0f, 0, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Written through a reference into the active save record and set in every row, because
        // the record is not part of the stage that is rebuilt below.
        SaveSlotFields::CycleWord(SaveManager::Get()->GetActiveRecord()) = row.cycle;
        // Sounds and heroes of the row before are dropped so that the play count and the hero
        // belong to this row alone.
        m_sounds->Clear();
        m_heroes.clear();
        BuildStage(fixture::LevelDesc{}, kAt);
        m_env->m_culling = 0;
        DarknessWell* well = Build();
        player_test::TestPlayer* hero = Hero(row.at, row.darkness, row.health);
        std::vector<LeechOrb*> orbs;
        // Taken before the step: once the well gives an orb away, GetOrb returns null for its slot
        // and the orb could no longer be checked.
        for (int32_t slot = 0; slot < DarknessWell::kSlots; ++slot) orbs.push_back(well->GetOrb(slot));
        Step();
        // It is all or nothing: one step empties all three slots, with a sound for each orb, or
        // leaves them untouched.
        EXPECT_EQ(Orbs(well), row.takes ? 0 : 3);
        EXPECT_EQ(Plays(DarknessWell::kSoundOrb), row.takes ? 3 : 0);
        for (LeechOrb* orb : orbs) {
            EXPECT_EQ(orb->GetState(), row.takes ? LeechOrb::kStateFly : LeechOrb::kStateFloat);
            EXPECT_EQ(orb->m_target.Get(), row.takes ? hero : nullptr);
        }
    }
}

TEST_F(DarknessWellTest, EmptiedSlotsRegrowEachOnItsOwnTimeAndAGrowingOrbIsNotGivenAway) {
    DarknessWell* well = Build();
    player_test::TestPlayer* hero = Hero(kNear, 0);
    Step();
    ASSERT_EQ(Orbs(well), 0);
    float regrow[DarknessWell::kSlots];
    for (int32_t slot = 0; slot < DarknessWell::kSlots; ++slot) {
        // Giving an orb away starts its slot's timer with a draw from 2 up to, but not including,
        // 3 seconds.
        regrow[slot] = well->m_regrow[slot];
        EXPECT_GE(regrow[slot], 2.0f);
        EXPECT_LT(regrow[slot], 3.0f);
    }
    EXPECT_NE(regrow[0], regrow[1]) << "a draw each";
    // Drops the three sounds of the first gifts, so that the count at the end covers only the
    // regrowth.
    m_sounds->Clear();
    // Each slot's orb comes back growing; the hero still lacks darkness, but it stays until it floats.
    int back[DarknessWell::kSlots] = {-1, -1, -1}, given[DarknessWell::kSlots] = {-1, -1, -1};
    const LeechOrb* regrown[DarknessWell::kSlots] = {};
    // The latest orb is due after about 180 frames of waiting and 50 of growing, so 400 leaves
    // room and still ends the loop if an orb never comes.
    for (int frame = 1; frame <= 400 && (given[0] < 0 || given[1] < 0 || given[2] < 0); ++frame) {
        hero->m_magic = 0;  // the orbs it catches would fill the meter
        Step();
        for (int32_t slot = 0; slot < DarknessWell::kSlots; ++slot) {
            const LeechOrb* orb = well->GetOrb(slot);
            // The first frame with an orb in the slot is its return. A later frame in which the
            // slot no longer holds that same orb is the gift; the else keeps both from being noted
            // in one frame.
            if (back[slot] < 0 && orb) {
                back[slot] = frame;
                regrown[slot] = orb;
                EXPECT_EQ(orb->GetState(), LeechOrb::kStateRegrown) << "slot " << slot;
            } else if (back[slot] > 0 && given[slot] < 0 && orb != regrown[slot]) {
                given[slot] = frame;
                EXPECT_EQ(regrown[slot]->GetState(), LeechOrb::kStateFly) << "slot " << slot;
            }
        }
    }
    for (int32_t slot = 0; slot < DarknessWell::kSlots; ++slot) {
        SCOPED_TRACE(slot);
        // A draw of 2.5 s, for example, is due at frame 150, give or take one.
        EXPECT_NEAR(back[slot], std::ceil(regrow[slot] * 60.0f), 1.0f);
        // Growing takes 0.8 * 60 = 48 frames; the rest of the 50 is for the change to floating and
        // the gift.
        EXPECT_NEAR(given[slot] - back[slot], 50, 2) << "0.8 s of growing, then floating";
    }
    EXPECT_EQ(Plays(DarknessWell::kSoundOrb), 6) << "one at each regrowth and each gift";
}

TEST_F(DarknessWellTest, TheOrbsStillFloatingGoWithTheWellAndTheOnesGivenAwayFlyOn) {
    DarknessWell* well = Build();
    Step();
    const LeechOrb* floating[] = {well->GetOrb(0), well->GetOrb(1), well->GetOrb(2)};
    well->Kill();
    Step();
    Step();
    // The orbs may be gone by now, so the pointers are only looked up in the list and not
    // followed.
    for (const LeechOrb* orb : floating) EXPECT_FALSE(IsListed(orb));

    well = Build();
    Hero(kNear, 0);
    // Remembered before the step that empties the slot; the check on GetOrb below makes sure it
    // was given away before the well dies.
    const LeechOrb* given = well->GetOrb(0);
    Step();
    ASSERT_EQ(well->GetOrb(0), nullptr);
    well->Kill();
    Step();
    Step();
    EXPECT_TRUE(IsListed(given));
}

}  // namespace darkness_well_test
