// The alchemist's opening scene on its stage: when it is skipped, the order of its states, the minions' bombs
// and bomb jumps, the locked pause menu, and what is left when it ends.
#include "towns/PlagueIntroNPC.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "cinema/SceneFixture.h"
#include "combat/BlastFixture.h"
#include "combat/CombatManager.h"
#include "combat/Explosion.h"
#include "fixture/qzPlagueEffectBanks.h"
#include "heroes/PlagueBomb.h"
#include "media/DialogueManager.h"
#include "save/SaveManager.h"
#include "stage/tqWorld.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "towns/NPC.h"
#include "qzWorldManager.h"

namespace plague_intro_test {

// Plays a scripted two-minion scene frame by frame and checks what it leaves on the stage.
// BuildScene puts the scene's node into a level and runs the frame that builds it; Play then steps
// the scene to its end and gathers states, bomb movement and blasts into a Run for the tests to
// compare. The static previous state and the active save record decide whether the scene is built,
// so a test sets them before BuildScene. A skipped scene leaves m_scene null, so that is checked
// before Play.
constexpr float kSceneX = 10.0f;

class PlagueIntroNPCTest : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        WriteBank(PlagueIntroNPC::kBank, fixture::StillsBank({"idle", "throw", "jump", "bombJump", "doubleJump"}));
        m_folder->Write(fixture::kBombCasesBank, fixture::WriteAnb(fixture::BombCasesRecipe()));
        WriteBlastBanks(*m_folder);
        m_savedPrevious = qzWorldManager::s_previousState;
        m_world = new tqWorld(nullptr, 0);
    }
    // The stage goes before the world its objects ran under, and the static previous state is put
    // back so that the next test does not inherit it.
    void TearDown() override {
        DeleteStage();
        delete m_world;
        qzWorldManager::s_previousState = m_savedPrevious;
        SceneFixture::TearDown();
    }
    // The stage with the scene's node; the first frame builds it.
    void BuildScene() {
        fixture::LevelDesc level;
        // Node coordinates are ten times world units: kSceneX of 10 is written as 100 here, while
        // BuildStage takes the plain 10.
        level.spawnNodes.push_back(Node(OBJECTTYPE_PLAGUE_INTRO, kSceneX * 10.0f, 0.0f, {}, tqEnv::kSpawnMode_AtOnce));
        BuildStage(level, qzVec3(kSceneX, 0.0f, 0.0f));
        m_env->AddComponent(new CombatManager(), true);
        m_env->m_culling = 0;
        // Pause is opened before the first frame, so that finding it closed later shows that the
        // scene closed it.
        m_world->m_bPauseAllowed = true;
        Frame();
        const auto scenes = Objects<PlagueIntroNPC>(OBJECTTYPE_PLAGUE_INTRO);
        // The scene may have been dropped during that frame; null tells the test so.
        m_scene = scenes.empty() ? nullptr : scenes.front();
    }
    std::vector<NPC*> Minions() const { return Objects<NPC>(OBJECTTYPE_NPC_PASSERBY); }

    // Plays the scene to its end (or the frame limit), with start held on the given frame of state 2 (-1
    // never). Records the states in order, each new bomb's first two x positions and the kind-7 blasts.
    struct Run {
        std::vector<int32_t> states;
        // An entry stays 0 when its bomb leaves the list too early to be measured, and 0 fails
        // both sign checks.
        std::vector<float> bombDx;  // by creation order: x after 3 frames minus the first x
        int jumpBlasts = 0;  // bomb jumps with a kind-7 blast at the minion
        bool pauseLockedThroughout = true;
        // Set when both have left step 0 in the shared state while the first is still short of
        // step 7, so a second minion that starts after that does not count.
        bool bothMinionsMovedAtOnce = false;
    };
    // Each pass notes the state and steps, runs one frame, then compares. The default limit is 60
    // * 30 = 1800 frames. The scene is read only while it is listed, because the very frame being
    // run can remove it.
    Run Play(int startOnFrameOfTwo, int limit = 60 * 30) {
        Run run;
        struct Followed {
            PlagueBomb* bomb;
            float firstX;
            int age;
            // An index and not a pointer, since bombDx may move its floats as it grows.
            size_t index;  // in run.bombDx
        };
        std::vector<Followed> live;
        int framesInTwo = 0;
        for (int frame = 0; frame < limit && IsListed(m_scene) && !m_scene->IsDead(); ++frame) {
            const int32_t state = m_scene->GetState();
            if (run.states.empty() || run.states.back() != state) run.states.push_back(state);
            const uint8_t steps[2] = {m_scene->m_minions[0].step, m_scene->m_minions[1].step};
            // The counter advances only in state 2, because && stops early, so frame 0 is that
            // state's first frame; -1 never matches a count that starts at 0.
            const bool press = state == PlagueIntroNPC::kState_MinionA && framesInTwo++ == startOnFrameOfTwo;
            if (press) Frame({kPadStart});
            else Frame();
            if (!IsListed(m_scene)) break;
            const int32_t now = m_scene->GetState();
            // One open frame in states 2 to 4 clears the flag for good; the states around them are
            // not checked.
            if (now >= 2 && now <= 4 && m_world->m_bPauseAllowed) run.pauseLockedThroughout = false;
            if (now == PlagueIntroNPC::kState_Both && m_scene->m_minions[0].step > 0 && m_scene->m_minions[1].step > 0 &&
                m_scene->m_minions[0].step < 7) {
                run.bothMinionsMovedAtOnce = true;
            }
            // A bomb is followed only while it stays listed: a later bomb may take a removed one's address.
            const std::vector<PlagueBomb*> listed = Objects<PlagueBomb>(PlagueBomb::kObjectType);
            const auto isListed = [&](const PlagueBomb* bomb) {
                return std::find(listed.begin(), listed.end(), bomb) != listed.end();
            };
            live.erase(std::remove_if(live.begin(), live.end(), [&](const Followed& f) { return !isListed(f.bomb); }),
                       live.end());
            for (PlagueBomb* bomb : listed) {
                if (std::any_of(live.begin(), live.end(), [&](const Followed& f) { return f.bomb == bomb; })) continue;
                // The index is the size before the push below, so the first bomb gets 0 and the
                // second 1, even after earlier bombs have left live.
                live.push_back({bomb, bomb->GetPosition().x, 0, run.bombDx.size()});
                run.bombDx.push_back(0.0f);
            }
            for (Followed& f : live) {
                // A new bomb is already counted in the frame that finds it, so age 4 comes three
                // frames after firstX was taken: found in frame 10, measured in frame 13.
                if (++f.age == 4) run.bombDx[f.index] = f.bomb->GetPosition().x - f.firstX;
            }
            for (int i = 0; i < 2; ++i) {
                const PlagueIntroNPC::Minion& minion = m_scene->m_minions[i];
                // Only the frame that takes a minion from step 4 to 5 is looked at, so its blast
                // must be there in that same frame.
                if (steps[i] != 4 || minion.step != 5) continue;
                for (Explosion* blast : Objects<Explosion>(Explosion::kObjectType)) {
                    const qzVec3 d = blast->GetPosition() - minion.npc->GetPosition();
                    if (blast->m_kind == 7 && std::fabs(d.x) < 0.01f && std::fabs(d.y) < 0.01f) {
                        ++run.jumpBlasts;
                        break;
                    }
                }
            }
        }
        // The last state is appended without a look at the one before it: a scene stuck in state 2
        // up to the limit gives 0, 1, 2, 2 and so fails the comparison.
        if (IsListed(m_scene) && !m_scene->IsDead()) run.states.push_back(m_scene->GetState());
        else run.states.push_back(PlagueIntroNPC::kState_Done);
        return run;
    }

    PlagueIntroNPC* m_scene = nullptr;
    tqWorld* m_world = nullptr;
    int32_t m_savedPrevious = 0;
};

