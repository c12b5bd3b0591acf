/*
 * Moves a confetti piece in two stages: an outward flight, whose steps come from the base class,
 * and a swaying fall made of eased swings from side to side. The constructor picks the bank,
 * colour and first state; entering the sway arms the piece and puts it at its target. Each
 * finished swing sets up the next one until the piece drops below the floor line of the current
 * game state.
 */
#include "bosses/Confetti.h"

#include "tables/GameState.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzRandom.h"
#include "qzWorldManager.h"

namespace {
namespace confetti_piece {
constexpr uint32_t kSwayCurve = qzTween::kQuad * 4 + qzTween::kInOut;
// m_colour indexes this list, so its order has to match the Colour enum.
const char* const kColours[] = {"blue", "red", "green"};
}  // namespace confetti_piece
}  // namespace

namespace cp = confetti_piece;

const HitDesc Confetti::kHit = HitRow(1.0f, 10.0f, 1.0f, 0.0f, 0, 2, 0.5f, 2.0f, 0);

Confetti::Confetti(qzEnv* env, const qzVec3& spawn, const qzVec3& target, bool fromLeft, float delay, bool loose)
    : TrumpetBlown(env, spawn, target, fromLeft, delay, loose),
      m_colour(int32_t(g_random.Next() % 3)),
      m_swayRight(uint8_t(g_random.Next() & 1)) {
    const char* bank = BankFor(qzWorldManager::s_currentState);
    if (qzFileReader::IsInData(bank)) m_pAnim->SetAnb(bank);
    // Played at rate 0: the frames are poses that the code picks by hand.
    m_pAnim->Play(cp::kColours[m_colour], 1, 0.0f);
    if (!fromLeft) m_pAnim->SetFrame(2);
    // An exact comparison, so the caller has to pass the very same point twice to have a piece
    // count as scattered.
    const bool atTarget = spawn.x == target.x && spawn.y == target.y && spawn.z == target.z;
    const bool scattered = qzWorldManager::s_currentState == GAMESTATE_TOWER_HUB && atTarget;
    m_stateMachine.RequestState(scattered ? kStateSway : kStateOutward);
}

const char* Confetti::BankFor(int32_t gameState) {
    switch (gameState) {
        case GAMESTATE_TOWER_HUB:
        case GAMESTATE_MENU_STAGE_TALLY: return "menus/confetti.anb";
        case GAMESTATE_BATTLE_TALLY: return "battle/confetti.anb";
        default: return "enemies/kingOstrelConfetti.anb";
    }
}

// The tween gives a fraction from 0 to 1 that OnStateUpdate uses to blend between the swing's two
// ends.
void Confetti::BeginSwing() {
    m_swayTimer = 0.0f;
    m_sway.m_start = 0.0f;
    m_sway.m_change = 1.0f;
    m_sway.Init(cp::kSwayCurve, kSwayTime);
}

void Confetti::OnStateEnter() {
    if (GetState() == kStateOutward) {
        BeginOutward();
        return;
    }
    Arm(kHit, kHitsPlayers);
    SetPosition(m_target);
    m_velocity = qzVec3();
    m_swayStart = m_target;
    m_swayEnd = m_target + qzVec3(m_swayRight ? kSwayX : -kSwayX, -kSwayDrop, 0.0f);
    BeginSwing();
}

void Confetti::OnStateUpdate() {
    const float dt = m_stateMachine.m_lastDt;
    if (GetState() == kStateOutward) {
        StepOutward(dt);
        return;
    }
    m_swayTimer += dt;
    // The piece turns over at each end of its swing.
    m_pAnim->SetFrame(m_swayTimer <= kTurnTime ? 1 : m_swayEnd.x < m_swayStart.x ? 0 : 2);
    m_sway.Advance(dt);
    SetPosition(qzVec3Lerp(m_swayStart, m_swayEnd, m_sway.m_value));
    if (m_sway.IsDone()) {
        // The end is copied before it is overwritten, as it becomes the next start. From (0, 0)
        // swinging right, the ends run (7, -4), (0, -8), (7, -12).
        const qzVec3 end = m_swayEnd;
        m_swayEnd = qzVec3(m_swayStart.x, end.y - kSwayDrop, end.z);
        m_swayStart = end;
        BeginSwing();
    }
    const int32_t state = qzWorldManager::s_currentState;
    // The tallies and the credits use a fixed line, so pieces go at -14 there; elsewhere it is 2
    // below the bottom of the camera's view.
    float floor = kMenuFloor;
    if (state != GAMESTATE_MENU_STAGE_TALLY && state != GAMESTATE_BATTLE_TALLY && state != GAMESTATE_MENU_CREDITS) {
        const qzGameCamera* camera = m_env->m_camera;
        const qzBox view = camera ? camera->GetViewRect() : qzBox();
        floor = view.m_centre.y - view.m_halfExtents.y;
    }
    if (GetPosition().y <= floor - kBelowFloor) Kill();
}
