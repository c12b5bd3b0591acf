// The town dancer: asked to dance it plays its whole routine, knocks every hero back with its spin, lands its
// leaps on the raised floor and bows; the first full show drops its song scroll. The ending's form dances unasked.
#include "towns/NPCBehaviorDancer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "combat/EffectsFixture.h"
#include "fixture/qzItemBanks.h"
#include "media/DialogueManager.h"
#include "objects/HeroStageFixture.h"
#include "objects/ItemPickup.h"
#include "qzAnimComponent.h"
#include "save/SaveManager.h"
#include "support/qzDialogueFixture.h"
#include "tables/ObjectType.h"
#include "towns/NPC.h"
#include "towns/NPCTalkComponent.h"

namespace dancer_test {
// Plays the dancer's routine frame by frame and records the step numbers, landing heights, sprite
// depth and hero states it passes through. The ordinary dancer waits until a dialogue keyword is
// raised by AskToDance, and RunUntilDone then steps the stage until the mode leaves dancing. The
// credits form is already dancing when it is made and never leaves that mode, so its test runs the
// whole frame budget instead. The save slot and the dialogue manager are shared between tests, so
// the former is blanked in SetUp and the latter cleared in TearDown.
constexpr const char* kBank = "npcs/dancer.anb";
// An upper bound of 3600 steps, so that a routine that gets stuck fails a check instead of hanging
// the test.
constexpr int kMaxFrames = 60 * 60;
// Compared with the state a hero's machine has been asked for, so the knock can be seen on the
// frame the request is made.
constexpr int32_t kKnockedBackState = 39;

class NPCBehaviorDancerTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        WriteBank(kBank, fixture::StillsBank({"idle", "talk", "spin", "dance1", "dance2", "danceTransition",
                                              "danceTransitionHold", "danceTransitionHoldEnd", "dance1Step",
                                              "dance1StepEnd", "end", "wave", "clap", "celebrate", "hey",
                                              "jazzHands"},
                                             0xFF8060A0u));
        for (const auto& [path, recipe] : fixture::ItemPickupBanks()) WriteBank(path.c_str(), recipe);
        WriteEffectBanks(*m_folder);
        BuildStage(fixture::LevelDesc());
        m_env->m_culling = 0;
        // Blanks the whole record first, so no flag or collected scroll from an earlier test can
        // change the opening line or hold back the scroll.
        Slot() = SaveSlotRecord();
        Slot().uProgressFlags = NPCBehaviorDancer::kLichYardBit;
    }
    void TearDown() override {
        // A keyword left raised would set the next test's dancer going before it was asked.
        DialogueManager::Get().ClearTrigger();
        DialogueManager::Get().Close();
        HeroStageFixture::TearDown();
    }
    static SaveSlotRecord& Slot() { return SaveManager::Get()->GetActiveRecord(); }
    // Does not step the stage, so a caller can check what construction alone has set up, such as
    // the opening line or the credits form's mode. The root entity receives the new NPC as a
    // child.
    NPC* Make(const char* behavior, std::vector<std::pair<const char*, const char*>> keys = {},
              const qzVec3& at = qzVec3(10.0f, 2.0f, 0.0f)) {
        keys.push_back({NPC::kAnimProperty, kBank});
        keys.push_back({NPC::kSequenceProperty, "idle"});
        keys.push_back({"behavior", behavior});
        auto* npc = new NPC(m_env.get(), MakeKeyedPoint(keys), at, qzVec3(1.0f, 1.0f, 1.0f), 0, 0);
        qzEntity::AddChild(m_env->GetRootEntity(), npc);
        return npc;
    }
    static NPCBehaviorDancer* Dancer(NPC* npc) { return npc->FindComponent<NPCBehaviorDancer>(); }
    static std::string Line(const NPC* npc) {
        // A missing override key comes back as an empty string, because building a std::string
        // from a null pointer is undefined.
        const char* key = npc->m_talk.GetOverrideKey();
        return key ? key : "";
    }
    // The hero's answer: the keyword raised by a talk read to its end (no dialogue open counts as finished).
    void AskToDance() {
        // The row's label carries a DEF_ prefix that the key given to Start leaves out. The
        // keyword stays raised on return, and the dancer takes it on the next Step.
        LoadTestDialogue(*m_folder, {TestDialogueRow("DEF_dance_ask", "Dance")});
        DialogueManager& dialogue = DialogueManager::Get();
        ASSERT_TRUE(dialogue.Start("dance_ask", true));
        dialogue.Update(kStep);
        dialogue.SkipToEnd();
        ASSERT_TRUE(dialogue.HasTrigger("Dance"));
        ASSERT_TRUE(dialogue.IsFinished());
    }
    std::vector<ItemPickup*> Scrolls(NPC* npc) const {
        std::vector<ItemPickup*> out;
        npc->GetChildren().ForEach([&](qzEntity* child) {
            // The object type is what makes this cast valid, so it has to be tested first.
            if (child->m_objectType == OBJECTTYPE_PICKUP) out.push_back(static_cast<ItemPickup*>(child));
        });
        return out;
    }
    // Steps until the dancer leaves its routine or the frame budget runs out; calls back on each frame.
    template <typename F>
    int RunUntilDone(NPC* npc, F&& each) {
        // The callback runs before the mode is tested, so it also sees the final frame, on which
        // the step is already back at 0. Call it with the keyword raised or the dance under way: a
        // dancer still waiting after the first step ends it at once with 0.
        for (int frame = 0; frame < kMaxFrames; ++frame) {
            Step();
            each();
            if (Dancer(npc)->m_mode != NPCBehaviorDancer::kMode_Dancing) return frame;
        }
        return kMaxFrames;
    }
};

