/*
 * Checks the marker that points toward a hero who is out of view during the room transit state.
 * Entering that state through the hero's state machine creates the component; the tests then move
 * the hero, the camera or the render size, call the marker's Update by hand and read its sprite's
 * position, palette and visibility. Leaving the state switches the marker off without removing it,
 * and entering again must find the same object.
 */
#include "objects/PlayerMarkerComponent.h"

#include <gtest/gtest.h>

#include "objects/HeroStageFixture.h"
#include "player/PlayerUtil.h"
#include "qzAnimComponent.h"
#include "qzRenderDevice.h"

namespace player_marker_component_test {

class PlayerMarkerComponentTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        fixture::AnbRecipe marker;
        marker.images = {fixture::SolidAnbImage(1, 1, 0xffffffffu)};
        marker.sequences = {fixture::StillAnbSequence("idle", 2)};
        WriteBank("menus/tqMapMarker.anb", marker);
        LoadPalettes();
        BuildStage({});
    }
    void TearDown() override {
        // The last row of the position table leaves the device at 480 by 270, so the default size
        // is put back before the base class tears down.
        m_device->SetBaseRenderSize(qzRenderDevice::kBaseRenderWidth, qzRenderDevice::kBaseRenderHeight);
        HeroStageFixture::TearDown();
    }
    // The request is carried out by the state machine's next update. An update of zero seconds
    // makes the change take effect at once without running any state time, so callers can look for
    // the marker right after this.
    static void Enter(Player* hero, int32_t state) {
        hero->m_stateMachine.RequestState(state);
        hero->m_stateMachine.Update(0.0f);
    }
    // The cast makes the compiler look the name up in qzEntity, so a SetPosition declared in a
    // class further down is not picked instead.
    static void Place(Player* hero, const qzVec3& at) { static_cast<qzEntity*>(hero)->SetPosition(at); }
    static bool Shown(const PlayerMarkerComponent* marker) { return marker->m_anim->m_sprite.IsInPass(); }
};

// The marker stands toward the hero, from the camera's centre, inside a frame the render size sets: at 400 x 240
// x within 18.8 and y from -11.8 up to 7.4 (room for the HUD strip at the top).
TEST_F(PlayerMarkerComponentTest, TheMarkerStandsTowardTheHeroInsideTheScreenFrame) {
    struct Case {
        int width, height;
        qzVec3 camera, hero;
        float x, y;
    };
    // The two axes are limited separately, not scaled along the line to the hero: a hero at (5,
    // 100) keeps x 5 while y stops at 7.4. Sideways the limit is half the width in units less 1.2,
    // so 400 pixels give 20 - 1.2 = 18.8 and 480 give 24 - 1.2 = 22.8. The row with the camera at
    // (100, 50) shows that the marker's position is relative to the camera: 130 - 100 = 30, cut to
    // 18.8.
    const Case cases[] = {
        {400, 240, {0, 0, 0}, {30, 0, 0}, 18.8f, 0.0f},
        {400, 240, {0, 0, 0}, {-30, 2, 0}, -18.8f, 2.0f},
        {400, 240, {0, 0, 0}, {5, 100, 0}, 5.0f, 7.4f},
        {400, 240, {0, 0, 0}, {-3, -100, 0}, -3.0f, -11.8f},
        {400, 240, {100, 50, 0}, {130, 50, 0}, 18.8f, 0.0f},
        {480, 270, {0, 0, 0}, {40, 40, 0}, 22.8f, 8.6f},
    };
    Player* hero = AddHero(qzVec3());
    Enter(hero, Player::kStateRoomTransit);
    PlayerMarkerComponent* marker = hero->FindComponent<PlayerMarkerComponent>();
    ASSERT_NE(marker, nullptr);
    qzTexture* palette = Palette(PlayerUtil::GetPlayerPaletteId(true, 0, uint32_t(hero->m_playerType), hero->m_armour));
    ASSERT_NE(palette, nullptr);
    for (const Case& c : cases) {
        // One marker serves all rows, so Update has to work its place out afresh from the present
        // render size, camera and hero, with nothing carried over from the row before.
        m_device->SetBaseRenderSize(c.width, c.height);
        PlaceCamera(c.camera);
        Place(hero, c.hero);
        marker->Update(kStep);
        EXPECT_TRUE(Shown(marker)) << c.hero.x << ", " << c.hero.y;
        EXPECT_NEAR(marker->m_anim->m_position.x, c.x, 1e-4f) << c.hero.x << ", " << c.hero.y;
        EXPECT_NEAR(marker->m_anim->m_position.y, c.y, 1e-4f) << c.hero.x << ", " << c.hero.y;
        EXPECT_EQ(marker->m_anim->m_sprite.m_palette, palette);
    }
}

