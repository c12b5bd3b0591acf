// The epilogue's camera controller on the scene fixture: dead states, captions, the order of the flyby
// stages, the skip, the music.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cinema/CameraController.h"
#include "cinema/SceneFixture.h"
#include "objects/PathMotionComponent.h"
#include "qzRenderDevice.h"
#include "qzShapeDraw.h"
#include "qzSoundEvent.h"
#include "qzSoundScene.h"
#include "sound/qzEventSystem.h"
#include "qzTextComponent.h"

namespace camera_controller_test {
constexpr int32_t kTolvin = PLAYERTYPE_TOLVIN, kPlague = PLAYERTYPE_PLAGUE, kVorozer = PLAYERTYPE_VOROZER,
                  kKing = PLAYERTYPE_KING;

std::string Text(const qzTextComponent* text) { return text->m_renderObject.GetText(); }
uint32_t Alpha(const qzTextComponent* text) { return text->m_renderObject.m_colour >> 24; }

// Scene 2 holds the music and scene 0 the effects. The frame counts in the tests below go by 60
// updates a second.
class CameraControllerTest : public SceneFixture {
protected:
    qzSoundScene* Scene(int32_t index) const { return qzSoundManager::Get().GetScene(index); }
    // Listed in the music scene and not told to stop.
    bool MusicPlays(int32_t eventId) const {
        for (const qzListNode<qzSoundEvent>* node = Scene(2)->GetEvents().GetHead(); node; node = node->next) {
            if (node->owner->m_eventId == eventId && node->owner->GetInstance()->IsPlaying()) return true;
        }
        return false;
    }
    // Ends the pan at once: the next update counts STOPTIME 0 down and requests.
    void EndPan(CameraController* controller) {
        controller->m_pathDone = true;
        // Zeroed whatever STOPTIME the stage was built with, so the single update below is enough
        // to reach the request.
        controller->m_stopTime = 0.0f;
        Frame();
    }
};
}  // namespace camera_controller_test

using namespace camera_controller_test;

// Builds a stage in four event states and checks that the controller is dead from the start: no
// path motion, no texts, no band, and nothing for the camera to follow.
TEST_F(CameraControllerTest, InTheEventStatesTheControllerIsDead) {
    for (int32_t state : {GAMESTATE_VILLAGE, GAMESTATE_TOWER_HUB, GAMESTATE_DUMBRIL_KING, GAMESTATE_DREAM_SEQUENCE}) {
        SCOPED_TRACE(state);
        // The recorder outlives a stage, and the check for no music needs a list holding just this
        // pass.
        m_sounds->Clear();
        CameraController* controller = BuildScene(state, kTolvin, {{"PATH", "pan"}, {"TIME", "1"}});
        EXPECT_TRUE(controller->IsDead());
        EXPECT_EQ(controller->m_pPathMotion, nullptr);
        EXPECT_EQ(controller->GetTitle(), nullptr);
        EXPECT_EQ(controller->GetBand(), nullptr);
        m_camera->SetFollowEnabled(true);
        m_camera->SetTarget(qzVec3(5.0f, 5.0f, 0.0f));
        qzVec3 centre;
        float zoom = 0.0f;
        m_camera->GetTargetsCentre(centre, zoom);
        EXPECT_EQ(centre.x, 5.0f) << "nothing to follow: the camera keeps its own target";
        const qzVec3 start = controller->GetPosition();
        // Updates the dead controller directly for 1.5 s, longer than the 1 s pan, so a path still
        // running would have moved it.
        for (int i = 0; i < 90; ++i) controller->Update(kStep);
        EXPECT_EQ(controller->GetPosition().x, start.x);
        EXPECT_TRUE(m_sounds->Plays().empty()) << "no music";
        EXPECT_EQ(qzWorldManager::s_pendingState, qzWorldManager::kNoState);
        DeleteStage();
    }
}