TEST_F(NPCBehaviorDancerTest, TheOpeningLineFollowsTheYardAndWhetherTheDanceWasSeen) {
    struct Row {
        uint32_t progress;
        uint32_t dialogue;
        const char* line;
    };
    // The first row has the seen bit set but not the yard bit, which shows that the yard is asked
    // about first.
    const Row rows[] = {
        {0, NPCBehaviorDancer::kSeenBit, "NPC_dancer_spq_pre_01"},
        {NPCBehaviorDancer::kLichYardBit, 0, "NPC_dancer_spq_post_01"},
        {NPCBehaviorDancer::kLichYardBit, NPCBehaviorDancer::kSeenBit, "NPC_dancer_01"},
    };
    for (const Row& row : rows) {
        Slot().uProgressFlags = row.progress;
        Slot().uDialogueFlags = row.dialogue;
        NPC* npc = Make("dancer");
        EXPECT_EQ(Line(npc), row.line);
        EXPECT_EQ(Dancer(npc)->m_mode, NPCBehaviorDancer::kMode_Waiting);
        npc->Kill();
        Step();
    }
}

TEST_F(NPCBehaviorDancerTest, TheRoutineSpinsEveryHeroBackLandsOnTheRaisedFloorAndEndsAtHomeWithItsScroll) {
    player_test::TestPlayer* near = AddHero(qzVec3(8.0f, 2.0f, 0.0f), 0);
    // Stands 50 units to the side and 28 above the dancer, so a spin with a limited reach would
    // miss it.
    player_test::TestPlayer* far = AddHero(qzVec3(60.0f, 30.0f, 0.0f), 1);
    NPC* npc = Make("dancer", {{"SONG", "5"}});
    NPCBehaviorDancer* dancer = Dancer(npc);
    const qzVec3 home = npc->GetPosition();
    const float startDepth = npc->m_sprite->m_localOffset.z;
    Step();
    EXPECT_EQ(dancer->m_mode, NPCBehaviorDancer::kMode_Waiting) << "no keyword, no dance";
    AskToDance();
    Step();
    ASSERT_EQ(dancer->m_mode, NPCBehaviorDancer::kMode_Dancing);
    EXPECT_EQ(DialogueManager::Get().GetTrigger(), nullptr) << "the keyword is taken";

    std::vector<int> steps;
    float leapLanding = -1.0f, deepest = startDepth;
    bool knocked = false, locked = false;
    RunUntilDone(npc, [&] {
        // Only changes of step are stored, so the list holds the order of the steps and not their
        // lengths.
        if (steps.empty() || steps.back() != dancer->m_step) {
            // Taken on the first frame after step 6, when the dancer has just come down from its
            // leaps.
            if (!steps.empty() && steps.back() == 6) leapLanding = npc->GetPosition().y;
            steps.push_back(dancer->m_step);
        }
        // Both heroes must have the request on the same frame. Once seen it is latched, since the
        // request may be replaced later in the step.
        if (dancer->m_step == 3 && !knocked) {
            knocked = near->m_stateMachine.m_requestedState == kKnockedBackState &&
                      far->m_stateMachine.m_requestedState == kKnockedBackState;
        }
        // Overwritten on each frame of step 5, so what counts is the step's last frame: both
        // heroes must still be without input then.
        if (dancer->m_step == 5) locked = !near->InputOn() && !far->InputOn();
        deepest = std::max(deepest, npc->m_sprite->m_localOffset.z);
    });
    ASSERT_EQ(dancer->m_mode, NPCBehaviorDancer::kMode_Done);
    std::vector<int> all;
    for (int i = 0; i <= NPCBehaviorDancer::kLastStep; ++i) all.push_back(i);
    // The closing 0 is the reset that the callback sees on the frame the mode turns to done.
    all.push_back(0);
    EXPECT_EQ(steps, all) << "every step in order, then back to the start";
    EXPECT_TRUE(knocked) << "the spin reaches every hero, wherever they stand";
    EXPECT_TRUE(locked);
    EXPECT_GT(deepest, 3.0f) << "the depth eases toward the far floor";
    // Home is y 2, and the landing may lie up to 0.6 below the raised floor but not above it: a
    // falling dancer is stopped on the first frame at or under the floor, not exactly on it.
    EXPECT_LE(leapLanding, home.y + NPCBehaviorDancer::kFloorRise);
    EXPECT_GT(leapLanding, home.y + NPCBehaviorDancer::kFloorRise - 0.6f) << "the leaps land on the raised floor";
    EXPECT_FLOAT_EQ(npc->GetPosition().y, home.y) << "the last jump lands at home";
    EXPECT_TRUE(near->InputOn() && far->InputOn());
    EXPECT_EQ(Scrolls(npc).size(), 1u);
    EXPECT_TRUE(Slot().uDialogueFlags & NPCBehaviorDancer::kSeenBit);
    EXPECT_EQ(Line(npc), "NPC_dancer_01");

    // An encore plays the whole routine again, sets the flag again and drops no second scroll.
    Slot().uDialogueFlags = 0;
    // The dancer is in kMode_Done here, not kMode_Waiting, so this also shows that the keyword is
    // heard after a finished show.
    AskToDance();
    steps.clear();
    RunUntilDone(npc, [&] {
        if (steps.empty() || steps.back() != dancer->m_step) steps.push_back(dancer->m_step);
    });
    EXPECT_EQ(steps, all);
    EXPECT_EQ(Scrolls(npc).size(), 1u);
    EXPECT_TRUE(Slot().uDialogueFlags & NPCBehaviorDancer::kSeenBit);
}

