// The town's ambient characters and the ending's actors: the loiterer's leer and whistle, the musician's answer
// to a horn, the bob's phase, the leaping fish, and the credits actors' chains after their marks.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "combat/Debris.h"
#include "objects/HeroStageFixture.h"
#include "objects/ItemPickup.h"
#include "objects/MusicNote.h"
#include "save/SaveManager.h"
#include "tables/ObjectType.h"
#include "towns/NPC.h"
#include "towns/NPCBehaviorCreditsActor.h"
#include "towns/NPCBehaviorFishJump.h"
#include "towns/NPCBehaviorHover.h"
#include "towns/NPCBehaviorKestrinCarry.h"
#include "towns/NPCBehaviorLeerWhistle.h"
#include "towns/NPCBehaviorPiggyBack.h"
#include "towns/NPCBehaviorPlayInstrument.h"
#include "qzPhysicsCharacter.h"
#include "qzAnimComponent.h"
#include "qzRandom.h"

namespace npc_ambient_test {

using fixture::AnbProperty;
using fixture::kAnbProperty_Bool;

// The bank SetUp writes and Make gives its characters. The tests with a walker, a rider or a
// costume write further banks of their own.
constexpr const char* kBank = "npcs/ambient.anb";

// A hero whose whistle and horn the test switches.
struct Musician : player_test::TestPlayer {
    using TestPlayer::TestPlayer;
    // Both answers come straight from the flags below, so a test can start and stop a whistle or a
    // horn between two steps without driving the hero's input or animation.
    bool IsWhistling() const override { return whistling; }
    bool IsBlowingHorn() const override { return horn; }
    bool whistling = false, horn = false;
};

// Make builds a character from a keyed spawn point, whose "behavior" key picks the component under
// test. Tests then steer the hero or the component's fields and read the result from the sprite's
// current sequence.
class NPCAmbientTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        fixture::AnbRecipe bank = fixture::StillsBank({"idle", "walk", "leer", "powerUpIntroCharge",
                                                       "powerUpTransition", "powerUpIdle", "idleCombat",
                                                       "idleStandingToCombat", "poseIntro", "pose"},
                                                      0xFF808080u);
        // Both marks go on the same frame, so a whistle or phrase reaches its notes and its sound
        // together, 0.1 s after it starts.
        const AnbProperty notes{"notes", kAnbProperty_Bool, {1}}, sfx{"sfx", kAnbProperty_Bool, {1}};
        const AnbProperty robe{"robe_off", kAnbProperty_Bool, {1}};
        // Sound and notes on the second of three frames; the robe comes off on the second of four.
        fixture::AnbSequence whistle{"whistle", {{0, 0.1f, {}}, {0, 0.1f, {notes, sfx}}, {0, 0.1f, {}}}, {}};
        fixture::AnbSequence phrase = whistle;
        phrase.name = "timeOut";
        fixture::AnbSequence robed{"idleRobedToCombat", {{0, 0.1f, {}}, {0, 0.1f, {robe}}, {0, 0.1f, {}}, {0, 0.1f, {}}}, {}};
        bank.sequences.insert(bank.sequences.end(), {whistle, phrase, robed});
        WriteBank(kBank, bank);
        WriteBank("enemies/boltEnding.anb", fixture::StillsBank({"robeIdle"}));
        BuildStage(fixture::LevelDesc());
        m_env->m_culling = 0;
        // A test may change the player type or the dialogue flags and leave them so, since the
        // next test's record is wiped here before it builds a character.
        Slot() = SaveSlotRecord();
    }
    void TearDown() override {
        // The heroes were built on m_env, so they are destroyed before the base fixture tears the
        // stage down.
        m_musicians.clear();
        HeroStageFixture::TearDown();
    }
    static SaveSlotRecord& Slot() { return SaveManager::Get()->GetActiveRecord(); }
    // The caller's keys come first and the bank and behavior are added after them. The position
    // goes both into the point's record and to the constructor, so the two agree. "idle" is
    // started by hand, giving the tests a known sequence to begin from.
    NPC* Make(const char* behavior, float x = 0.0f, std::vector<std::pair<const char*, const char*>> keys = {}) {
        keys.push_back({NPC::kAnimProperty, kBank});
        keys.push_back({"behavior", behavior});
        qzSpawnPoint* point = MakeKeyedPoint(keys);
        point->m_record.m_x = x;
        auto* npc = new NPC(m_env.get(), point, qzVec3(x, 0.0f, 0.0f), qzVec3(1.0f, 1.0f, 1.0f), 0, 0);
        npc->m_sprite->Play("idle", -1, 1.0f);
        qzEntity::AddChild(m_env->GetRootEntity(), npc);
        return npc;
    }
    Musician* AddMusician(const qzVec3& at) {
        // m_musicians owns the hero and the stage is handed the bare pointer, so the returned
        // pointer is good until TearDown clears the list.
        m_musicians.emplace_back(new Musician(m_env.get(), nullptr, at, player_test::kArmouredTuning, 0));
        Musician* hero = m_musicians.back().get();
        hero->m_objectType = OBJECTTYPE_PLAYER;
        m_env->AddPlayer(hero, true);
        hero->Activate();
        return hero;
    }
    // Counts direct children of the root without asking whether they are dead, so a killed one
    // still counts for as long as it remains a child.
    template <typename T>
    int Count() const {
        int n = 0;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* e) { n += dynamic_cast<T*>(e) != nullptr; });
        return n;
    }
    template <typename T>
    void KillAll() {
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* e) {
            if (auto* t = dynamic_cast<T*>(e)) t->Kill();
        });
    }
    // Gives the sequence by name so that a failed check prints what was playing. "walk" is not in
    // the list and comes back as "?", like any other name missing here.
    static std::string Sequence(const NPC* npc) {
        for (const char* name : {"idle", "leer", "whistle", "timeOut", "powerUpIntroCharge", "powerUpTransition",
                                 "powerUpIdle", "idleCombat", "idleStandingToCombat", "idleRobedToCombat",
                                 "poseIntro", "pose"}) {
            if (npc->m_sprite->IsSequence(name)) return name;
        }
        return "?";
    }
    std::vector<std::unique_ptr<Musician>> m_musicians;
};

