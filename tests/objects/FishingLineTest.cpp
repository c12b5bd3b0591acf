/*
 * Drives a fishing line through cast, sinking, waiting or landing, reeling and done, and measures
 * its timing, its catches and its effect on the camera. Cast hangs a new line on the holder, whose
 * transform the line follows, and FramesTo steps until a wanted state is reached. The fixture
 * remembers only the latest line, so a test that casts twice kills the first line and runs a frame
 * in between. Name codes live in the session singleton and speed up the line or fix its catch;
 * they have to be set before the phase they influence. A separate test checks the catch table
 * without a stage.
 */
#include "objects/FishingLine.h"

#include <gtest/gtest.h>

#include "combat/BlastFixture.h"
#include "fixture/qzRelicBanks.h"
#include "save/SessionManager.h"
#include "objects/Fish.h"
#include "objects/HookComponent.h"
#include "objects/LavaGooPool.h"
#include "qzAnimComponent.h"
#include "qzCameraShake.h"
#include "qzPhysicsCharacter.h"
#include "qzSpawnPoint.h"

namespace {
// The hero holding the rod: a bare entity whose transform the line follows.
struct Holder : LevelObject {
    Holder(tqEnv* env, const qzVec3& at) : LevelObject("Holder", env, nullptr, at) {}
};

class FishingLineTest : public BlastFixture {
protected:
    static constexpr float kTop = 5.0f;  // the holder's y; the rod tip is 2 above it

    void SetUp() override {
        BlastFixture::SetUp();
        m_folder->Write(fixture::kFishingRodBank, fixture::WriteAnb(fixture::FishingRodRecipe()));
        m_folder->Write(fixture::kFishBank, fixture::WriteAnb(fixture::FishRecipe()));
        m_folder->Write(fixture::kLavaPoolBank, fixture::WriteAnb(fixture::LavaPoolRecipe()));
        SessionManager::Get()->m_nameCodesActive = 1;
        m_holder = new Holder(m_env.get(), qzVec3(0.0f, kTop, 0.0f));
        qzEntity::AddChild(m_env->GetRootEntity(), m_holder);
    }
    void TearDown() override {
        // The singleton outlives the test, so codes left on would change later ones. Just these
        // two are cleared; a test that turns on another code has to add it here.
        for (uint32_t code : {FishingLine::kCodeFast, FishingLine::kCodeSmallCatch}) {
            SessionManager::Get()->SetNameCode(code, false);
        }
        BlastFixture::TearDown();
    }
    static void Code(uint32_t code) { SessionManager::Get()->SetNameCode(code, true); }

    FishingLine* Cast(bool faceLeft = false) {
        // The holder turns before the line is built, so that the line starts on the left. Nothing
        // turns the holder back, so a later Cast() keeps the side it faces by then.
        if (faceLeft) m_holder->FaceLeft();
        // The line keeps a pointer to the holder's transform, so the holder has to outlive it. The
        // offset puts the rod tip 1 ahead and 2 up, at y = 7.
        m_line = new FishingLine(m_env.get(), &m_holder->m_transform, nullptr, qzVec3(1.0f, 2.0f, 0.0f), 1, 0);
        qzEntity::AddChild(m_holder, m_line);
        return m_line;
    }
    // Frames until the line enters the state, or -1 within the limit.
    int FramesTo(int32_t state, int limit) {
        // Runs a frame before the first check, so the smallest result is 1. A failure gives -1,
        // which is why callers demand a value above 0.
        for (int frame = 1; frame <= limit; ++frame) {
            Run(1);
            if (m_line->GetState() == state) return frame;
        }
        return -1;
    }
    std::vector<Fish*> Catches() const {
        std::vector<Fish*> out;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            // The cast is unchecked and relies on the root's children being LevelObjects. A lava
            // fish is not listed, because the class name has to be exactly "Fish".
            if (auto* object = static_cast<LevelObject*>(child); child != m_holder && !child->IsDead()) {
                if (std::string(object->GetClassName()) == "Fish") out.push_back(static_cast<Fish*>(child));
            }
        });
        return out;
    }
    // Sinks into the pit below the view and waits there for a bite.
    void SinkIntoPit() {
        Cast();
        // ASSERT macros need a function returning void, so the line is reached through m_line and
        // not returned.
        ASSERT_GT(FramesTo(FishingLine::kStateWaiting, 180), 0);
    }
    float ShakeTime() {
        // An update of 0 s lets no time pass, so reading the shake does not shorten it. Without a
        // shake the result is 0.
        m_camera.Update(0.0f);
        const qzCameraShake* shake = m_camera.GetStrongestShake();
        return shake ? shake->GetTimeLeft() : 0.0f;
    }

    Holder* m_holder = nullptr;
    FishingLine* m_line = nullptr;
};
}  // namespace

