/*
 * Steps a companion by hand in fixed frames and checks its states, targets, sweat, sounds and hit
 * responses through its own fields. The fixture's set-up writes small animation banks into the
 * test folder before a companion is built, and its helpers hang companions, treasures and pushers
 * under the environment's root entity. Many tests first run twelve frames to get from settling to
 * following, then change one input and run one or two more, because a state is requested on one
 * update and entered on the next. Killed entities leave the tree only when the root deletes its
 * marked children. The last test needs no fixture and checks a bit counting helper.
 */
#include "player/FriendlyCompanion.h"

#include "objects/Checkpoint.h"
#include "tables/ObjectType.h"
#include "objects/ProximitySource.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "objects/TreasurePickup.h"
#include "player/PlayerFixture.h"
#include "player/PlayerUtil.h"
#include "player/SweatEmitters.h"
#include "qzParticleEffect.h"
#include "qzParticleEffectComponent.h"
#include "qzParticleSystem.h"
#include "qzRenderPass.h"
#include "qzSoundEvent.h"
#include "sound/qzEventSystem.h"

using namespace player_test;

namespace {
// An entity pushing a player away whose push lasts while its value stays positive.
struct Pusher : qzEntity, ProximitySource {
    explicit Pusher(qzEnv* env) : qzEntity(env, nullptr) {}
    // Reads the public field, so a test can end the push by writing 0 to it while the entity
    // itself stays in the tree.
    float GetProximityValue() const override { return value; }
    float value = 1.0f;
};

// Emitters come in pairs: index 0 sits on the positive x side and index 1 mirrors it, so 0 and 1
// are the indices to pass.
bool Running(const FriendlyCompanion* companion, int i) { return SweatEmitters::IsRunning(companion->m_pSweat[i]); }

struct FriendlyCompanionTest : PlayerTest {
    void SetUp() override {
        PlayerTest::SetUp();
        // One recipe is written under three file names, so the timings do not depend on which of
        // them a companion loads.
        fixture::AnbRecipe bank;
        bank.images = {fixture::SolidAnbImage(1, 1, 0xffffffffu)};
        // Two frames of 0.1 s make each of these 0.2 s long. The reversed turn test needs at least
        // two, so that the last frame differs from the first.
        for (const char* name : {"idle", "turn", "excited", "celebrate", "lift", "lift2", "idleStandingFootwork"}) {
            bank.sequences.push_back({name, {{0, 0.1f, {}}, {0, 0.1f, {}}}, {}});
        }
        // Long enough for the landing sound at 0.46 s.
        bank.sequences.push_back({"introJumpIn", std::vector<fixture::AnbFrame>(8, {0, 0.1f, {}}), {}});
        // The faint sinks until the third frame.
        bank.sequences.push_back({"death", {{0, 0.1f, {}}, {0, 0.1f, {}}, {0, 0.1f, {}}}, {}});
        m_folder->Write("NPCs/tolvinFairy.anb", fixture::WriteAnb(bank));
        m_folder->Write("playerCustom/friendlyFairy.anb", fixture::WriteAnb(bank));
        m_folder->Write("playerCustom/friendlyGhost.anb", fixture::WriteAnb(bank));
        fixture::AnbRecipe poof;
        poof.images = {fixture::SolidAnbImage(1, 1, 0xffffffffu)};
        poof.sequences = {{"omniPoof", {{0, 0.1f, {}}}, {}}};
        m_folder->Write("effects/poofs.anb", fixture::WriteAnb(poof));
        m_folder->Write(fixture::kDemoGemsBank, fixture::WriteAnb(fixture::DemoGemsBank()));
    }
    // A companion of the player's kind, listed under the root as the player builds it.
    FriendlyCompanion* Companion(Player* owner) {
        // Built directly and not through the owner's CreateCompanion, so these tests do not depend
        // on the session switch that would otherwise leave nothing built.
        auto* companion = new FriendlyCompanion(m_env, owner, owner->GetPosition(), FriendlyCompanion::kKindPlayer, false);
        qzEntity::AddChild(m_env->GetRootEntity(), companion);
        return companion;
    }
    TreasurePickup* Treasure(const qzVec3& at) {
        auto* treasure = new TreasurePickup(m_env, 0, nullptr, at);
        treasure->m_objectType = OBJECTTYPE_TREASURE_PICKUP;
        qzEntity::AddChild(m_env->GetRootEntity(), treasure);
        return treasure;
    }
    Pusher* PusherAt(const qzVec3& at) {
        auto* pusher = new Pusher(m_env);
        // The qualified name calls the base class version directly, without virtual dispatch.
        pusher->qzEntity::SetPosition(at);
        qzEntity::AddChild(m_env->GetRootEntity(), pusher);
        return pusher;
    }
    // The owner's companion, fainted because its owner just died.
    FriendlyCompanion* FaintedCompanion(TestPlayer* owner) {
        FriendlyCompanion* companion = Companion(owner);
        Run(companion, 12);
        // The owner gets no update of its own; writing the state is enough, because the companion
        // reads it. Of the two frames that follow, the first lets it notice the death and the
        // second lets it enter the faint.
        owner->m_stateMachine.m_state = 22;  // dead
        Run(companion, 2);
        return companion;
    }
    static void Run(FriendlyCompanion* companion, int frames) {
        // Only the companion is updated. Owners, pushers and treasures get no update from here, so
        // they stay where the test put them.
        for (int i = 0; i < frames; ++i) companion->Update(kFrame);
    }
};
}  // namespace