TEST_F(NPCAmbientTest, AboutOneLoitererInNineLeersAndAllWhistleBackAtAWhistler) {
    Musician* hero = AddMusician(qzVec3(5.0f, 0.0f, 0.0f));
    hero->FaceRight();  // his back to the loiterers on his left
    // A fixed seed makes the draws the same on each run. One in nine of 270 is 30, and the bounds
    // below allow 15 either way.
    g_random.Seed(7);
    std::vector<NPC*> loiterers;
    int armed = 0;
    for (int i = 0; i < 270; ++i) {
        loiterers.push_back(Make("leerWhistle"));
        armed += loiterers.back()->FindComponent<NPCBehaviorLeerWhistle>()->m_armed;
    }
    EXPECT_GT(armed, 15);
    EXPECT_LT(armed, 45);
    Step(20);
    int whistling = 0;
    // An armed one may have got from the leer to the whistle within the 20 steps, so either
    // sequence counts as started.
    for (NPC* npc : loiterers) whistling += Sequence(npc) == "whistle" || Sequence(npc) == "leer";
    EXPECT_EQ(whistling, armed) << "only the armed ones start on a back turned to them";

    hero->whistling = true;
    // One step is enough, and the check takes in the unarmed ones too: a whistling hero is
    // answered whatever the draw was.
    Step(1);
    for (NPC* npc : loiterers) ASSERT_EQ(Sequence(npc), "whistle");
    hero->whistling = false;
    // Half a second carries the 0.3 s whistle past its notes frame.
    Step(30);
    EXPECT_GT(Count<MusicNote>(), 0) << "whistles give off notes";
}

TEST_F(NPCAmbientTest, ALoitererLeersOnlyBetweenNearAndFar) {
    Musician* hero = AddMusician(qzVec3(0.0f, 0.0f, 0.0f));
    struct Case {
        float dx;
        bool leers;
    };
    // The pairs close in on both limits: 1.5 is still too near and 1.6 is not, 17.5 is still in
    // reach and 17.6 is not.
    for (const Case c : {Case{1.5f, false}, Case{1.6f, true}, Case{17.5f, true}, Case{17.6f, false}}) {
        SCOPED_TRACE(c.dx);
        hero->SetPosition(qzVec3(c.dx, 0.0f, 0.0f));
        // The hero stands to the right of the loiterer at 0, so facing right turns his back.
        hero->FaceRight();
        NPC* npc = Make("leerWhistle");
        auto* leer = npc->FindComponent<NPCBehaviorLeerWhistle>();
        // Armed by hand, so that the outcome depends on the distance and not on the one-in-nine
        // draw.
        leer->m_armed = 1;
        Step(20);
        EXPECT_EQ(Sequence(npc) != "idle", c.leers);
        EXPECT_FALSE(npc->IsFacingLeft()) << "he turns to the hero";
        // Looked at, he gives up the leer after a second.
        if (c.leers) {
            hero->FaceLeft();
            // 90 steps are 1.5 s, comfortably past the second he takes to give up. He is disarmed
            // as well, not just put back to idle.
            Step(90);
            EXPECT_EQ(Sequence(npc), "idle");
            EXPECT_EQ(leer->m_armed, 0);
        }
        npc->Kill();
        Step();
    }
}