TEST(FishCatchTable, SixteenRowsAndAKindWithoutARowReadsRowZero) {
    ASSERT_EQ(sizeof(Fish::kCatchTable) / sizeof(CatchRow), 16u);
    const CatchRow& large = Fish::kCatchTable[2];
    EXPECT_STREQ(large.name, "large");
    EXPECT_FLOAT_EQ(large.biteDelayMin, 5.0f);
    EXPECT_FLOAT_EQ(large.biteWindowMax, 0.9f);
    EXPECT_STREQ(Fish::kCatchTable[4].sequence, "dumbril");
    EXPECT_EQ(Fish::kCatchTable[8].itemId, 29);
    EXPECT_FLOAT_EQ(Fish::kCatchTable[9].biteDelayMax, 8.0f);
    EXPECT_EQ(Fish::kCatchTable[15].itemId, 62);
    EXPECT_STREQ(Fish::kCatchTable[14].sequence, "idle");
    // Compares addresses, so the fallback has to be row zero itself and not a row with equal
    // values. The last check shows that a valid kind still gets its own row.
    EXPECT_EQ(&Fish::GetCatchRow(Fish::kCatch_None), &Fish::kCatchTable[0]);
    EXPECT_EQ(&Fish::GetCatchRow(-1), &Fish::kCatchTable[0]);
    EXPECT_EQ(&Fish::GetCatchRow(12), &Fish::kCatchTable[12]);
}

TEST_F(FishingLineTest, IntoAPitItSinksBelowTheViewAndWaitsForABite) {
    Cast();
    EXPECT_FALSE(m_line->m_pHookAnim->m_visible);
    Run(6);
    EXPECT_TRUE(m_line->m_pHookAnim->m_visible) << "the hook shows after a twelfth of a second";
    EXPECT_TRUE(m_line->m_combat.m_pAttackShape->m_bActive);
    const int cast = FramesTo(FishingLine::kStateSinking, 60);
    // The six frames already run are added back: 30 / 60 is the half second of the cast.
    EXPECT_NEAR(cast + 6, 30, 1) << "half a second of cast";
    EXPECT_TRUE(m_line->m_pHookBody->GetCategoryBits() & FishingLine::kHookCategory);
    ASSERT_GT(FramesTo(FishingLine::kStateWaiting, 120), 0);
    EXPECT_LT(m_line->GetPosition().y, -16.0f) << "more than 4 below the view";
    EXPECT_GT(m_line->m_biteDelay, 0.0f);
    int shown = 0;
    // Each visible piece adds 1, since a bool counts as 0 or 1.
    for (uint32_t i = 0; i < m_line->m_segmentCount; ++i) shown += m_line->m_pSegments[i]->m_visible;
    EXPECT_GT(shown, 10) << "the line hangs down to the hook";
    EXPECT_FALSE(m_line->m_pBiteMark->m_visible);
}

TEST_F(FishingLineTest, GroundInViewThudsAndComesBack) {
    AddFloor(qzVec3(0.0f, -3.0f, 0.0f), qzVec3(30.0f, 0.5f, 1.0f));
    Cast();
    ASSERT_GT(FramesTo(FishingLine::kStateLanded, 120), 0);
    // Read in the frame the landing is first seen, before the shake has lost much of its time; the
    // tolerance of 0.02 is a little over one frame.
    EXPECT_NEAR(ShakeTime(), 0.2f, 0.02f) << "the thud shakes the camera";
    const int thud = FramesTo(FishingLine::kStateReeling, 60);
    EXPECT_NEAR(thud, 36, 1) << "0.6 s on the ground";
    ASSERT_GT(FramesTo(FishingLine::kStateDone, 120), 0);
    // The offset is negative while the hook hangs below the tip, so 0 or more means that it is
    // fully reeled in.
    EXPECT_GE(m_line->m_hookOffset, 0.0f);
    EXPECT_FALSE(m_line->m_pHookBody->GetCategoryBits() & FishingLine::kHookCategory);
    EXPECT_TRUE(Catches().empty());
}

