// The flying-machine flyby: the leader's pose, the hearts, one music note, the whistle's sound on every frame that
// asks for it, and a band that keeps one member per name.
#include "cinema/CinemaEventMolly.h"

#include <gtest/gtest.h>

#include "cinema/VignetteFixture.h"
#include "objects/MusicNote.h"
#include "qzParticleEffectComponent.h"

namespace cinema_event_molly_test {

// Builds a flyby with a leader and a band, then checks which slots are filled, what is played and
// when the scripted steps begin. The leader's x is the builder's one parameter, because the steps
// depend on whether the camera can see him. The other names stay put, with "lady" placed twice on
// purpose. The tests compare the scene's step, pose and dance fields with the sounds counted and
// the objects made.
class CinemaEventMollyTest : public VignetteFixture {
protected:
    CinemaEventMolly* Build(float leaderX) {
        BuildFlyby(GAMESTATE_CINEMA_ENDING_FLYBY_FM, PLAYERTYPE_TOLVIN,
                   {{"pq", leaderX, 0.0f},
                    {"flower", -8.0f, 0.0f},
                    {"lady", -5.0f, 0.0f},
                    {"lady", -4.0f, 0.0f},
                    {"molly", -2.0f, 0.0f},
                    {"mary", 2.0f, 0.0f},
                    {"horse", 5.0f, 0.0f}});
        return Vignette<CinemaEventMolly>();
    }
    static int Hearts(const NPC* npc) {
        int hearts = 0;
        for (const qzListNode<qzComponent>* node = npc->GetComponents().GetHead(); node; node = node->next) {
            // Any particle effect counts, so a total of 1 also shows that no second effect was
            // attached.
            if (dynamic_cast<const qzParticleEffectComponent*>(node->owner)) ++hearts;
        }
        return hearts;
    }
};

}  // namespace cinema_event_molly_test

using namespace cinema_event_molly_test;

TEST_F(CinemaEventMollyTest, MollyWhistlesOneNoteAndTheSoundFollowsEveryFlaggedFrame) {
    CinemaEventMolly* scene = Build(0.0f);
    Frame();
    // Five names fill the five slots; the leader "pq" is not one of them.
    EXPECT_EQ(scene->m_bandCount, 5) << "a second \"lady\" finds her slot taken";
    Frame();
    EXPECT_TRUE(IsOn(scene->m_band[CinemaEventMolly::kLady], "smilingIdle"));
    EXPECT_TRUE(IsOn(scene->m_band[CinemaEventMolly::kMolly], "leer"));
    EXPECT_TRUE(IsOn(scene->m_band[CinemaEventMolly::kHorse], "idle"));
    NPC* molly = scene->m_band[CinemaEventMolly::kMolly];
    int flaggedFrames = 0;
    size_t notesMade = 0, notesLive = 0;  // a note lives 1.2 s
    for (int frame = 0; frame < 60 * 16; ++frame) {
        Frame();
        const size_t live = Made<MusicNote>().size();
        // Notes expire before the loop ends, so births are added up from rises in the live count:
        // 0 to 1 adds one, 1 to 0 adds nothing.
        if (live > notesLive) notesMade += live - notesLive;
        notesLive = live;
        const qzAnimComponent* sprite = molly->m_sprite;
        // Read after the update, on the sprite state that the sound should have followed in that
        // same frame.
        if (scene->m_dancing && sprite->IsSequence("whistle") && sprite->IsPlaying() && sprite->GetPropertyBool("sfx")) {
            ++flaggedFrames;
        }
    }
    EXPECT_EQ(Plays(CinemaEventMolly::kPoseSound), 1);
    EXPECT_EQ(Plays(CinemaEventMolly::kLaughSound), 1);
    EXPECT_TRUE(scene->m_dancing);
    EXPECT_EQ(notesMade, 1u);
    EXPECT_GT(flaggedFrames, 6) << "two frames of the whistle carry the sound";
    // One animation frame stays up for several updates and the sound is asked for in each, so the
    // plays match the updates counted and not the two flagged animation frames.
    EXPECT_EQ(Plays(CinemaEventMolly::kWhistleSound), flaggedFrames);
    for (int32_t slot = 0; slot < CinemaEventMolly::kBandSize; ++slot) EXPECT_EQ(Hearts(scene->m_band[slot]), 1);
    EXPECT_TRUE(IsOn(scene->m_band[CinemaEventMolly::kMary], "excited"));
    EXPECT_TRUE(IsOn(scene->m_band[CinemaEventMolly::kFlower], "walk"));
    // The flower began at x -8, so a changed x shows that the walk really moves her.
    EXPECT_NE(scene->m_band[CinemaEventMolly::kFlower]->GetPosition().x, -8.0f);
}

TEST_F(CinemaEventMollyTest, TheStepsWaitForTheLeaderToComeIntoView) {
    // At x 50 the leader is out of the camera's view.
    CinemaEventMolly* scene = Build(50.0f);
    Run(15.0f);
    EXPECT_TRUE(scene->m_posed) << "the band poses regardless";
    EXPECT_EQ(scene->m_step, 0);
    EXPECT_EQ(Plays(CinemaEventMolly::kPoseSound), 0);
    // The camera goes to the leader, not the leader to the camera, so nothing but the view
    // changes.
    PlaceCamera(qzVec3(50.0f, 0.0f, 0.0f));
    Frame();
    EXPECT_EQ(scene->m_step, 1) << "the clock ran on: the pose comes with the first frame in view";
}