TEST_F(NPCAmbientTest, EachEndOfANearbyHornGivesOnePhraseAndAJar) {
    struct Case {
        float dx;
        int phrases;
    };
    Musician* hero = AddMusician(qzVec3());
    // The musician stands at 0. The reach ends between 16 and 16.5, and the case at -3 shows that
    // a horn on his other side counts too.
    for (const Case c : {Case{16.0f, 1}, Case{16.5f, 0}, Case{-3.0f, 1}}) {
        SCOPED_TRACE(c.dx);
        hero->SetPosition(qzVec3(c.dx, 0.0f, 0.0f));
        NPC* npc = Make("playInstrument");
        int phrases = 0;
        // Two blasts show that the answer belongs to the end of each horn and is not given just
        // once.
        for (int blast = 0; blast < 2; ++blast) {
            hero->horn = true;
            Step(10);
            EXPECT_EQ(Sequence(npc), "idle") << "he waits for the horn to end";
            hero->horn = false;
            Step(1);
            phrases += Sequence(npc) == "timeOut";
            // 40 steps are about 0.67 s, long enough for the 0.3 s phrase to pass its sound frame
            // and fall back to idle.
            Step(40);
            EXPECT_EQ(Sequence(npc), "idle");
        }
        EXPECT_EQ(phrases, 2 * c.phrases);
        // The sound frame lasts 0.1 s, or six updates, yet a phrase may drop only one jar.
        EXPECT_EQ(Count<ItemPickup>(), 2 * c.phrases) << "a jar on each phrase's sound frame";
        // Jars left lying would be added to the next case's count.
        KillAll<ItemPickup>();
        npc->Kill();
        Step();
    }
}

TEST_F(NPCAmbientTest, TheBobStartsAtItsOffsetAndTheFishLeapsOnceAfterASecond) {
    // The cast gives both entries the type const char*; a bare nullptr beside a string would leave
    // the list without a common type, and the loop would not compile.
    for (const char* offset : {static_cast<const char*>(nullptr), "1.3"}) {
        NPC* npc = offset ? Make("hover", 0.0f, {{"offset", offset}}) : Make("hover");
        auto* hover = npc->FindComponent<NPCBehaviorHover>();
        const float phase = offset ? 1.3f : 0.0f;
        EXPECT_FLOAT_EQ(hover->m_time, phase);
        // An update of no time places the sprite without moving the phase on. At 1.3 the height is
        // 0.7 * sin(7.8 / 3.14159), about 0.43; with no offset it is 0.
        hover->Update(0.0f);
        EXPECT_FLOAT_EQ(npc->m_sprite->m_localOffset.y, 0.7f * std::sin(6.0f * phase / 3.14159265f));
    }
    NPC* fish = Make("fishJump", 0.0f);
    Step(60);
    EXPECT_FLOAT_EQ(fish->GetPosition().y, 0.0f) << "still for a second";
    float top = 0.0f;
    for (int i = 0; i < 180; ++i) {
        Step();
        top = std::max(top, fish->GetPosition().y);
    }
    // A leap at speed 12 under a pull of 14 peaks at 144 / 28, about 5.14.
    EXPECT_NEAR(top, 12.0f * 12.0f / (2.0f * 14.0f), 0.2f);
    // Two seconds or so after the leap it is back below its start; by the end of the three, free
    // flight gives 12 * 3 - 7 * 9 = -27, well under the bound.
    EXPECT_LT(fish->GetPosition().y, -10.0f) << "and falls away for good";
}