TEST_F(NPCBehaviorDancerTest, AScrollAlreadyCollectedIsNotOfferedAndNoSongMeansScrollZero) {
    struct Row {
        const char* song;
        uint64_t collected;
        size_t scrolls;
    };
    // The song number picks the bit to test: 5 means 1 << 5 = 0x20, and no song means bit 0, 0x1.
    // Each song is tried once with its own bit set and once with the other's, so a mix-up of the
    // two would show.
    const Row rows[] = {{nullptr, 0x1, 0}, {nullptr, 0x20, 1}, {"5", 0x20, 0}, {"5", 0x1, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << (row.song ? row.song : "-") << " " << row.collected);
        Slot().uSongScrollsCollected = row.collected;
        std::vector<std::pair<const char*, const char*>> keys;
        if (row.song) keys.push_back({"SONG", row.song});
        NPC* npc = Make("dancer", keys);
        AskToDance();
        RunUntilDone(npc, [] {});
        EXPECT_EQ(Dancer(npc)->m_mode, NPCBehaviorDancer::kMode_Done);
        EXPECT_EQ(Scrolls(npc).size(), row.scrolls);
        npc->Kill();
        Step();
    }
}

TEST_F(NPCBehaviorDancerTest, TheEndingsFormDancesAtOnceSkipsTheLeapsKeepsItsDepthAndNeverPays) {
    NPC* npc = Make("dancerCredits");
    NPCBehaviorDancer* dancer = Dancer(npc);
    const qzVec3 home = npc->GetPosition();
    // No step has been taken yet, so the dance was started by construction, and at step 1 instead
    // of 0.
    EXPECT_EQ(dancer->m_mode, NPCBehaviorDancer::kMode_Dancing);
    EXPECT_EQ(dancer->m_step, 1);
    std::vector<int> steps;
    float stepLanding = -1.0f, deepest = 0.0f;
    for (int frame = 0; frame < kMaxFrames; ++frame) {
        Step();
        if (steps.empty() || steps.back() != dancer->m_step) {
            if (!steps.empty() && steps.back() == 12) stepLanding = npc->GetPosition().y;
            steps.push_back(dancer->m_step);
        }
        // Steps 15 and 16, the last two, are left out, so the depth check covers the dance before
        // them.
        if (dancer->m_step < 15) deepest = std::max(deepest, npc->m_sprite->m_localOffset.z);
    }
    // Jumps from 3 to 11, so steps 4 to 10, with the leaps of step 6, are never entered. There is
    // no closing 0 because the last step does not end.
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 3, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(dancer->m_mode, NPCBehaviorDancer::kMode_Dancing) << "it stays in its bow";
    EXPECT_FLOAT_EQ(deepest, 1.6f) << "no easing toward the far floor";
    // With home at y 2 the landing must fall between 1.4 and 2, the same 0.6 allowance as for the
    // leaps but measured from the home floor.
    EXPECT_LE(stepLanding, home.y);
    EXPECT_GT(stepLanding, home.y - 0.6f) << "its steps land at home, not on the raised floor";
    EXPECT_TRUE(Scrolls(npc).empty());
    EXPECT_FALSE(Slot().uDialogueFlags & NPCBehaviorDancer::kSeenBit);
}