// One stage per row. Campaign 7 has no description of its own and gets the text without a suffix,
// while state 215 has a description for the king but none for Tolvin.
TEST_F(CameraControllerTest, CaptionsFollowTheStateAndTheCampaign) {
    const struct {
        int32_t campaign, state;
        const char* title;  // null: no band, no text
        const char* desc;   // null: title only
    } cases[] = {
        {kTolvin, 206, "ending_zavodudov_title", "ending_zavodudov_desc"},
        {kPlague, 206, "ending_zavodudov_title", "ending_zavodudov_desc_plague"},
        {kVorozer, 206, "ending_zavodudov_title", "ending_zavodudov_desc_vorozer"},
        {kKing, 206, "ending_zavodudov_title", "ending_zavodudov_desc_king"},
        {7, 206, "ending_zavodudov_title", "ending_zavodudov_desc"},
        {kTolvin, 215, "ending_strandedship_title", nullptr},
        {kPlague, 213, "ending_flyingmachine_title", nullptr},
        {kVorozer, 219, "ending_coronation_title", nullptr},
        {kKing, 215, "ending_strandedship_title", "ending_strandedship_desc_king"},
        {kVorozer, 221, "ending_village_title", "ending_village_desc_vorozer"},
        {kTolvin, 205, nullptr, nullptr},
        {kTolvin, 216, nullptr, nullptr},
        {kPlague, 217, nullptr, nullptr},
        {kKing, 218, nullptr, nullptr},
        {kVorozer, 212, nullptr, nullptr},
        {kVorozer, GAMESTATE_SEPIA_POST, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "campaign " << c.campaign << " state " << c.state);
        CameraController* controller = BuildScene(c.state, c.campaign, {{"PATH", "pan"}});
        // The band's vertex count is that of its last draw, so a frame runs before it is read.
        Frame();
        EXPECT_EQ(controller->m_hasCaptions, c.title != nullptr);
        // Six vertices are the two triangles of one rectangle; without captions the band still
        // exists but draws nothing.
        EXPECT_EQ(controller->GetBand()->GetLastTriangleVertCount(), c.title ? 6u : 0u) << "the band";
        EXPECT_EQ(controller->GetTitle()->IsVisible(), c.title != nullptr);
        EXPECT_EQ(controller->GetDescription()->IsVisible(), c.desc != nullptr);
        if (c.title) {
            // The text compared is the string's key itself, so the check does not depend on a
            // translation.
            EXPECT_EQ(Text(controller->GetTitle()), c.title);
        }
        if (c.desc) {
            EXPECT_EQ(Text(controller->GetDescription()), c.desc);
        }
        DeleteStage();
    }
}

TEST_F(CameraControllerTest, TheTitleSlidesUpAndTheDescriptionWaitsForItsDelay) {
    // 211: a 6 s delay; the window is not in border mode here, so the title rests at (0, 10.8).
    m_device->SetBorderMode(false);
    // The 60 s pan outlasts the 539 frames run here, about 9 s, so its end cannot come in between.
    CameraController* controller = BuildScene(211, kTolvin, {{"PATH", "pan"}, {"TIME", "60"}});
    EXPECT_FLOAT_EQ(controller->GetTitle()->m_position.y, 10.8f);
    // The bytes run alpha, blue, green, red from the top, so 0xFF0038FC is red FC, green 38, blue
    // 00 at full alpha.
    EXPECT_EQ(controller->GetTitle()->m_renderObject.m_colour, 0xFF0038FCu) << "FC 38 00";
    Frames(359);  // 5.98 s
    EXPECT_EQ(Alpha(controller->GetDescription()), 0u);
    EXPECT_FLOAT_EQ(controller->GetTitle()->m_position.y, 10.8f) << "no slide before the delay";
    // The delay ends at 6 s and the 1 s slide starts in that update: 60 updates later the title is 0.6 up.
    // The fade starts once the slide is half way (its 30th update) and adds 0.5 per second: 31 updates of
    // 1/120 on top of 0.001 is 0.259, alpha byte 66.
    Frames(60);
    // The slide covers 0.6 in 60 updates, 0.01 each, so the tolerance lets it be one update early
    // or late.
    EXPECT_NEAR(controller->GetTitle()->m_position.y, 11.4f, 0.011f);
    // One update of the fade is 255 / 120, about 2.1 alpha steps, so here too the tolerance is
    // about one update.
    EXPECT_NEAR(Alpha(controller->GetDescription()), 66u, 2u);
    // Another 120 updates would bring the fade to about 1.26, so the next check also shows that
    // alpha stops at 255 and does not wrap.
    Frames(120);
    EXPECT_EQ(Alpha(controller->GetDescription()), 255u);
    // The checks above do not leave the test when they fail, so border mode is put back in that
    // case too.
    m_device->SetBorderMode(true);
}