// A companion passes over a treasure that another companion is already after, but shares it when
// there is no other choice. The update order decides who picks first: c0 claims the first
// treasure, which leaves the second for c1.
TEST_F(FriendlyCompanionTest, EachPlayersCompanionPicksItsOwnTreasure) {
    TestPlayer* p0 = Make(nullptr, 0);
    TestPlayer* p1 = Make(nullptr, 1);
    FriendlyCompanion* c0 = Companion(p0);
    FriendlyCompanion* c1 = Companion(p1);
    Run(c0, 12);  // settle, then follow
    Run(c1, 12);
    ASSERT_EQ(c0->GetState(), FriendlyCompanion::kStateFollow);
    TreasurePickup* first = Treasure(qzVec3(1.0f, 1.0f, 0.0f));
    TreasurePickup* second = Treasure(qzVec3(-1.0f, 1.0f, 0.0f));
    Run(c0, 1);
    Run(c1, 1);
    EXPECT_EQ(c0->m_treasureTarget.Get(), first);
    EXPECT_EQ(c1->m_treasureTarget.Get(), second);
    // After one frame the seek is only requested; the current state would change on the next
    // update.
    EXPECT_EQ(c0->m_stateMachine.m_requestedState, FriendlyCompanion::kStateSeek);

    // With one treasure in range both take it; a dead target clears the reference.
    second->Kill();
    m_env->GetRootEntity()->DeleteMarkedChildren();
    // c1 is put back by hand: target cleared, follow requested, and the machine updated with zero
    // time so that the switch happens without any time passing. The next frame then searches
    // afresh.
    qzEntityRef::Set(&c1->m_treasureTarget, nullptr);
    c1->m_stateMachine.RequestState(FriendlyCompanion::kStateFollow);
    c1->m_stateMachine.Update(0.0f);
    Run(c1, 1);
    EXPECT_EQ(c1->m_treasureTarget.Get(), first);
    // c0 is not updated after this, so its target turns null through the reference itself when the
    // entity is deleted, not through the companion's own logic.
    first->Kill();
    m_env->GetRootEntity()->DeleteMarkedChildren();
    EXPECT_EQ(c0->m_treasureTarget.Get(), nullptr);
}

// The flag hides the companion within two frames, and 600 more frames, ten seconds, do not bring
// it back although its owner is alive. That is the difference from a faint, after which a living
// owner does bring it back.
TEST_F(FriendlyCompanionTest, FrozenCompanionStaysHiddenForGood) {
    TestPlayer* owner = Make();
    FriendlyCompanion* companion = Companion(owner);
    Run(companion, 12);
    companion->m_frozen = 1;
    Run(companion, 2);
    EXPECT_EQ(companion->GetState(), FriendlyCompanion::kStateHidden);
    Run(companion, 600);
    EXPECT_EQ(companion->GetState(), FriendlyCompanion::kStateHidden);
    EXPECT_FALSE(companion->m_pAnim->m_visible);
}

