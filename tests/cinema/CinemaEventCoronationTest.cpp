// The reaper's coronation: every figure a silhouette, the states 0, 3, 4, 1, 2, the kneels within half a second,
// the reaper's sink and the lightning's one-second flicker.
#include "cinema/CinemaEventCoronation.h"

#include <gtest/gtest.h>

#include <vector>

#include "cinema/EndingVignetteFixture.h"
#include "fixture/qzReaperVignetteLevels.h"
#include "objects/LightningArea.h"
#include "objects/SilhouetteComponent.h"
#include "qzAnimComponent.h"

namespace cinema_event_coronation_test {

// Runs the coronation with a variable number of kneeling figures, with or without the reaper and
// the enchantress. SetUp loads the palettes; Build then writes the bank, turns the stage's cast
// and objects into level nodes, spawns the characters and finds the vignette, so a test calls
// Build before anything else. The tests follow the vignette through its state machine, by state
// and by the time spent in that state, and look at the sprites and components it changes on the
// NPCs.
constexpr const char* kBank = "npcs/coronation.anb";

class CinemaEventCoronationTest : public EndingVignetteFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        LoadPalettes();
    }
    // These figures, the reaper and the enchantress, and one lightning area over the stage.
    void Build(int kneelers, bool withCast = true) {
        const fixture::VignetteStage stage = fixture::CoronationStage(kneelers, withCast);
        fixture::AnbRecipe bank = fixture::StillsBank({"idle"});
        // The stage brings the sequences its cast needs; they join idle in the one bank that all
        // characters are spawned from.
        bank.sequences.insert(bank.sequences.end(), stage.castSequences.begin(), stage.castSequences.end());
        WriteBank(kBank, bank);
        std::vector<Character> cast;
        for (const fixture::VignetteActor& actor : stage.cast) cast.push_back({actor.npcName, actor.x, actor.y});
        std::vector<fixture::LevelNodeDesc> nodes = CharacterNodes(cast);
        // The stage's objects, the lightning area among them, follow the characters in the same
        // node list.
        nodes.insert(nodes.end(), stage.objects.begin(), stage.objects.end());
        m_controller = BuildVignetteScene(GAMESTATE_CINEMA_ENDING_CORONATION, PLAYERTYPE_VOROZER, std::move(nodes),
                                          {{"PATH", "pan"}, {"TIME", "600"}});
        m_npcs = SpawnCharacters(kBank);
        m_scene = FindVignette<CinemaEventCoronation>(m_controller);
        ASSERT_NE(m_scene, nullptr);
    }
    int32_t State() const { return m_scene->m_stateMachine.GetState(); }
    float StateTime() const { return m_scene->m_stateMachine.GetStateTime(); }
    // Counts instead of stopping at the first match, so a second silhouette on the same NPC would
    // show.
    static int Silhouettes(const NPC* npc) {
        int count = 0;
        npc->GetComponents().ForEach([&](qzComponent* c) { count += dynamic_cast<SilhouetteComponent*>(c) ? 1 : 0; });
        return count;
    }
    // Gives the first NPC of that name, or null when the cast has none.
    NPC* Named(const char* name) const {
        for (NPC* npc : m_npcs) {
            if (npc->IsNamed(name)) return npc;
        }
        return nullptr;
    }

    CameraController* m_controller = nullptr;
    CinemaEventCoronation* m_scene = nullptr;
    std::vector<NPC*> m_npcs;
};

}  // namespace cinema_event_coronation_test

using namespace cinema_event_coronation_test;