TEST_F(FishingLineTest, ReelingBeforeTheBiteCatchesNothingAndReelingOutsideTheWaitDoesNothing) {
    Cast();
    Run(1);
    m_line->Reel();
    // Reel is only a request here; the frame that follows shows whether the line acted on it.
    Run(1);
    EXPECT_EQ(m_line->GetState(), FishingLine::kStateCast) << "only a waiting line reels";
    ASSERT_GT(FramesTo(FishingLine::kStateWaiting, 180), 0);
    // Makes sure that the bite is still to come, otherwise the empty reel below would prove
    // nothing.
    ASSERT_GT(m_line->m_biteDelay, 0.0f);
    m_line->Reel();
    Run(1);
    EXPECT_EQ(m_line->GetState(), FishingLine::kStateReeling);
    EXPECT_FALSE(m_line->m_bBiteTaken);
    EXPECT_TRUE(Catches().empty());
}

TEST_F(FishingLineTest, AReelInsideTheWindowLandsTheCatchAndAnExpiredWindowReelsInEmpty) {
    SinkIntoPit();
    // 0.05 s is three frames, so Run(3) ends the delay and opens the bite window without waiting
    // for the delay that was drawn.
    m_line->m_biteDelay = 0.05f;
    Run(3);
    ASSERT_GT(m_line->m_biteWindow, 0.0f);
    EXPECT_TRUE(m_line->m_pBiteMark->m_visible);
    const int32_t kind = m_line->m_catchKind;
    m_line->Reel();
    Run(1);
    EXPECT_EQ(m_line->GetState(), FishingLine::kStateReeling);
    EXPECT_FALSE(m_line->m_pBiteMark->m_visible);
    ASSERT_EQ(Catches().size(), 1u);
    EXPECT_EQ(Catches()[0]->m_kind, kind);
    EXPECT_EQ(Catches()[0]->m_pHook->GetLine(), m_line) << "it hangs on the hook";

    m_line->Kill();
    Run(1);
    SinkIntoPit();
    m_line->m_biteDelay = 0.05f;
    Run(3);
    const float window = m_line->m_biteWindow;
    ASSERT_GT(window, 0.0f);
    const int frames = FramesTo(FishingLine::kStateReeling, 120);
    // An untouched line reels by itself when the window ends: a window of 0.9 s, for example,
    // takes about 54 frames.
    EXPECT_NEAR(frames, window * 60.0f, 1.5f);
    EXPECT_FALSE(m_line->m_pBiteMark->m_visible);
    // The fish from the first half is still there, so a count of 1 means that the second line
    // added none.
    EXPECT_EQ(Catches().size(), 1u) << "the catch got away";
}

TEST_F(FishingLineTest, CodeFastMakesCastSinkThudReelAndBiteFaster) {
    AddFloor(qzVec3(0.0f, -3.0f, 0.0f), qzVec3(30.0f, 0.5f, 1.0f));
    Code(FishingLine::kCodeFast);
    Cast();
    EXPECT_NEAR(FramesTo(FishingLine::kStateSinking, 60), 6, 1) << "0.1 s cast";
    const float start = m_line->m_hookOffset;
    Run(1);
    // Sinking lowers the offset, so the start comes first: 2 * 24 / 60 = 0.8 in one frame.
    EXPECT_NEAR(start - m_line->m_hookOffset, 2.0f * 24.0f / 60.0f, 0.05f) << "double sink";
    ASSERT_GT(FramesTo(FishingLine::kStateLanded, 60), 0);
    EXPECT_NEAR(ShakeTime(), 0.1f, 0.02f);
    EXPECT_NEAR(FramesTo(FishingLine::kStateReeling, 60), 6, 1) << "0.1 s thud";
    const float reel = m_line->m_hookOffset;
    Run(1);
    // Reeling raises the offset again, at 40 a second or about 0.67 a frame.
    EXPECT_NEAR(m_line->m_hookOffset - reel, 40.0f / 60.0f, 0.01f) << "double reel";
}