TEST_F(FriendlyCompanionTest, FaintsWithItsOwnerAndComesBackBesideIt) {
    TestPlayer* owner = Make();
    FriendlyCompanion* companion = FaintedCompanion(owner);
    EXPECT_EQ(companion->GetState(), FriendlyCompanion::kStateFaint);
    // Six seconds outlast the faint. With the owner still dead, it ends in the hidden state and
    // not in following.
    Run(companion, 6 * 60);
    EXPECT_EQ(companion->GetState(), FriendlyCompanion::kStateHidden);
    owner->m_stateMachine.m_state = Player::kStateIdle;
    Run(companion, 3);
    EXPECT_EQ(companion->GetState(), FriendlyCompanion::kStateFollow);
    EXPECT_TRUE(companion->m_pAnim->m_visible);
    const qzVec3 d = companion->GetPosition() - owner->GetPosition();
    // Only the height is checked, 1.4 above the owner give or take 0.1; the side on which it
    // returns is left open.
    EXPECT_NEAR(d.y, 1.4f, 0.1f);
}

// Both functions search below the given root and match by the owner's player index, with -1 as the
// answer when there is no match. Dismissing index 0 must leave the companion of index 1 alone.
TEST_F(FriendlyCompanionTest, DismissAndKindLookUpGoByPlayerIndex) {
    TestPlayer* p0 = Make(nullptr, 0);
    TestPlayer* p1 = Make(nullptr, 1);
    FriendlyCompanion* c0 = Companion(p0);
    Companion(p1);
    qzEntity* root = m_env->GetRootEntity();
    EXPECT_EQ(FriendlyCompanion::FindKindFor(root, 1), FriendlyCompanion::kKindPlayer);
    EXPECT_EQ(FriendlyCompanion::FindKindFor(root, 2), -1);
    FriendlyCompanion::DismissAllFor(root, 0);
    // The dismissed companion gets one update before it is expected to be dead. It must also be
    // deleted from the root before the look-up is asked again.
    Run(c0, 1);
    EXPECT_TRUE(c0->IsDead());
    root->DeleteMarkedChildren();
    EXPECT_EQ(FriendlyCompanion::FindKindFor(root, 0), -1);
    EXPECT_EQ(FriendlyCompanion::FindKindFor(root, 1), FriendlyCompanion::kKindPlayer);
}

TEST_F(FriendlyCompanionTest, SwitchIsOffByDefaultAndAfterEveryReset) {
    EXPECT_FALSE(FriendlyCompanion::IsSwitchOn());
    TestPlayer* owner = Make();
    owner->CreateCompanion(owner->GetPosition(), false);
    EXPECT_EQ(owner->m_pCompanion, nullptr);
    EXPECT_EQ(FriendlyCompanion::FindKindFor(m_env->GetRootEntity(), 0), -1) << "nothing is built";
    // The switch is an entry in the session's values, which is why a session reset turns it off
    // again.
    SessionManager::Get()->m_sessionValues[FriendlyCompanion::kSwitchValue] = 1;
    EXPECT_TRUE(FriendlyCompanion::IsSwitchOn());
    SessionManager::Get()->Reset();
    EXPECT_FALSE(FriendlyCompanion::IsSwitchOn());
}

// The one case is a kind 0 companion in the follow state, which answers a hit with a non-zero
// response. The player's kind answers 0 even while following, for both attack kinds tried.
TEST_F(FriendlyCompanionTest, NeverTakesHitsOutsideItsOneCase) {
    TestPlayer* owner = Make();
    FriendlyCompanion* companion = Companion(owner);
    auto* ghost = new FriendlyCompanion(m_env, owner, owner->GetPosition(), 0, false);
    qzEntity::AddChild(m_env->GetRootEntity(), ghost);
    Run(companion, 12);
    Run(ghost, 12);
    ASSERT_EQ(companion->GetState(), FriendlyCompanion::kStateFollow);
    ASSERT_EQ(ghost->GetState(), FriendlyCompanion::kStateFollow);
    for (int32_t attackKind : {0, 3}) {
        HitInfo hit;
        hit.desc.attackKind = attackKind;
        EXPECT_EQ(companion->GetHitResponse(hit), 0u) << "the player's companion, attack kind " << attackKind;
        EXPECT_NE(ghost->GetHitResponse(hit), 0u) << "the following ghost, attack kind " << attackKind;
    }
    // The request plus one update takes the ghost out of following, and the same ghost then
    // answers 0.
    ghost->m_stateMachine.RequestState(FriendlyCompanion::kStateSettle);
    Run(ghost, 1);
    EXPECT_EQ(ghost->GetHitResponse(HitInfo()), 0u) << "the ghost outside the follow state";
}