TEST_F(CameraControllerTest, ThePanEndRequestsTheNextStateOfTheCampaignsOrder) {
    // The state 0 is overwritten by to() in the rows that use it; the rest is the transition
    // shared by the steps from one pan stage to the next.
    const Request pan{0, 12, 0.75f, 0.3f, 9, 0.75f, 0, true};
    const Request campFire{216, 19, 3.0f, 1.0f, 18, 3.0f, 0, false};
    const Request credits{199, 5, 3.0f, 1.5f, 8, 1.0f, 0, false};
    const Request splash{186, 16, 2.0f, 1.0f, 2, qzWorldManager::DefaultDuration(2), 0, false};
    // Takes the request by value, so pan itself stays unchanged from row to row.
    const auto to = [](Request request, int32_t state) {
        request.state = state;
        return request;
    };
    // The same stage leads on differently by campaign: 215 goes to the camp fire for Tolvin and
    // the king, to 213 for the alchemist and to 221 for Vorozer.
    const struct {
        int32_t campaign, state;
        Request expected;
    } cases[] = {
        {kTolvin, 209, to(pan, 210)},        {kTolvin, 215, campFire},           {kKing, 215, campFire},
        {kPlague, 215, to(pan, 213)},        {kVorozer, 215, to(pan, 221)},      {kPlague, 212, to(pan, 214)},
        {kPlague, 213, campFire},            {kKing, 213, to(pan, 216)},         {kVorozer, 209, to(pan, 213)},
        {kVorozer, 211, to(pan, 220)},       {kVorozer, 219, campFire},          {kPlague, 220, to(pan, 206)},
        {kVorozer, 216, credits},            {kTolvin, 216, credits},            {kKing, 217, splash},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "campaign " << c.campaign << " state " << c.state);
        CameraController* controller = BuildScene(c.state, c.campaign, {{"PATH", "pan"}});
        EndPan(controller);
        EXPECT_EQ(Pending(), c.expected);
        // The state is compared on its own as well, so a wrong next stage shows up as two plain
        // numbers.
        EXPECT_EQ(Pending().state, c.expected.state);
        // The pending state is static and outlives the stage, so without this the next row would
        // start with a request already made.
        ClearRequest();
        DeleteStage();
    }
}

// This scene's request differs from the pan stages' in its types, times and colour, so its fields
// are checked one by one, along with the sound having played once.
TEST_F(CameraControllerTest, TheLocketSceneEndsInACoveredSwitchTo40) {
    CameraController* controller = BuildScene(GAMESTATE_CINEMA_ENDING_LOCKET, kVorozer, {{"PATH", "pan"}});
    EndPan(controller);
    const Request request = Pending();
    EXPECT_EQ(request.state, GAMESTATE_SEPIA_POST);
    EXPECT_EQ(request.outType, 21);
    EXPECT_EQ(request.outDuration, 3.0f);
    EXPECT_EQ(request.outHold, 1.0f);
    EXPECT_EQ(request.inType, 20);
    EXPECT_EQ(request.inDuration, 2.0f);
    EXPECT_EQ(request.colour, 0xFFFCE0B4u);
    EXPECT_TRUE(request.early);
    EXPECT_EQ(m_sounds->Count(CameraController::kLocketSound), 1);
}

TEST_F(CameraControllerTest, WithStopTimeZeroTheRequestFollowsTheFrameAfterThePathEnds) {
    // A 1 s pan of 8 units; STARTTIME holds it for 0.5 s first.
    CameraController* controller =
        BuildScene(209, kTolvin, {{"PATH", "pan"}, {"TIME", "1"}, {"STOPTIME", "0"}, {"STARTTIME", "0.5"}});
    // -1 means not seen yet. The loop ends at the first request, or after 200 frames if none
    // comes.
    int doneFrame = -1, requestFrame = -1;
    for (int frame = 0; frame < 200 && requestFrame < 0; ++frame) {
        Frame();
        // Keeps the first frame with the path done. It is read after the frame has run, so a
        // request made in that same update would give equal numbers and fail the check below.
        if (doneFrame < 0 && controller->m_pathDone) doneFrame = frame;
        if (qzWorldManager::IsStatePending()) requestFrame = frame;
    }
    // The checks below measure from this frame, so the test ends here if the path never finished.
    ASSERT_GT(doneFrame, 0);
    // 30 frames of hold and 60 of pan make 90; two frames either way allow for rounding in the
    // summed steps.
    EXPECT_NEAR(doneFrame, 90, 2) << "0.5 s held, then 1 s of pan";
    // The update that ends the path just marks it done; the stop time is counted from the next
    // one, which costs a frame even when it is 0.
    EXPECT_EQ(requestFrame, doneFrame + 1);
    EXPECT_EQ(Pending().state, 210);
    EXPECT_NEAR(controller->GetPosition().x, 8.0f, 1e-3f);
    m_camera->SetFollowEnabled(true);
    qzVec3 centre;
    float zoom = 0.0f;
    m_camera->GetTargetsCentre(centre, zoom);
    EXPECT_NEAR(centre.x, 8.0f, 1e-3f) << "the camera follows the controller";
}