// Made once on entering the transit state and kept: hidden while the hero is seen, from the very frame it comes
// back into view, and idle once the state is left.
TEST_F(PlayerMarkerComponentTest, TheTransitStateRunsOneMarkerThatHidesWheneverTheHeroIsSeen) {
    Player* hero = AddHero(qzVec3());
    EXPECT_EQ(hero->FindComponent<PlayerMarkerComponent>(), nullptr);
    Enter(hero, Player::kStateRoomTransit);
    PlayerMarkerComponent* marker = hero->FindComponent<PlayerMarkerComponent>();
    ASSERT_NE(marker, nullptr);
    EXPECT_TRUE(marker->m_active);
    EXPECT_TRUE(marker->m_anim->IsSequence("idle"));
    EXPECT_EQ(marker->m_anim->m_localOffset.z, PlayerMarkerComponent::kDepth);

    marker->Update(kStep);
    EXPECT_FALSE(Shown(marker)) << "the hero stands at the view's centre";
    // This place and the next, 22.5 and 23.5, lie one unit apart on either side of the distance at
    // which the hero's square stops touching the view.
    Place(hero, qzVec3(22.5f, 0.0f, 0.0f));
    marker->Update(kStep);
    EXPECT_FALSE(Shown(marker)) << "a square of 3 around the hero still touches the view";
    Place(hero, qzVec3(23.5f, 0.0f, 0.0f));
    marker->Update(kStep);
    EXPECT_TRUE(Shown(marker));
    Place(hero, qzVec3(10.0f, -5.0f, 0.0f));
    marker->Update(kStep);
    EXPECT_FALSE(Shown(marker)) << "back in view: hidden in the same frame";

    // The marker is brought back on screen first; otherwise the check after leaving the state
    // would pass on a sprite that was already hidden.
    Place(hero, qzVec3(40.0f, 0.0f, 0.0f));
    marker->Update(kStep);
    ASSERT_TRUE(Shown(marker));
    Enter(hero, Player::kStateIdle);
    EXPECT_FALSE(marker->m_active);
    EXPECT_FALSE(Shown(marker)) << "leaving the state takes the sprite out";
    const float time = marker->m_anim->GetSequenceTime();
    marker->Update(kStep);
    EXPECT_FALSE(Shown(marker)) << "an idle marker shows nothing";
    EXPECT_EQ(marker->m_anim->GetSequenceTime(), time) << "nor runs its sprite";

    Enter(hero, Player::kStateRoomTransit);
    EXPECT_EQ(hero->FindComponent<PlayerMarkerComponent>(), marker) << "the one marker is kept";
    EXPECT_TRUE(marker->m_active);
    // FindComponent hands back a single component and would not reveal a second marker, so the
    // whole component list is walked and the matches are added up.
    int markers = 0;
    for (const qzListNode<qzComponent>* node = hero->GetComponents().GetHead(); node; node = node->next) {
        markers += node->owner->IsType(PlayerMarkerComponent::StaticTypeId());
    }
    EXPECT_EQ(markers, 1);
}

}  // namespace player_marker_component_test