TEST_F(FriendlyCompanionTest, SweatEmittersStartIdleAtTheKindsOffsetsOverTheWorld) {
    TestPlayer* owner = Make();
    FriendlyCompanion* fairy = Companion(owner);
    auto* other = new FriendlyCompanion(m_env, owner, owner->GetPosition(), 1, false);
    qzEntity::AddChild(m_env->GetRootEntity(), other);
    struct Row {
        const FriendlyCompanion* companion;
        qzVec3 offset;
    } rows[] = {{fairy, qzVec3(0.14f, 0.6f, -0.8f)}, {other, qzVec3(0.5f, 0.2f, 0.0f)}};
    // The offset depends on the kind, and the second emitter mirrors only x. For the player's kind
    // that gives (0.14, 0.6, -0.8) and (-0.14, 0.6, -0.8).
    for (const Row& row : rows) {
        for (int i = 0; i < 2; ++i) {
            const qzParticleEffectComponent* sweat = row.companion->m_pSweat[i];
            ASSERT_NE(sweat, nullptr) << "kind " << row.companion->m_kind << " emitter " << i;
            const float side = i == 0 ? 1.0f : -1.0f;
            EXPECT_EQ(sweat->m_localOffset, qzVec3(side * row.offset.x, row.offset.y, row.offset.z))
                << "kind " << row.companion->m_kind << " emitter " << i;
            EXPECT_FALSE(Running(row.companion, i)) << "kind " << row.companion->m_kind << " emitter " << i;
            EXPECT_EQ(sweat->GetEffect()->m_passes[1], qzRenderPass::Get(SweatEmitters::kRenderPass));
        }
    }
}

TEST_F(FriendlyCompanionTest, FaintedCompanionSweatsWhileShownAndStopsWhenHiddenOrBack) {
    TestPlayer* owner = Make();
    FriendlyCompanion* companion = FaintedCompanion(owner);
    ASSERT_EQ(companion->GetState(), FriendlyCompanion::kStateFaint);
    EXPECT_FALSE(Running(companion, 0)) << "no sweat while it sinks";
    // Twenty more frames last about 0.33 s, longer than the whole 0.3 s sequence, so the animation
    // rests on its last frame, index 2, where the sweat runs.
    Run(companion, 20);
    ASSERT_EQ(companion->m_pAnim->GetFrameIndex(), 2u);
    EXPECT_TRUE(Running(companion, 0));
    EXPECT_TRUE(Running(companion, 1));
    // During the faint both emitters move to a point in front, with ApplyFacing giving its x for
    // the current facing. They keep their 0.14 to either side of that point, while y and z stay as
    // they were at the start.
    const float front = companion->ApplyFacing(0.5f);
    EXPECT_EQ(companion->m_pSweat[0]->m_localOffset, qzVec3(front + 0.14f, 0.6f, -0.8f));
    EXPECT_EQ(companion->m_pSweat[1]->m_localOffset, qzVec3(front - 0.14f, 0.6f, -0.8f));
    // The drops come from beside the companion, the offset counted once.
    qzParticleSystem::Update(m_env->GetParticleSystem(), kFrame);
    const qzVec3 at = companion->m_pSweat[0]->GetEffect()->m_transform.m_position;
    // If the offset were added twice, y would be out by 0.6, far more than the tolerance of
    // 0.0001.
    const qzVec3 expected = companion->m_transform.m_position + companion->m_pSweat[0]->m_localOffset;
    EXPECT_NEAR(at.x, expected.x, 1e-4f);
    EXPECT_NEAR(at.y, expected.y, 1e-4f);

    // Hiding stops both emitters at once, before any update. The two updates after that must not
    // start them again, although the owner is still dead.
    companion->SetVisible(false);
    EXPECT_FALSE(Running(companion, 0));
    EXPECT_FALSE(Running(companion, 1));
    Run(companion, 2);
    EXPECT_FALSE(Running(companion, 0)) << "a hidden companion does not sweat";
    companion->SetVisible(true);
    Run(companion, 1);
    EXPECT_TRUE(Running(companion, 0));

    owner->m_stateMachine.m_state = Player::kStateIdle;
    Run(companion, 2);
    EXPECT_NE(companion->GetState(), FriendlyCompanion::kStateFaint);
    EXPECT_FALSE(Running(companion, 0)) << "leaving the faint stops the sweat";
    EXPECT_FALSE(Running(companion, 1));
}