// The target depends on the stage: 205 and 209 skip to the camp fire at 216, 216 to 199, 217 to
// 186, and 218 to the sepia stage, which itself skips to 186.
TEST_F(CameraControllerTest, ASecondStartPressAfterHalfASecondSkipsByState) {
    const struct {
        int32_t campaign, state, expected;
    } cases[] = {
        {kTolvin, 209, 216}, {kPlague, 205, 216}, {kTolvin, 217, 186}, {kVorozer, GAMESTATE_SEPIA_POST, 186},
        {kTolvin, 216, 199}, {kVorozer, 218, GAMESTATE_SEPIA_POST},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "campaign " << c.campaign << " state " << c.state);
        BuildScene(c.state, c.campaign, {{"PATH", "pan"}, {"TIME", "60"}});
        // Two presses inside the first half second do nothing.
        Frame({kPadStart});
        Frames(5);
        Frame({kPadStart});
        // Both presses and the frames around them come to 17 frames, about 0.28 s, which is still
        // inside the half second.
        Frames(10);
        EXPECT_EQ(qzWorldManager::s_pendingState, qzWorldManager::kNoState);
        Frames(180);  // the line runs out and fades
        Frame({kPadStart});
        // A frame with the button up, so that the next one counts as a second press and not as the
        // first still held.
        Frame();
        EXPECT_EQ(qzWorldManager::s_pendingState, qzWorldManager::kNoState) << "one press only shows the line";
        Frame({kPadStart});
        EXPECT_EQ(qzWorldManager::s_pendingState, qzWorldManager::kNoState) << "the owner sees it a frame late";
        Frame();
        EXPECT_EQ(qzWorldManager::s_pendingState, c.expected);
        ClearRequest();
        DeleteStage();
    }
    // During a screen transition the prompt is off.
    CameraController* controller = BuildScene(209, kTolvin, {{"PATH", "pan"}, {"TIME", "60"}});
    // 40 frames is past the half second, so the transition set below is what holds the prompt
    // back, not the early lock.
    Frames(40);
    // Put straight into the incoming slot. At 0.75 s it lasts about 45 frames, longer than the
    // four that follow, which repeat the presses that skipped above.
    qzWorldManager::s_effects[qzWorldManager::kEffect_In] = new qzTransitionEffect(9, 0.75f, 0.0f);
    Frame({kPadStart});
    Frame();
    Frame({kPadStart});
    Frame();
    EXPECT_EQ(qzWorldManager::s_pendingState, qzWorldManager::kNoState);
    EXPECT_FALSE(controller->GetSkipPrompt().m_enabled);
}

TEST_F(CameraControllerTest, TheEpilogueMusicRunsThroughThePanStagesWithTheEffectsMuted) {
    // The saved volume is what the effects should return to when the music stages are left.
    SaveData::GetGlobalBlock().fVolumeSfx = 0.7f;
    Scene(0)->SetVolume(0.7f);
    CameraController* controller = BuildScene(215, kTolvin, {{"PATH", "pan"}});
    EXPECT_TRUE(MusicPlays(24));
    EXPECT_EQ(m_sounds->Count(24), 1);
    EXPECT_EQ(m_sounds->Plays().front(), (qzSoundRecorder::Play{2, 24}));
    EXPECT_EQ(Scene(0)->GetEffectiveVolume(), 0.0f);

    // Leaving for another pan stage keeps it; the next stage neither restarts it nor touches the volume.
    qzWorldManager::s_pendingState = 214;
    DeleteStage();
    EXPECT_TRUE(MusicPlays(24));
    ClearRequest();
    // 0.4 is neither the muted 0 nor the saved 0.7, so either a second mute or an early restore
    // would show.
    Scene(0)->SetVolume(0.4f);
    BuildScene(214, kTolvin, {{"PATH", "pan"}});
    EXPECT_EQ(m_sounds->Count(24), 1) << "not restarted";
    EXPECT_EQ(Scene(0)->GetEffectiveVolume(), 0.4f) << "untouched";

    // Leaving for the camp fire stops it and gives the effects their volume back.
    qzWorldManager::s_pendingState = 216;
    DeleteStage();
    // 0.7 comes from the save data; the scene itself stood at 0.4 just before.
    EXPECT_EQ(Scene(0)->GetEffectiveVolume(), 0.7f);
    EXPECT_FALSE(MusicPlays(24));
    (void)controller;
}