TEST_F(CinemaEventCoronationTest, TheStatesRunInOrderWithKneelsWithinHalfASecondAndTheReaperSinking) {
    Build(3);
    std::vector<int32_t> order;
    // -1 marks a figure that has not been seen kneeling yet.
    std::vector<float> kneltAt(3, -1.0f);
    NPC* reaper = Named("vorozer");
    const float reaperY = reaper->GetPosition().y;
    bool reaperKneltEarly = false;
    for (int frame = 0; frame < 60 * 20; ++frame) {
        Frame();
        // Added only when it differs from the last entry, so the list holds the sequence of states
        // rather than one entry per frame.
        if (order.empty() || order.back() != State()) order.push_back(State());
        if (State() == CinemaEventCoronation::kState_Kneel) {
            for (int i = 0; i < 3; ++i) {
                // The time is counted from the start of the Kneel state, and only the first frame
                // in which the figure kneels is kept.
                if (kneltAt[i] < 0.0f && m_scene->m_kneelers[i]->m_sprite->IsSequence("idleBackKneel")) kneltAt[i] = StateTime();
            }
        }
        // The tween must still be running; without that condition a kneel that began only after
        // the sink would pass as well.
        if (State() == CinemaEventCoronation::kState_Sink && reaper->m_sprite->IsSequence("idleBackKneel") &&
            !m_scene->m_kneelTween.IsDone()) {
            reaperKneltEarly = true;
        }
    }
    EXPECT_EQ(order, (std::vector<int32_t>{0, 3, 4, 1, 2}));
    ASSERT_EQ(m_scene->m_kneelerCount, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_GT(kneltAt[i], 0.0f);
        // One frame of slack, because the pose is seen only after the frame that set it.
        EXPECT_LE(kneltAt[i], 0.5f + kStep);
        EXPECT_TRUE(m_scene->m_kneelers[i]->m_sprite->IsSequence("idleBackKneel"));
    }
    EXPECT_TRUE(reaperKneltEarly) << "the kneel starts at 95 % of the sink";
    // The sink has taken the reaper down by 1.6 in all.
    EXPECT_NEAR(reaper->GetPosition().y, reaperY - 1.6f, 1e-4f);
    EXPECT_TRUE(Named("enchantress")->m_sprite->IsSequence("armsRaiseHold"));
    EXPECT_TRUE(Named("towerOstreling")->m_sprite->IsSequence("idleBackKneel"));
}

TEST_F(CinemaEventCoronationTest, TheFirstAreaFlickersOnlyFromHalfASecondToOneAndAHalfOfTheArmRaise) {
    Build(1);
    while (State() != CinemaEventCoronation::kState_Raise) Frame();
    std::vector<LightningArea*> areas = Objects<LightningArea>(OBJECTTYPE_LIGHTNING_AREA);
    ASSERT_EQ(areas.size(), 1u);
    LightningArea* area = areas[0];
    bool sawFlicker = false;
    // Three seconds cover the half second before the flicker, its one second, and the time after
    // it.
    for (int frame = 0; frame < 60 * 3; ++frame) {
        Frame();
        // Whatever the area did this frame, outside the window the vignette's update turns the flash off.
        area->SetFlash(true);
        // This extra update comes after the flash was forced on, so the vignette is the last to
        // write to the area before the checks.
        m_scene->OnStateUpdate();
        const float t = StateTime();
        SCOPED_TRACE(testing::Message() << "t " << t);
        // Both ends are excluded: at exactly 0.5 or 1.5 the area must not flicker.
        if (t > 0.5f && t < 1.5f) {
            EXPECT_TRUE(area->m_bForceFlicker);
            sawFlicker = true;
        } else {
            EXPECT_FALSE(area->m_bForceFlicker);
            EXPECT_FALSE(area->m_bDark);
        }
    }
    EXPECT_TRUE(sawFlicker);
}

TEST_F(CinemaEventCoronationTest, ARepeatedSearchGivesEachNpcOneSilhouette) {
    Build(0);  // no figure: the search runs every frame
    Frames(10);
    EXPECT_EQ(m_scene->m_kneelerCount, 0);
    // Ten frames mean repeated searches over the same NPCs; a search that added without looking
    // would leave several silhouettes on each.
    for (NPC* npc : m_npcs) EXPECT_EQ(Silhouettes(npc), 1);
}

TEST_F(CinemaEventCoronationTest, AtMostTwelveFiguresAreKeptAndTheReaperWearsTheHerosPalette) {
    Build(14);
    Frame();
    // Fourteen figures are on the stage, and the last two are left out.
    EXPECT_EQ(m_scene->m_kneelerCount, 12);
    EXPECT_EQ(m_scene->m_vorozer, Named("vorozer"));
    EXPECT_NE(Named("vorozer")->m_sprite->m_sprite.m_palette, nullptr);
    // The palette goes to the reaper alone of the two; the guard's sprite keeps none.
    EXPECT_EQ(Named("guard")->m_sprite->m_sprite.m_palette, nullptr);
}

TEST_F(CinemaEventCoronationTest, WithoutTheReaperAndEnchantressTheirStepsAreSkipped) {
    Build(2, false);
    Frames(60 * 20);
    // With nobody to sink or raise their arms, the state machine still gets as far as the arm
    // raise, and the figures have knelt on the way.
    EXPECT_EQ(State(), CinemaEventCoronation::kState_Raise);
    EXPECT_TRUE(m_scene->m_kneelers[1]->m_sprite->IsSequence("idleBackKneel"));
}