TEST_F(FriendlyCompanionTest, HopsOntoTheEntityPressingItsOwnerOnlyBelowFiveAndWithinSixteen) {
    // The rows sit close to both limits: 4.9 still hops and 5.0 does not, 15.9 still hops and 16.1
    // does not. Exactly sixteen is not covered.
    struct Case {
        float pressed;  // the owner's proximity value
        float distance;
        bool hops;
    } cases[] = {{0.0f, 4.0f, true}, {4.9f, 15.9f, true}, {5.0f, 4.0f, false}, {0.0f, 16.1f, false}};
    for (const Case& c : cases) {
        TestPlayer* owner = Make();
        FriendlyCompanion* companion = Companion(owner);
        Run(companion, 12);
        ASSERT_EQ(companion->GetState(), FriendlyCompanion::kStateFollow);
        // The extra 3 in z shows that depth does not count. At 15.9 in x the full distance would
        // be about 16.2, beyond the limit, and yet that row expects a hop.
        Pusher* pusher = PusherAt(companion->GetPosition() + qzVec3(c.distance, 0.0f, 3.0f));
        Player::SetProximitySource(owner, pusher);
        // Written after the source is set, so the row's value stands whatever the change of source
        // does to it.
        owner->m_proximity.m_accumulated = c.pressed;
        Run(companion, 1);
        EXPECT_EQ(companion->m_hopTarget.Get(), c.hops ? pusher : nullptr) << c.pressed << " at " << c.distance;
        EXPECT_EQ(companion->m_stateMachine.m_requestedState == FriendlyCompanion::kStateHopApproach, c.hops)
            << c.pressed << " at " << c.distance;
        EXPECT_EQ(companion->m_reactCooldown > 0.0f, c.hops) << "the hop starts the reaction cooldown";
        // Every row builds a new owner and companion. The old companion is deleted before the
        // player list is cleared, because it was built with a pointer to its owner.
        companion->Kill();
        pusher->Kill();
        m_env->GetRootEntity()->DeleteMarkedChildren();
        m_players.clear();
    }
}