TEST_F(NPCAmbientTest, CreditsActorsKeepTheirIdleUntilTheirMarkThenPlayTheirChain) {
    struct Case {
        const char* behavior;
        float mark;
        const char* held;
    };
    for (const Case& c : {Case{"zubazCredits", 11.5f, "powerUpIdle"}, Case{"boltCredits", 12.0f, "idleCombat"},
                          Case{"kestrinCredits", 10.5f, "idleCombat"}}) {
        SCOPED_TRACE(c.behavior);
        NPC* npc = Make(c.behavior);
        auto* actor = npc->FindComponent<NPCBehaviorCreditsActor>();
        ASSERT_NE(actor, nullptr);
        // One update lands the timer exactly on the mark, and the actor must still be idle: the
        // chain begins only once the mark is passed.
        actor->Update(c.mark);
        EXPECT_EQ(Sequence(npc), "idle");
        // Waits up to 10 s for the sequence that ends the chain, so the lengths of the steps
        // between are not fixed here.
        for (int i = 0; i < 600 && Sequence(npc) != c.held; ++i) Step();
        EXPECT_EQ(Sequence(npc), c.held);
        EXPECT_FLOAT_EQ(npc->m_sprite->m_localOffset.x, 0.0f) << "the tremble ends centred";
    }
    // The reaper's ending has its own robed fighter.
    Slot().uPlayerType = PLAYERTYPE_VOROZER;
    // The player type has to be in the save before Make, since the component is looked for as soon
    // as the character is built.
    EXPECT_EQ(Make("boltCredits")->FindComponent<NPCBehaviorCreditsActor>(), nullptr);
}

TEST_F(NPCAmbientTest, TheRobeFliesOnEveryUpdateOfItsFrameAndTheCostumedScientistNeverTrembles) {
    NPC* robed = Make("boltCredits");
    auto* actor = robed->FindComponent<NPCBehaviorCreditsActor>();
    // The timer is put right on the mark, so the next step is the one that crosses it.
    actor->m_timer = 12.0f;
    Step(1);  // past the mark: the robe starts coming off
    ASSERT_EQ(Sequence(robed), "idleRobedToCombat");
    // The robed sequence has four frames of 0.1 s, or 24 steps, so 30 see it through to
    // "idleCombat".
    for (int i = 0; i < 30; ++i) Step();
    EXPECT_EQ(Sequence(robed), "idleCombat");
    // Unlike the musician's jar, the debris is not limited to one for the frame: 0.1 s at 60
    // updates a second gives six pieces.
    EXPECT_EQ(Count<Debris>(), 6) << "a 0.1 s frame falls on six updates";

    // Both fields are needed before Make, because the costume is already chosen when the component
    // is read below.
    Slot().uPlayerType = PLAYERTYPE_PLAGUE;
    Slot().uDialogueFlags = NPCBehaviorCreditsActor::kCostumeBit;
    // The costume's bank has the charge too: only the chain keeps him from trembling.
    WriteBank(NPCBehaviorCreditsActor::kCostumeBank,
              fixture::StillsBank({"idle", "poseIntro", "pose", "powerUpIntroCharge", "powerUpTransition", "powerUpIdle"}));
    NPC* scientist = Make("zubazCredits");
    auto* costumed = scientist->FindComponent<NPCBehaviorCreditsActor>();
    ASSERT_EQ(costumed->m_costume, 1);
    costumed->m_timer = 11.5f;
    // The offset is checked after each of the 200 steps, since a tremble that ended centred would
    // slip past a single check at the end.
    for (int i = 0; i < 200; ++i) {
        Step();
        ASSERT_FLOAT_EQ(scientist->m_sprite->m_localOffset.x, 0.0f) << i;
    }
    EXPECT_TRUE(scientist->m_sprite->IsSequence("pose"));
}

// A walker carrying a rider: the burdened pose holds through a one-frame step-off and goes after two frames.
TEST_F(NPCAmbientTest, AWalkersBurdenedPoseOutlastsAOneFrameStepOff) {
    // The rectangle is centred at height 1 with a half width of 1.2, which is what the box is
    // checked against below. All three sequences carry it, so the body stays when the pose
    // changes.
    const AnbProperty body = fixture::AnbRect("world_collision", 0.0f, 1.0f, 1.2f, 1.0f);
    fixture::AnbRecipe bank;
    bank.images = {fixture::SolidAnbImage(8, 8, 0xFF808080u)};
    for (const char* name : {"idle", "walk", "standOn"}) bank.sequences.push_back(fixture::StillAnbSequence(name, 2, {body}));
    WriteBank("npcs/walker.anb", bank);
    qzSpawnPoint* point = MakeKeyedPoint(
        {{NPC::kAnimProperty, "npcs/walker.anb"}, {NPC::kSequenceProperty, "idle"}, {"behavior", "piggyBack"}});
    auto* npc = new NPC(m_env.get(), point, qzVec3(), qzVec3(1.0f, 1.0f, 1.0f), 0, 0);
    qzEntity::AddChild(m_env->GetRootEntity(), npc);
    auto* walker = npc->FindComponent<NPCBehaviorPiggyBack>();
    ASSERT_NE(walker->m_box, nullptr);
    EXPECT_NEAR(walker->m_box->GetPosition().y, 1.0f, 1e-4f) << "the box lies on the frame's rectangle";
    // The tolerance is wider than for the height because the shape's skin may alter the extents
    // slightly.
    EXPECT_NEAR(walker->m_box->GetHalfExtents().x, 1.2f, 0.01f);  // with the shape's skin

    // The contact flags of each frame, and whether the burdened pose shows after it.
    const struct {
        bool onTop, burdened;
    } frames[] = {{true, true}, {false, true}, {true, true}, {false, true}, {false, false}};
    // In the third row the rider is back on, which must restart the count of frames off. Without
    // that the fourth row, the second frame off in total, would already drop the pose; only the
    // fifth, the second in a row, may.
    int i = 0;
    for (const auto& f : frames) {
        // The flags are written by hand and the behavior updated directly, with no stage step
        // between that could set the contacts anew.
        walker->m_box->m_touchingFlags = f.onTop ? kTouching_Up : 0;
        walker->Update(kStep);
        EXPECT_EQ(npc->m_sprite->IsSequence("standOn"), f.burdened) << "frame " << i;
        EXPECT_STREQ(npc->m_idleSequence, f.burdened ? "standOn" : "idle") << "frame " << i;
        EXPECT_FLOAT_EQ(npc->m_walkSpeedScale, f.burdened ? 0.5f : 1.0f) << "frame " << i;
        ++i;
    }
}