TEST_F(FishingLineTest, CodeFastBringsTheBiteFiveTimesSoonerAndCodeSmallTakesTheMinimum) {
    Code(FishingLine::kCodeSmallCatch);
    SinkIntoPit();
    EXPECT_EQ(m_line->m_catchKind, Fish::kCatch_Small);
    // The small catch code replaces the drawn delay with the lower end of the row's range, which
    // makes an exact comparison possible.
    EXPECT_FLOAT_EQ(m_line->m_biteDelay, 0.8f) << "the row's minimum";
    m_line->Kill();
    Run(1);
    Code(FishingLine::kCodeFast);
    SinkIntoPit();
    // The small catch code is still on, so both apply: 0.8 * 0.2 = 0.16 s.
    EXPECT_FLOAT_EQ(m_line->m_biteDelay, 0.8f * 0.2f);
}

TEST_F(FishingLineTest, PlainLavaNearTheHookCatchesALavaFishButAHardenedPoolDoesNot) {
    Code(FishingLine::kCodeSmallCatch);
    // The hook comes to rest 1 right of the holder, below the view.
    auto* pool = new LavaGooPool(m_env.get(), nullptr, qzVec3(1.5f, -19.0f, 0.0f));
    pool->m_objectType = 61;  // LAVA_GOO_POOL, as its level node would
    qzEntity::AddChild(m_env->GetRootEntity(), pool);
    // Set before the line sinks, because the kind of catch is already settled when the wait
    // begins.
    pool->m_hardenTime = 12.0f;
    SinkIntoPit();
    // Confirms that the hook hangs close to the pool in height. Without this, the small fish could
    // be due to mere distance and not to the hardened lava.
    ASSERT_LT(std::abs(m_line->GetPosition().y - pool->GetPosition().y), 6.4f);
    EXPECT_EQ(m_line->m_catchKind, Fish::kCatch_Small) << "a hardened pool is no lava";
    m_line->Kill();
    Run(1);
    pool->m_hardenTime = 0.0f;
    SinkIntoPit();
    // The small catch code is still on, so plain lava takes precedence over it.
    EXPECT_EQ(m_line->m_catchKind, Fish::kCatch_Lava);
}

TEST_F(FishingLineTest, APointNamingNoCatchUsesTheTimesOfRowZero) {
    Code(FishingLine::kCodeSmallCatch);
    Cast();
    qzSpawnPoint spot;
    spot.m_record.m_state = kSpawnState_Spawned;
    // A spot without keys names no catch. It is handed to the line before the wait begins, since
    // the kind and the bite delay are chosen then.
    m_line->m_pFishingSpot = &spot;
    ASSERT_GT(FramesTo(FishingLine::kStateWaiting, 180), 0);
    EXPECT_EQ(m_line->m_catchKind, Fish::kCatch_None) << "passed on unchanged";
    EXPECT_FLOAT_EQ(m_line->m_biteDelay, Fish::kCatchTable[0].biteDelayMin);
    m_line->m_biteDelay = 0.01f;
    Run(1);
    // The window may already have lost the frame in which it opened, so the lower bound allows one
    // frame less.
    EXPECT_GE(m_line->m_biteWindow, Fish::kCatchTable[0].biteWindowMin - 1.0f / 60.0f);
    EXPECT_LE(m_line->m_biteWindow, Fish::kCatchTable[0].biteWindowMax);
    // The spot is a local of this test while the line lives on until the stage goes, so the line
    // must let go of it first.
    m_line->m_pFishingSpot = nullptr;
}

TEST_F(FishingLineTest, TurningAroundSwapsTheRodTipAndTheHookToTheOtherSide) {
    Cast();
    Run(10);
    EXPECT_NEAR(m_line->GetPosition().x, 1.0f, 0.05f);
    m_holder->FaceLeft();
    Run(1);
    EXPECT_FLOAT_EQ(m_line->m_origin.x, -1.0f);
    EXPECT_LT(m_line->m_transform.m_scale.x, 0.0f);
    Run(2);  // the next tether places the pieces there and steers the hook over in one physics step
    EXPECT_NEAR(m_line->GetPosition().x, -1.0f, 0.05f);
    // The pieces are placed directly and match exactly, while the hook is moved by physics and
    // gets a tolerance.
    for (uint32_t i = 0; i < m_line->m_segmentCount; ++i) EXPECT_FLOAT_EQ(m_line->m_pSegments[i]->m_position.x, -1.0f);

    m_line->Kill();
    Run(1);
    Cast(true);
    EXPECT_FLOAT_EQ(m_line->m_origin.x, -1.0f) << "cast facing left";
}