TEST_F(FriendlyCompanionTest, HopTargetHoldsWhileItsProximityValueStaysPositive) {
    TestPlayer* owner = Make();
    FriendlyCompanion* companion = Companion(owner);
    Run(companion, 12);
    Pusher* pusher = PusherAt(companion->GetPosition() + qzVec3(3.0f, 0.0f, 0.0f));
    Player::SetProximitySource(owner, pusher);
    Run(companion, 2);
    ASSERT_EQ(companion->GetState(), FriendlyCompanion::kStateHopApproach);
    Run(companion, 10);
    EXPECT_EQ(companion->GetState(), FriendlyCompanion::kStateHopApproach);
    EXPECT_EQ(companion->m_hopTarget.Get(), pusher);

    // The entity stays alive and stays the owner's source; the value dropping to 0 is enough to
    // make the companion let go and follow again.
    pusher->value = 0.0f;
    Run(companion, 2);
    EXPECT_EQ(companion->GetState(), FriendlyCompanion::kStateFollow);
    EXPECT_EQ(companion->m_hopTarget.Get(), nullptr);
    // The tolerance is two frames, about 0.03 s, while the approach has already lasted more than
    // ten. The eight seconds therefore cannot have been running down since the approach began.
    EXPECT_NEAR(companion->m_reactCooldown, 8.0f, 2 * kFrame);

    // An entity that reports no value of its own holds while the owner's listener still tracks it.
    auto* plain = new qzEntity(m_env, nullptr);
    plain->SetPosition(companion->GetPosition() + qzVec3(3.0f, 0.0f, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), plain);
    Player::SetProximitySource(owner, plain);
    // Cleared by hand, so that what is left of the eight seconds cannot hold back the second hop.
    companion->m_reactCooldown = 0.0f;
    Run(companion, 2);
    ASSERT_EQ(companion->GetState(), FriendlyCompanion::kStateHopApproach);
    Run(companion, 10);
    EXPECT_EQ(companion->GetState(), FriendlyCompanion::kStateHopApproach);
    // The plain entity is not touched. Only the owner's tracking of it ends, and that alone drops
    // the target.
    Player::SetProximitySource(owner, nullptr);
    Run(companion, 2);
    EXPECT_EQ(companion->GetState(), FriendlyCompanion::kStateFollow);
}

TEST_F(FriendlyCompanionTest, AReversedTurnStartsFromItsLastFrameAndPlaysOut) {
    TestPlayer* owner = Make();
    FriendlyCompanion* companion = Companion(owner);
    Run(companion, 12);
    // Approaching a hop target it faces the target: one that moves far behind it turns it while it idles.
    Pusher* pusher = PusherAt(companion->GetPosition() + qzVec3(3.0f, 0.0f, 0.0f));
    Player::SetProximitySource(owner, pusher);
    Run(companion, 2);
    ASSERT_EQ(companion->GetState(), FriendlyCompanion::kStateHopApproach);
    ASSERT_FALSE(companion->IsFacingLeft());
    // The pusher is still alive and still the owner's source, so it remains a valid target. Only
    // its side changes, from 3 on the right to 20 on the left.
    pusher->qzEntity::SetPosition(companion->GetPosition() - qzVec3(20.0f, 0.0f, 0.0f));
    Run(companion, 1);
    ASSERT_TRUE(companion->IsFacingLeft());
    ASSERT_TRUE(companion->m_pAnim->IsSequence("turn"));
    EXPECT_EQ(companion->m_pAnim->GetFrameIndex(), 1u) << "the last of the turn's two frames";
    // At speed -1 the frames run down towards 0, so a start on frame 0 would leave almost nothing
    // of the turn to see.
    EXPECT_FLOAT_EQ(companion->m_pAnim->m_speed, -1.0f);
    // Backwards through both frames of 0.1 s: the whole 0.2 s plays.
    int frames = 0;
    // Only the animation is updated here, so the companion cannot switch sequences in between. The
    // limit of 60 stops the loop if the animation never ends.
    while (companion->m_pAnim->IsPlaying() && frames < 60) {
        companion->m_pAnim->Update(kFrame);
        ++frames;
    }
    // Two frames of 0.1 s take twelve updates; if only one of them played, the count would be
    // about six.
    EXPECT_NEAR(frames, 12, 1);
}

TEST_F(FriendlyCompanionTest, IntroSoundsPlayAtVolume06WithTheirPitch) {
    StartSound();
    TestPlayer* owner = Make();
    FriendlyCompanion* companion = Companion(owner);
    Run(companion, 2);
    companion->m_stateMachine.RequestState(FriendlyCompanion::kStateIntroJump);
    Run(companion, 1);
    ASSERT_EQ(companion->GetState(), FriendlyCompanion::kStateIntroJump);
    ASSERT_EQ(companion->m_introOffscreen, 0) << "the landing point is in view";
    // Together with the frame above this comes to about 0.52 s, after the landing sound but well
    // before the sequence ends at 0.8 s.
    Run(companion, 30);  // past the landing sound at 0.46 s
    struct Heard {
        int32_t id;
        float volume, pitch;
    };
    std::vector<Heard> heard;
    // The values are copied out during the walk, so the checks below do not hold on to any event.
    companion->m_sound.GetEvents().ForEach([&](qzSoundEvent* event) {
        heard.push_back({event->m_eventId, event->GetOwnVolume(), event->GetInstance()->GetPitch()});
    });
    ASSERT_EQ(heard.size(), 2u);
    for (const Heard& h : heard) {
        EXPECT_FLOAT_EQ(h.volume, 0.6f) << h.id;
        EXPECT_FLOAT_EQ(h.pitch, h.id == 308 ? 0.02f : 0.2f) << h.id;
    }
}