// Each case meets one condition and not the other, so either alone must be enough to skip the
// scene.
TEST_F(PlagueIntroNPCTest, AfterTheDeathTallyOrTheFirstStageClearedNothingIsBuilt) {
    struct Case {
        int32_t previous;
        uint32_t progress;
    } cases[] = {{GAMESTATE_MENU_DEATHTALLY, 0u}, {GAMESTATE_MENU_FILE_SELECT, 1u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.previous);
        qzWorldManager::s_previousState = c.previous;
        SaveManager::Get()->GetActiveRecord().uProgressFlags = c.progress;
        BuildScene();
        EXPECT_EQ(m_scene, nullptr);
        EXPECT_TRUE(Minions().empty());
        EXPECT_EQ(m_env->m_introHold, 0);
        EXPECT_EQ(m_env->m_pIntroCaption, nullptr);
    }
}

TEST_F(PlagueIntroNPCTest, MinionAThenMinionBShowTheirMovesAndTheCaptionFollows) {
    qzWorldManager::s_previousState = GAMESTATE_MENU_FILE_SELECT;
    BuildScene();
    ASSERT_NE(m_scene, nullptr);
    ASSERT_EQ(Minions().size(), 2u);
    EXPECT_EQ(m_env->m_introHold, 1);
    EXPECT_EQ(m_env->m_pIntroCaption, nullptr);
    const NPC* b = m_scene->m_minions[1].npc;
    EXPECT_TRUE(b->IsFacingLeft());
    EXPECT_NEAR(b->GetPosition().x - m_scene->m_minions[0].npc->GetPosition().x, 4.8f, 0.01f);

    const Run run = Play(-1);
    EXPECT_EQ(run.states, (std::vector<int32_t>{0, 1, 2, 3, 5}));
    EXPECT_TRUE(run.pauseLockedThroughout);
    ASSERT_EQ(run.bombDx.size(), 2u);
    EXPECT_GT(run.bombDx[0], 0.0f);  // A faces right
    EXPECT_LT(run.bombDx[1], 0.0f);  // B throws to the left
    EXPECT_EQ(run.jumpBlasts, 2);

    EXPECT_TRUE(m_world->m_bPauseAllowed);
    EXPECT_EQ(m_env->m_introHold, 0);
    EXPECT_NE(m_env->m_pIntroCaption, nullptr);
    // One more frame lets the ended objects leave the lists; pause, hold and caption are settled
    // before it.
    Frame();
    EXPECT_TRUE(Minions().empty());
    EXPECT_TRUE(Objects<PlagueIntroNPC>(OBJECTTYPE_PLAGUE_INTRO).empty());
}

