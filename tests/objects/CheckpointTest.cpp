/*
 * Tests how a gem checkpoint lights, cracks, breaks, pays out gems and moves the respawn record. A
 * test builds a stage from level nodes with text keys, then drives the checkpoint by placing a
 * hero in its box, calling Activate or sending hits straight to its combat component. Results are
 * read from the checkpoint, its spawn point, the session's respawn record and the gems and sounds
 * counted by the fixture. The spawn point outlives the object: after a hit its first value is the
 * health left, or -1 once broken, and its second is 1 while lit, so a checkpoint rebuilt from it
 * resumes that state.
 */
#include "objects/GemCheckpoint.h"

#include <gtest/gtest.h>

#include "heroes/LeechOrb.h"
#include "objects/HeroStageFixture.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "qzAnimComponent.h"
#include "qzSpawnManager.h"
#include "qzSpawnPoint.h"

namespace checkpoint_test {

// Frames last 0.05 s, so a two-frame ignite sequence is over after 0.1 s. The cracks sequence
// needs three frames because its frame index follows the damage taken: 1 after the first hit and 2
// after the second.
fixture::AnbRecipe CheckpointBank() {
    fixture::AnbRecipe bank;
    bank.images = {fixture::SolidAnbImage(1, 1, 0xffffffffu)};
    const fixture::AnbProperty flame{"flame_point", fixture::kAnbProperty_Point, {0, 30}};
    auto add = [&](const char* name, int frames) {
        fixture::AnbSequence sequence{name, {}, {}};
        // Each frame carries the flame point at the same offset, so its position does not depend
        // on which frame is showing.
        for (int i = 0; i < frames; ++i) sequence.frames.push_back({0, 0.05f, {flame}});
        bank.sequences.push_back(sequence);
    };
    for (const char* name : {"base", "unlit", "broken", "unbreakable", "idleUnbreakable", "igniteUnbreakable"}) add(name, 2);
    add("cracks", 3);
    // The gem sequence names come from the checkpoint's own lookup, so the bank keeps matching if
    // a kind is added or renamed.
    for (int kind = 0; kind < GemCheckpoint::kGemKinds; ++kind) {
        add(GemCheckpoint::IgniteSequence(kind), 2);
        add(GemCheckpoint::IdleSequence(kind), 2);
    }
    return bank;
}

fixture::LevelPropertyDesc Key(const char* name, const char* value) { return {name, value}; }

class CheckpointTest : public HeroStageFixture {
protected:
    // The bank is written before a test builds its stage, so it is in place when the first
    // checkpoint is made.
    void SetUp() override {
        HeroStageFixture::SetUp();
        WriteBank(GemCheckpoint::kBank, CheckpointBank());
    }
    // Runs one step after building, so callers look for checkpoints in a stage that has already
    // been updated once.
    void Build(std::vector<fixture::LevelNodeDesc> nodes) {
        fixture::LevelDesc level;
        level.spawnNodes = std::move(nodes);
        BuildStage(level);
        Step();
    }
    std::vector<GemCheckpoint*> Checkpoints() const { return Objects<GemCheckpoint>(OBJECTTYPE_CHECKPOINT); }
    // Bypasses collision and does not step the stage, so several calls in a row land in the same
    // frame. The damage is 1 against a starting health of 3, which is why three accepted hits
    // break a checkpoint.
    static void Hit(Checkpoint* checkpoint, int32_t attackKind = 1, uint32_t flags = 0) {
        HitInfo hit;
        hit.desc.damage = 1.0f;
        hit.desc.attackKind = attackKind;
        hit.desc.flags = flags;
        checkpoint->m_combat.ReceiveHit(0, hit);
    }
    // Returns a copy taken at the moment of the call, so a test has to ask again after anything
    // that may move the respawn point.
    static RespawnRecord Respawn() {
        RespawnRecord record;
        SessionManager::Get()->GetRespawnPoint(record);
        return record;
    }
};

TEST_F(CheckpointTest, WalkingIntoItsBoxLightsItAndMovesTheRespawnPointLeftOfIt) {
    Build({Node(OBJECTTYPE_CHECKPOINT, 160, 0, {Key("ORDER", "1"), Key("VALUE", "4")})});
    ASSERT_EQ(Checkpoints().size(), 1u);
    GemCheckpoint* checkpoint = Checkpoints()[0];
    const qzVec3 at = checkpoint->GetPosition();
    player_test::TestPlayer* hero = AddHero(at + qzVec3(-1.3f, 3.2f, 0.0f));  // just outside the 2.4-wide box
    Step();
    EXPECT_FALSE(checkpoint->m_activated);
    // Half the box's width is 1.2, so 1.1 to the left is inside where 1.3 was not. The hero is
    // moved rather than added anew, which shows that the step after entering does the lighting.
    hero->SetPosition(at + qzVec3(-1.1f, 7.1f, 0.0f));
    Step();
    EXPECT_TRUE(checkpoint->m_activated);
    EXPECT_EQ(Plays(Checkpoint::kSoundLit), 1);
    EXPECT_TRUE(checkpoint->m_anim->IsSequence("igniteRuby"));
    EXPECT_FLOAT_EQ(checkpoint->m_spawnPoint->m_objectValues[1], 1.0f);
    const RespawnRecord record = Respawn();
    EXPECT_EQ(record.m_set, 1);
    // The hero comes back 0.6 to the left of the checkpoint and a hair above its base, and the
    // order and stage are stored with the position.
    EXPECT_FLOAT_EQ(record.m_x, at.x - 0.6f);
    EXPECT_FLOAT_EQ(record.m_y, at.y + 0.00075f);
    EXPECT_EQ(record.m_order, 1);
    EXPECT_EQ(record.m_state, GAMESTATE_PLAINS);
    // Eight steps of 1/60 s are about 0.13 s, more than the 0.1 s the ignite sequence lasts in the
    // test bank.
    Step(8);
    EXPECT_TRUE(checkpoint->m_anim->IsSequence("idleRuby")) << "ignite runs once, then the idle loop";
}

TEST_F(CheckpointTest, ThreeHitsCrackThenBreakARubyAndPayOnlyOnce) {
    Build({Node(OBJECTTYPE_CHECKPOINT, 160, 0, {Key("ORDER", "1"), Key("VALUE", "4")})});
    GemCheckpoint* checkpoint = Checkpoints()[0];
    qzSpawnPoint* point = checkpoint->m_spawnPoint;
    Hit(checkpoint);
    EXPECT_TRUE(checkpoint->m_activated) << "a hit lights it";
    EXPECT_EQ(checkpoint->m_cracksAnim->GetFrameIndex(), 1u);
    EXPECT_FLOAT_EQ(point->m_objectValues[0], 2.0f);
    // Bit 25 brings in the hit cooldown. Plain hits land back to back in the other tests, while of
    // two such flagged hits in the same frame the first counts and the second is refused.
    Hit(checkpoint, 1, 1u << 25);
    EXPECT_EQ(checkpoint->m_cracksAnim->GetFrameIndex(), 2u);
    EXPECT_EQ(Plays(Checkpoint::kSoundDamaged), 2);
    Hit(checkpoint, 1, 1u << 25);
    EXPECT_FLOAT_EQ(checkpoint->m_combat.m_health, 1.0f) << "the hit cooldown keeps the same kind of hit out";
    // Sixty-one steps, just over a second, let the cooldown run out. Health is still 1 here, so
    // the next accepted hit breaks the checkpoint.
    Step(61);
    Hit(checkpoint);
    EXPECT_TRUE(checkpoint->m_broken);
    EXPECT_FALSE(checkpoint->IsAlive());
    EXPECT_EQ(Plays(Checkpoint::kSoundBroken), 1);
    // Breaking overwrites the health on the spawn point with -1 and clears its lit value, so a
    // broken checkpoint no longer counts as a place to respawn.
    EXPECT_FLOAT_EQ(point->m_objectValues[0], -1.0f);
    EXPECT_FLOAT_EQ(point->m_objectValues[1], 0.0f);
    // 750: one gem of 200 held still, then a ring of 550 / 50 = 11 gems of 50.
    EXPECT_EQ(GemsByKind(), (std::vector<int>{0, 0, 0, 0, 11, 1}));
    EXPECT_EQ(point->m_gameFlag, 0) << "the reward is spent";

    // Rebuilt from its point: broken, and nothing more to pay.
    auto* again = new GemCheckpoint(m_env.get(), point, point->GetSpawnPosition());
    qzEntity::AddChild(m_env->GetRootEntity(), again);
    EXPECT_TRUE(again->m_broken);
    // Removes the gems of the first payout, so that the count below shows just what the rebuilt
    // checkpoint pays.
    ClearGems();
    Hit(again);
    EXPECT_EQ(GemsByKind(), (std::vector<int>{0, 0, 0, 0, 0, 0}));
}

TEST_F(CheckpointTest, GemKindPaysItsValueAndAnUnknownValueActsAsSilver) {
    // Silver 210: one 200 and a ring of ten 1s; Sapphire 250: 200 and ten 5s; Diamond 1000: 200 and four 200s.
    const struct { const char* value; std::vector<int> gems; } cases[] = {
        {"0", {10, 0, 0, 0, 0, 1}}, {"9", {10, 0, 0, 0, 0, 1}}, {"-2", {10, 0, 0, 0, 0, 1}},
        {"1", {0, 10, 0, 0, 0, 1}}, {"5", {0, 0, 0, 0, 0, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Build({Node(OBJECTTYPE_CHECKPOINT, 160, 0, {Key("VALUE", c.value)})});
        GemCheckpoint* checkpoint = Checkpoints()[0];
        for (int i = 0; i < 3; ++i) Hit(checkpoint);
        EXPECT_EQ(GemsByKind(), c.gems);
    }
}

TEST_F(CheckpointTest, IgnoredAttacksTakeNothing) {
    Build({Node(OBJECTTYPE_CHECKPOINT, 160, 0)});
    GemCheckpoint* checkpoint = Checkpoints()[0];
    // None of these attack kinds may take health or light the checkpoint. The two hits after them
    // use kind 1, which does count elsewhere, so there it is the flag bit alone that gets the hit
    // refused.
    for (int32_t kind : {2, 7, 10, 11, 16, 17, 18, 27, 28, 29, 32, 34}) Hit(checkpoint, kind);
    Hit(checkpoint, 1, 1u << 18);
    Hit(checkpoint, 1, 1u << 26);
    EXPECT_FLOAT_EQ(checkpoint->m_combat.m_health, 3.0f);
    EXPECT_FALSE(checkpoint->m_activated);
    // An accepted kind at the end shows that the checkpoint could still be damaged, so the
    // refusals above were not due to its state.
    Hit(checkpoint, 4);
    EXPECT_FLOAT_EQ(checkpoint->m_combat.m_health, 2.0f) << "the bash counts for every hero but the crowned one";
}

TEST_F(CheckpointTest, UnbreakableLightsAndShakesButNeverBreaks) {
    Build({Node(OBJECTTYPE_CHECKPOINT, 160, 0, {Key("UNBREAKABLE", "TRUE")})});
    GemCheckpoint* checkpoint = Checkpoints()[0];
    // Five hits are two more than would break an ordinary checkpoint. Each one plays the sound,
    // yet the health stays at 3 and no gems come out.
    for (int i = 0; i < 5; ++i) Hit(checkpoint);
    EXPECT_TRUE(checkpoint->m_activated);
    EXPECT_TRUE(checkpoint->IsAlive());
    EXPECT_FLOAT_EQ(checkpoint->m_combat.m_health, 3.0f);
    EXPECT_EQ(Plays(Checkpoint::kSoundUnbreakableHit), 5);
    EXPECT_GT(checkpoint->m_shakeTimer, 0.0f);
    EXPECT_TRUE(checkpoint->m_anim->IsSequence("igniteUnbreakable"));
    EXPECT_EQ(GemsByKind(), (std::vector<int>{0, 0, 0, 0, 0, 0}));
}

TEST_F(CheckpointTest, BreakingHandsTheRespawnToTheHighestLitWholeCheckpointElseTheStart) {
    // PLAYER at x 0, checkpoints of order 2 (x 160) and 3 (x 320).
    Build({Node(OBJECTTYPE_PLAYER, 0, 0), Node(OBJECTTYPE_CHECKPOINT, 96, 0, {Key("ORDER", "2")}),
           Node(OBJECTTYPE_CHECKPOINT, 192, 0, {Key("ORDER", "3")})});
    std::vector<GemCheckpoint*> found = Checkpoints();
    ASSERT_EQ(found.size(), 2u);
    // The order of the found list is not relied on, so the two are told apart by m_order.
    GemCheckpoint* second = found[0]->m_order == 2 ? found[0] : found[1];
    GemCheckpoint* third = second == found[0] ? found[1] : found[0];
    second->Activate();  // lit by walking in: whole, never damaged
    third->Activate();
    // The third checkpoint holds the highest order, so breaking it must pass the respawn down to
    // order 2, the one still lit and whole.
    for (int i = 0; i < 3; ++i) Hit(third);
    RespawnRecord record = Respawn();
    const qzVec3 secondNode = second->m_spawnPoint->GetSpawnPosition();
    // When the respawn is handed over, x is the node's own position, without the 0.6 shift that
    // walking into a checkpoint applies. The small lift in y stays.
    EXPECT_FLOAT_EQ(record.m_x, secondNode.x);
    EXPECT_FLOAT_EQ(record.m_y, secondNode.y + 0.00075f);
    EXPECT_EQ(record.m_order, 2);
    EXPECT_EQ(record.m_set, 1);

    // With both checkpoints broken the record falls back to the PLAYER node: 1.4 to its left, with
    // order -1 to say that no checkpoint holds it. The record still counts as set.
    for (int i = 0; i < 3; ++i) Hit(second);
    record = Respawn();
    qzSpawnPoint* start = Points()[0];
    ASSERT_EQ(start->m_objectType, static_cast<uint32_t>(OBJECTTYPE_PLAYER));
    EXPECT_FLOAT_EQ(record.m_x, start->GetSpawnPosition().x - 1.4f);
    EXPECT_EQ(record.m_order, -1);
    EXPECT_EQ(record.m_set, 1);
}

TEST_F(CheckpointTest, AHeroArrivingAtALitCheckpointStandsOnTheFloorItStandsOn) {
    Build({Node(OBJECTTYPE_CHECKPOINT, 160, 0, {Key("ORDER", "1")})});
    GemCheckpoint* checkpoint = Checkpoints()[0];
    const float floorTop = checkpoint->GetPosition().y;
    // The box's centre is 2 below the checkpoint and its half height is 2, so its top lies exactly
    // at the checkpoint's base.
    AddStaticBox(qzVec3(checkpoint->GetPosition().x, floorTop - 2.0f, 0.0f), qzVec3(40.0f, 2.0f, 1.0f));
    checkpoint->Activate();
    // The stage entered again after a death: the hero arrives at the respawn record.
    player_test::TestPlayer* hero = AddHero(qzVec3(0.0f, 50.0f, 0.0f));
    EXPECT_NEAR(hero->GetPosition().x, checkpoint->GetPosition().x - 0.6f, 0.001f);
    for (int frame = 0; frame < 60; ++frame) {
        hero->Update(kStep);
        Step();
    }
    // The hero's position is the centre of his body, so half its height is taken off to get his
    // feet.
    const float feet = hero->GetPosition().y - hero->GetBody()->GetHalfExtents().y;
    EXPECT_NEAR(feet, floorTop, 0.05f) << "centre " << hero->GetPosition().y << ", floor top " << floorTop;
}

TEST_F(CheckpointTest, WithoutAPlayerNodeTheRecordIsNotValid) {
    Build({Node(OBJECTTYPE_CHECKPOINT, 160, 0, {Key("ORDER", "1")})});
    GemCheckpoint* checkpoint = Checkpoints()[0];
    checkpoint->Activate();
    EXPECT_EQ(Respawn().m_set, 1);
    // Breaking the sole checkpoint leaves neither another lit one nor a PLAYER node to fall back
    // on, so the record is marked as not set.
    for (int i = 0; i < 3; ++i) Hit(checkpoint);
    EXPECT_EQ(Respawn().m_set, 0);
}

TEST_F(CheckpointTest, TheArmouredHerosDamagedCheckpointComesBackWithItsHealthAndCracks) {
    Build({Node(OBJECTTYPE_CHECKPOINT, 160, 0)});
    GemCheckpoint* checkpoint = Checkpoints()[0];
    Hit(checkpoint);
    Hit(checkpoint);
    qzSpawnPoint* point = checkpoint->m_spawnPoint;
    EXPECT_FLOAT_EQ(point->m_objectValues[0], 1.0f);
    // Two hits took the health from 3 to 1. The rebuilt checkpoint must read that 1 from the spawn
    // point and show crack frame 2 from it, without being hit itself.
    auto* rebuilt = new GemCheckpoint(m_env.get(), point, point->GetSpawnPosition());
    qzEntity::AddChild(m_env->GetRootEntity(), rebuilt);
    EXPECT_FLOAT_EQ(rebuilt->m_combat.m_health, 1.0f);
    EXPECT_EQ(rebuilt->m_cracksAnim->GetFrameIndex(), 2u);
    EXPECT_TRUE(rebuilt->m_activated) << "lit by the first hit";
}

TEST_F(CheckpointTest, TheTallyKeepsTenCheckpointsAndTheirState) {
    std::vector<fixture::LevelNodeDesc> nodes;
    for (int i = 0; i < 11; ++i) {
        // Orders run from 1 to 11, one above the node's index. The second node gets a gem value
        // outside the known range, the others get 3.
        nodes.push_back(Node(OBJECTTYPE_CHECKPOINT, 160.0f * i, 0,
                             {Key("ORDER", std::to_string(i + 1).c_str()), Key("VALUE", i == 1 ? "7" : "3")}));
    }
    Build(nodes);
    std::vector<qzSpawnPoint*> points = Points();
    // The state is written straight to the spawn points, because SaveStageState takes it from
    // there and packs it into the session's records.
    points[0]->m_objectValues[0] = -1.0f;  // broken
    points[2]->m_objectValues[1] = 1.0f;   // lit
    m_env->SaveStageState();
    SessionManager* session = SessionManager::Get();
    EXPECT_EQ(session->m_checkpointValue, 10) << "the eleventh node has no record";
    const Checkpoint::NodeInfo broken = Checkpoint::ReadNodeInfo(session->m_checkpoints[0]);
    EXPECT_EQ(broken.broken, 1);
    EXPECT_EQ(broken.lit, 0);
    EXPECT_EQ(broken.gemKind, 3);
    EXPECT_EQ(broken.order, 1);
    EXPECT_EQ(Checkpoint::ReadNodeInfo(session->m_checkpoints[1]).gemKind, 0) << "VALUE 7 acts as Silver";
    const Checkpoint::NodeInfo lit = Checkpoint::ReadNodeInfo(session->m_checkpoints[2]);
    EXPECT_EQ(lit.lit, 1);
    EXPECT_EQ(lit.broken, 0);
    EXPECT_EQ(lit.order, 3);
    EXPECT_EQ(Checkpoint::ReadNodeInfo(session->m_checkpoints[9]).order, 10);
}

TEST_F(CheckpointTest, IconSequenceFollowsTheRecord) {
    // The arguments are lit, broken, unbreakable and gem kind. The kind matters for a lit
    // checkpoint that can break; the broken, unbreakable and unlit names do not include it.
    EXPECT_STREQ(Checkpoint::GetSequenceName(false, true, false, 2), "broken");
    EXPECT_STREQ(Checkpoint::GetSequenceName(true, false, false, 2), "idleEmerald");
    EXPECT_STREQ(Checkpoint::GetSequenceName(true, false, true, 2), "idleUnbreakable");
    EXPECT_STREQ(Checkpoint::GetSequenceName(false, false, false, 5), "unlit");
}

// In a save that has finished the game, the reaper's checkpoint lets out three orbs as it lights, each flying
// to the nearest hero; before that, or for the other heroes, none.
TEST_F(CheckpointTest, TheReaperAfterAFinishedGameLightsOrbsFromACheckpoint) {
    // The first row meets both conditions. The other two drop one each, the finished game and then
    // the hero, so either one missing is enough to stop the orbs.
    const struct { uint32_t hero; uint32_t completed; size_t orbs; } cases[] = {{2, 1, 3}, {2, 0, 0}, {0, 1, 0}};
    for (const auto& c : cases) {
        SaveManager::Get()->GetActiveRecord().uPlayerType = c.hero;
        SaveManager::Get()->GetActiveRecord().uGameCompleteCount = c.completed;
        Build({Node(OBJECTTYPE_CHECKPOINT, 160, 0, {Key("ORDER", "1")})});
        GemCheckpoint* checkpoint = Checkpoints()[0];
        const qzVec3 at = checkpoint->GetPosition();
        player_test::TestPlayer* hero = AddHero(at + qzVec3(-1.3f, 3.2f, 0.0f));
        Step();
        hero->SetPosition(at + qzVec3(-1.1f, 7.1f, 0.0f));
        Step();
        ASSERT_TRUE(checkpoint->m_activated) << "hero " << c.hero << " completed " << c.completed;
        std::vector<LeechOrb*> orbs;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (auto* orb = dynamic_cast<LeechOrb*>(child)) orbs.push_back(orb);
        });
        ASSERT_EQ(orbs.size(), c.orbs) << "hero " << c.hero << " completed " << c.completed;
        // Offsets from the checkpoint's position, in the order the orbs are found among the root's
        // children. The match is tight because the orbs are checked right after the step that lit
        // the checkpoint.
        const qzVec3 offsets[] = {{-1.4f, 4.0f, 0.0f}, {-0.9f, 5.1f, 0.0f}, {1.2f, 3.6f, 0.0f}};
        for (size_t i = 0; i < orbs.size(); ++i) {
            EXPECT_NEAR(orbs[i]->GetPosition().x, at.x + offsets[i].x, 1e-4f) << "orb " << i;
            EXPECT_NEAR(orbs[i]->GetPosition().y, at.y + offsets[i].y, 1e-4f) << "orb " << i;
            EXPECT_EQ(orbs[i]->m_kind, 2);
            EXPECT_EQ(orbs[i]->m_target.Get(), hero);
            EXPECT_EQ(orbs[i]->GetState(), LeechOrb::kStateFly) << "started";
        }
        // The next row builds a new stage, so the heroes of this one are dropped first.
        m_heroes.clear();
    }
}

}  // namespace checkpoint_test