TEST_F(FriendlyCompanionTest, ACheckpointThatIgnoresHitsDrawsNoHop) {
    for (const bool ignores : {false, true}) {
        TestPlayer* owner = Make();
        FriendlyCompanion* companion = Companion(owner);
        Run(companion, 12);
        auto* checkpoint = new Checkpoint("Checkpoint", m_env, nullptr, companion->GetPosition() + qzVec3(3.0f, 0.0f, 0.0f));
        checkpoint->m_objectType = OBJECTTYPE_CHECKPOINT;
        checkpoint->m_combat.m_bIgnoreHits = ignores ? 1 : 0;
        qzEntity::AddChild(m_env->GetRootEntity(), checkpoint);
        // The checkpoint is handed over as already seen and the cooldown is zero, so the ignore
        // flag is the only difference between the two rounds.
        qzEntityRef::Set(&companion->m_checkpoint, checkpoint);
        companion->m_checkpointSeen = 1;
        companion->m_reactCooldown = 0.0f;
        Run(companion, 1);
        EXPECT_EQ(companion->m_hopTarget.Get(), ignores ? nullptr : checkpoint) << ignores;
        if (!ignores) {
            // A checkpoint that stops taking hits is no longer a valid target.
            Run(companion, 1);
            ASSERT_EQ(companion->GetState(), FriendlyCompanion::kStateHopApproach);
            // The flag is read again during the approach, not only when the target is picked.
            checkpoint->m_combat.m_bIgnoreHits = 1;
            Run(companion, 2);
            EXPECT_EQ(companion->m_hopTarget.Get(), nullptr);
        }
        companion->Kill();
        checkpoint->Kill();
        m_env->GetRootEntity()->DeleteMarkedChildren();
        m_players.clear();
    }
}

TEST_F(FriendlyCompanionTest, TheGroupsAddedColourReachesTheCompanion) {
    TestPlayer* owner = Make();
    m_env->AddPlayer(owner, true);
    owner->Activate();
    FriendlyCompanion* companion = Companion(owner);
    // The helper built this companion, not the owner, so both of the owner's links to it, the
    // pointer and the reference, are set by hand.
    owner->m_pCompanion = companion;
    qzEntityRef::Set(&owner->m_companionRef, companion);
    PlayerUtil::SetAllPlayersAddColour(0x00302010u);
    for (const qzAnimComponent* anim : {owner->m_pAnim, companion->m_pAnim}) {
        // The colour is split from the lowest byte up: 0x00302010 gives 0x10, 0x20 and 0x30.
        EXPECT_EQ(anim->m_sprite.m_addColour[0], 0x10);
        EXPECT_EQ(anim->m_sprite.m_addColour[1], 0x20);
        EXPECT_EQ(anim->m_sprite.m_addColour[2], 0x30);
    }
}

TEST(CountFlagBits, CountsTheBitsSharedWithTheMask) {
    struct Case {
        uint32_t flags, mask, count;
    } cases[] = {{0u, 0xffffffffu, 0u},          {0xffffffffu, 0xffffffffu, 32u}, {0xbu, 0x6u, 1u},
                 {0x80000001u, 0x80000000u, 1u}, {0xf0f0f0f0u, 0xff00ff00u, 8u},   {0xffffffffu, 0u, 0u}};
    // Only bits set in both values count: 0xb & 0x6 is 0x2, one bit, and 0xf0f0f0f0 & 0xff00ff00
    // is 0xf000f000, eight bits.
    for (const Case& c : cases) EXPECT_EQ(CountFlagBits(c.flags, c.mask), c.count) << std::hex << c.flags << " & " << c.mask;
}
