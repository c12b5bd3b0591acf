#include <gtest/gtest.h>

#include "objects/CrushingLayer.h"
#include "player/Player.h"
#include "player/PlayerFixture.h"
#include "player/PlayerStateTable.h"

namespace player_crush_test {

using player_test::PlayerTest;

// The contact update sends a hero squeezed by a moving crushing box into the crush death, unless its state
// takes no crush, it is not crushable or it ignores hits.
TEST_F(PlayerTest, CrushingCeilingOverTheFloorKillsTheHero) {
    const struct {
        const char* what;
        uint32_t ceiling;
        bool noCrushState;
        uint8_t crushable;
        bool dies;
    } rows[] = {
        {"moving crushing ceiling", CrushingLayer::kCrushingCategory, false, 1, true},
        {"still ceiling", 0x1, false, 1, false},
        {"state takes no crush", CrushingLayer::kCrushingCategory, true, 1, false},
        {"not crushable", CrushingLayer::kCrushingCategory, false, 0, false},
    };
    for (const auto& row : rows) {
        Player* player = Make();
        Enter(player, Player::kStateIdle);
        qzPhysicsCharacter* body = player->GetBody();
        body->m_touchingFlags = kTouching_Up | kTouching_Down;
        body->m_touchedCategoriesUp = row.ceiling;
        body->m_touchedCategoriesDown = 0x1;
        if (row.noCrushState) player->m_stateFlags |= kStateFlagNoCrush;
        else player->m_stateFlags &= ~kStateFlagNoCrush;
        player->m_crushable = row.crushable;
        player->UpdatePhysicsContacts(kFrame);
        const bool requested = player->m_stateMachine.m_requestPending &&
                               player->m_stateMachine.m_requestedState == Player::kStateDeathCrush;
        EXPECT_EQ(requested, row.dies) << row.what;
    }
}

}  // namespace player_crush_test