TEST_F(NPCBehaviorDancerTest, TheKingCheersEveryCueWhileTheOthersSitOutTheFirst) {
    NPC* dancer = Make("dancer", {}, qzVec3(10.0f, 2.0f, 0.0f));
    NPC* king = Make("none", {{NPC::kNameProperty, "king"}}, qzVec3(20.0f, 2.0f, 0.0f));
    NPC* barkeep = Make("none", {{NPC::kNameProperty, "barkeep"}}, qzVec3(2.0f, 2.0f, 0.0f));
    NPC* other = Make("none", {{NPC::kNameProperty, "farmer"}}, qzVec3(4.0f, 2.0f, 0.0f));
    // Cues the spectators directly, without a dance. The second argument marks the first cue,
    // which the king answers and the barkeep ignores.
    Dancer(dancer)->CueSpectators(NPCBehaviorDancer::kCue_Cheer, true);
    EXPECT_TRUE(king->m_sprite->IsSequence("clap"));
    EXPECT_TRUE(king->IsFacingLeft()) << "the king turns to the dancer";
    EXPECT_TRUE(barkeep->m_sprite->IsSequence("idle"));
    Dancer(dancer)->CueSpectators(NPCBehaviorDancer::kCue_Cheer, false);
    EXPECT_TRUE(barkeep->m_sprite->IsSequence("celebrate"));
    // The barkeep stands at x 2, left of the dancer at x 10, so facing him means facing right.
    EXPECT_FALSE(barkeep->IsFacingLeft());
    Dancer(dancer)->CueSpectators(NPCBehaviorDancer::kCue_Bow, false);
    EXPECT_TRUE(king->m_sprite->IsSequence("hey"));
    Dancer(dancer)->CueSpectators(NPCBehaviorDancer::kCue_Rest, false);
    EXPECT_TRUE(king->m_sprite->IsSequence("idle"));
    // The rest cue also undoes the turn: the king faces right again although the dancer is still
    // on his left.
    EXPECT_FALSE(king->IsFacingLeft());
    EXPECT_TRUE(other->m_sprite->IsSequence("idle")) << "other townsfolk are left alone";
}

}  // namespace dancer_test