// The ending's flight: hidden for its wait, then each leg of the path in its share of the time by length; a leg
// of no length is flown at once, and by day the flyer is gone at the path's end.
TEST_F(NPCAmbientTest, TheFlightSpreadsItsTimeOverThePathsLegsByLength) {
    fixture::LevelDesc level;
    // The legs are 3, 0 and 4 long, 7 in all. With TIME at 7 each unit takes a second, so the legs
    // end at 3, 3 and 7 s.
    level.paths.push_back(fixture::StraightSpline("flight", {{0, 0, 0}, {3, 0, 0}, {3, 0, 0}, {3, 4, 0}}, 0.5f));
    // This replaces the empty stage from SetUp, so culling has to be switched off again.
    BuildStage(level);
    m_env->m_culling = 0;
    WriteBank(NPCBehaviorKestrinCarry::kRiderBank, fixture::StillsBank({"passedOutHeld"}));
    struct Case {
        const char* startWait;
        float hiddenFor;  // the wait, then the start wait standing at the path's start
    };
    for (const Case& c : {Case{"0", 0.5f}, Case{"1", 1.5f}}) {
        SCOPED_TRACE(c.startWait);
        NPC* npc = Make("kestrinCarry", 0.0f, {{"PATH", "flight"}, {"TIME", "7"}, {"WAIT", "0.5"}, {"START_WAIT", c.startWait}});
        auto* flight = npc->FindComponent<NPCBehaviorKestrinCarry>();
        ASSERT_NE(flight, nullptr);
        ASSERT_NE(flight->m_path, nullptr);
        std::vector<float> legEnds;
        float shownAt = -1.0f, t = 0.0f;
        int32_t segment = 0;
        // The 12 s limit leaves room for the longer case, which needs 1.5 s of waiting and 7 s of
        // flight.
        for (int i = 0; i < 60 * 12 && flight->m_stateMachine.GetState() != NPCBehaviorKestrinCarry::kState_Gone; ++i) {
            Step();
            t += kStep;
            if (shownAt < 0.0f && flight->m_stateMachine.GetState() == NPCBehaviorKestrinCarry::kState_Flying) shownAt = t;
            // A loop and not a single test, because the segment can move on by two in one step
            // when the leg of no length is skipped; both ends then get the same time.
            while (segment < flight->m_segment) {
                legEnds.push_back(t - shownAt);
                ++segment;
            }
        }
        EXPECT_NEAR(shownAt, c.hiddenFor, 0.05f);
        ASSERT_EQ(legEnds.size(), 3u);
        EXPECT_NEAR(legEnds[0], 3.0f, 0.1f);
        EXPECT_NEAR(legEnds[1], 3.0f, 0.1f) << "the leg of no length takes no time";
        EXPECT_NEAR(legEnds[2], 7.0f, 0.1f);
        EXPECT_EQ(flight->m_stateMachine.GetState(), NPCBehaviorKestrinCarry::kState_Gone);
        EXPECT_NEAR(npc->GetPosition().y, 4.0f, 1e-3f);
        // The state is already gone when the loop stops, but the sprite is checked only after one
        // more step.
        Step();
        EXPECT_FALSE(npc->m_sprite->m_visible) << "gone at the path's end by day";
        npc->Kill();
        Step();
    }
}

}  // namespace npc_ambient_test