// Frames count from 0, so 27 ends 28/60 s into the turn and 31 ends 32/60 s in, one on either side
// of the half second.
TEST_F(PlagueIntroNPCTest, StartEarlyInMinionAsTurnRunsBothAtOnceAndLaterChangesNothing) {
    struct Case {
        int frame;  // of state 2 with start held; frame 29 ends 0.5 s in
        std::vector<int32_t> states;
    } cases[] = {{0, {0, 1, 2, 4, 5}}, {27, {0, 1, 2, 4, 5}}, {31, {0, 1, 2, 3, 5}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        qzWorldManager::s_previousState = GAMESTATE_MENU_FILE_SELECT;
        BuildScene();
        ASSERT_NE(m_scene, nullptr);
        const Run run = Play(c.frame);
        EXPECT_EQ(run.states, c.states);
        EXPECT_EQ(run.bothMinionsMovedAtOnce, c.states[3] == PlagueIntroNPC::kState_Both);
        EXPECT_TRUE(run.pauseLockedThroughout);
        EXPECT_NE(m_env->m_pIntroCaption, nullptr);
    }
}

TEST_F(PlagueIntroNPCTest, TheMinionsWaitForTheirLineAndALineTheTableLacksIsSkipped) {
    struct Case {
        const char* row;
        bool waits;
    } cases[] = {{"DEF_tutorialMinion_01", true}, {"DEF_someOtherLine", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        LoadDialogue({c.row});
        qzWorldManager::s_previousState = GAMESTATE_MENU_FILE_SELECT;
        BuildScene();
        ASSERT_NE(m_scene, nullptr);
        // 240 frames are enough to get past the talk when nothing holds it, yet few enough that
        // A's turn is still running.
        Frames(60 * 4);
        EXPECT_EQ(m_scene->GetState(), c.waits ? PlagueIntroNPC::kState_Talk : PlagueIntroNPC::kState_MinionA);
        DialogueManager::Get().SkipToEnd();
        Frames(2);
        EXPECT_NE(m_scene->GetState(), PlagueIntroNPC::kState_Talk);
        DeleteStage();
        // The dialogue manager outlives the stage, so it is closed before the next case loads
        // another table.
        DialogueManager::Get().Close();
    }
}

}  // namespace plague_intro_test