TEST_F(CameraControllerTest, TheSameStageFromTheSameSeedGivesTheSameSoundsAndRequests) {
    std::vector<qzSoundRecorder::Play> plays[2];
    Request requests[2];
    for (int run = 0; run < 2; ++run) {
        // Seed and recorder are both reset, so the two runs start from the same random numbers and
        // an empty list.
        g_random.Seed(kSeed);
        m_sounds->Clear();
        BuildScene(GAMESTATE_CINEMA_ENDING_LOCKET, kVorozer, {{"PATH", "pan"}, {"TIME", "1"}, {"STOPTIME", "0.5"}});
        // 2.5 s covers the 1 s pan and the 0.5 s stop, leaving a second to spare for the request.
        Frames(150);
        plays[run] = m_sounds->Plays();
        requests[run] = Pending();
        ClearRequest();
        DeleteStage();
    }
    EXPECT_EQ(plays[0], plays[1]);
    EXPECT_EQ(requests[0], requests[1]);
    // Two runs that requested nothing would also be equal, so this makes sure a request was there.
    EXPECT_EQ(requests[0].state, GAMESTATE_SEPIA_POST);
}

TEST_F(CameraControllerTest, TheAlchemistsStillStagesReshapeTheirRoomInPlace) {
    // An enabled room over everything and a disabled one, x 0 to 40 and y 12 to -12 units, around the
    // controller: toggling the rooms makes the second the one the controller stands in.
    const std::vector<fixture::LevelLayerDesc> rooms = {
        {"rooms", 0, 0x4, {{-800, -800, 3200, 1600, 0, 1}}},
        {"roomsAlt", 0, 0x4 | 0x8, {{0, -120, 400, 240, 0, 2}}},
    };
    // Layer rectangles are ten to a unit with y turned over. The top is counted up from the bottom
    // edge: -12 + 83.2 = 71.2 for the flyby start and -12 + 31.2 = 19.2 for the camp fire, against
    // 12 before.
    const struct {
        int32_t state;
        float left, top;  // the reshaped room's edges (bottom -12 and right 40 stay)
    } cases[] = {
        {GAMESTATE_CINEMA_ENDING_FLYBY_START, 0.0f - 72.8f, -12.0f + 83.2f},
        {GAMESTATE_CINEMA_ENDING_CAMPFIRE_PRE, 0.0f, -12.0f + 31.2f},
        {GAMESTATE_CINEMA_ENDING_CAMPFIRE_POST, 0.0f, -12.0f + 31.2f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        CameraController* controller = BuildScene(c.state, kPlague, {{"PATH", "pan"}}, 100.0f, 0.0f, rooms);
        // A PATH is given, yet these stages hold still.
        EXPECT_TRUE(controller->m_pPathMotion->m_paused) << "no pan";
        EXPECT_TRUE(m_env->m_refreshRoom);
        // The point lies in both rooms. The big one starts at x -80, so the left edge checked
        // below tells that the second room was found.
        const qzBox* room = m_camera->FindRoomAt(qzVec3(10.0f, 0.0f, 0.0f));
        ASSERT_NE(room, nullptr);
        EXPECT_NEAR(room->GetMin().x, c.left, 1e-4f);
        EXPECT_NEAR(room->GetMax().y, c.top, 1e-4f);
        EXPECT_NEAR(room->GetMin().y, -12.0f, 1e-4f);
        EXPECT_NEAR(room->GetMax().x, 40.0f, 1e-4f);
        // The camera's bounds are compared with the room found, not with the table, so they have
        // to match its reshaped edges exactly.
        EXPECT_EQ(m_camera->GetOverrideBounds().GetMin().x, room->GetMin().x) << "the camera keeps inside it";
        EXPECT_EQ(m_camera->GetOverrideBounds().GetMax().y, room->GetMax().y);
        // Called directly, without a whole frame, to let the stage act on the refresh flag and
        // drop it.
        m_env->PostUpdate(kStep);
        EXPECT_FALSE(m_env->m_refreshRoom);
        EXPECT_EQ(m_env->m_currentBounds.GetMax().y, room->GetMax().y) << "the stage re-took its room";
        // The description is the last component in the list, so nothing was added after it; the
        // casts bring both pointers to one type for the comparison.
        EXPECT_EQ(static_cast<const qzComponent*>(controller->GetComponents().tail->owner),
                  static_cast<const qzComponent*>(controller->GetDescription()))
            << "no vignette";
        DeleteStage();
    }
}
