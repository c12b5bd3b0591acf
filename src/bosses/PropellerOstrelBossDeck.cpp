// The propeller boss's intro and its fight on the deck: blow-up and stab-up against heroes on its head, the wind
// of the blow-away, the lunge series and the fly-up with its swoops under the airship's volleys.
#include <cmath>

#include "bosses/BossSpawn.h"
#include "bosses/PropellerOstrelBoat.h"
#include "bosses/PropellerOstrelBoss.h"
#include "hud/HealthHUD.h"
#include "hud/HUD.h"
#include "combat/ParticleSpawn.h"
#include "media/DialogueManager.h"
#include "objects/MoneyValue.h"
#include "player/Player.h"
#include "player/PlayerSave.h"
#include "player/PlayerUtil.h"
#include "save/SaveManager.h"
#include "save/SessionFields.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzLevel.h"
#include "qzRandom.h"
#include "qzSpawnManager.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"

namespace propeller_ostrel_deck {
// A curve number packs the family and the easing direction, with four numbers to a family. A plain
// family value such as qzTween::kLinear is passed on its own.
constexpr uint32_t kQuadIn = 4 * qzTween::kQuad + qzTween::kIn;
constexpr uint32_t kQuadOut = 4 * qzTween::kQuad + qzTween::kOut;
constexpr uint32_t kQuadInOut = 4 * qzTween::kQuad + qzTween::kInOut;
constexpr float kIntroRise = 7.0f;
// Shares of full health. For a boss with 20 health the second phase is due at 12 and the
// alternating volleys at 8.
constexpr float kPhaseTwoRatio = 0.6f, kAlternateRatio = 0.4f;
constexpr float kStabReach = 2.25f;
constexpr float kSwoopTime = 0.45f;
constexpr int32_t kPlayerTypeArmoured = 1, kPlayerTypeCrowned = 3;
constexpr int32_t kCaughtHeroState = 16;
constexpr float kRoomWallWidth = 1.2f;

// The type comes from the active save slot, not from the heroes on the deck, so one answer holds
// for all players in a shared game.
int32_t CampaignType() { return int32_t(PlayerSave::ActiveSlot().uPlayerType); }
}  // namespace propeller_ostrel_deck
using namespace propeller_ostrel_deck;

// Starts the clock of the harder variant. UpdateDeck counts the 4 seconds down, lets the ship open
// fire and then waits kCollapseDelay, so on a stage with a breakable deck the collapse is
// requested about 5.5 seconds into the fight. The timer runs even when no ship is found.
void PropellerOstrelBoss::StartFightEx() {
    m_shipDelayTimer = 4.0f;
    if (PropellerOstrelBoat* ship = GetShip()) {
        ship->m_slowArrival = true;
        // A ship already present or on its way is left alone, since another request could start
        // its arrival over.
        if (!ship->m_isPresent && ship->GetState() != PropellerOstrelBoat::kStateArriving) {
            ship->m_stateMachine.RequestState(PropellerOstrelBoat::kStateArriving);
        }
    }
    // BeginFight gives its fixed side walls only to the normal variant. This fight leaves the
    // upper room, so its walls are asked for at the screen's edges instead.
    static_cast<tqEnv*>(m_env)->SetScreenEdgeWalls(0.0f, 0.0f, 500.0f, 0.0f, 4 | 8, 0);
}

// Runs once on entering kStateFightStart, whose update does nothing. It gives the heroes their
// input back, switches on the combat masks and gravity, and asks for idle, from where the attack
// cycle runs.
void PropellerOstrelBoss::BeginFight() {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    // Two fields share this name: Enemy::m_spawnPoint is the pointer to the spawn object and may
    // be null, while the plain m_spawnPoint is this class's position and hides it. The qualifier
    // is needed here.
    BossSpawn::RecordFightStart(kObjectType, Enemy::m_spawnPoint, true, BossSpawn::kEveryRunFlag);
    PlayerUtil::SetAllPlayersInputEnabled(true);
    if (Enemy::m_spawnPoint) Enemy::m_spawnPoint->m_objectValues[0] = 1.0f;
    if (HUD* hud = env->m_pHud[0]; hud && hud->m_pBossHealth) hud->m_pBossHealth->m_bossTiming = 1.0f;
    if (qzAnbSpriteSet* set = m_pAnim->GetSpriteSet()) set->ReleaseTextures();
    FaceNearestPlayer(0.0f);
    m_combat.SetAttackMask(1);
    m_combat.SetDefenseMask(2);
    SetGravity(kGravity * m_gravityScale);
    RequestState(kStateIdle);

    const qzBox room = Room();
    if (qzGameCamera* camera = env->m_camera) {
        camera->SetOverrideBounds(room);
        camera->SetOverrideActive(true);
    }
    const float L = room.m_centre.x - room.m_halfExtents.x, R = room.m_centre.x + room.m_halfExtents.x;
    const float B = room.m_centre.y - room.m_halfExtents.y, T = room.m_centre.y + room.m_halfExtents.y;
    // The walls stand just outside the room with their inner faces on its edges. For a room from
    // -15 to 15 they fill -16.2 to -15 and 15 to 16.2. They reach 2000 above the top so that
    // nobody gets over them.
    if (!IsRoundTableLook() && !m_exVariant && env->GetLevel()) {
        qzBox wall;
        wall.SetMin(qzVec3(L - kRoomWallWidth, B - kRoomWallWidth, -1.0f));
        wall.SetMax(qzVec3(L, T + 2000.0f, 1.0f));
        env->GetLevel()->AddBoxBody(1, nullptr, wall);
        wall.SetMin(qzVec3(R, B - 8.0f, -1.0f));
        wall.SetMax(qzVec3(R + kRoomWallWidth, T + 2000.0f, 1.0f));
        env->GetLevel()->AddBoxBody(1, nullptr, wall);
    }
    // The lower room differs only in height. Tests on x against the upper room, as in the lunge
    // wind-up, therefore hold after the collapse too.
    m_upperRoom = room;
    m_lowerRoom = room;
    m_lowerRoom.m_centre.y -= kLowerRoomDrop;
    if (m_exVariant) StartFightEx();
    m_cycleCount = 0;
}

// The attack cycle: three lunge series, a blow-away and a fly-up.
void PropellerOstrelBoss::ChooseAttack() {
    // In the second phase every other fly-up is left out. The flag is used up here, and the cycle
    // restarts at once with a lunge series instead of losing a turn.
    if (m_skipFlyUp && m_cycleIndex == 2) {
        m_skipFlyUp = false;
        m_cycleIndex = m_cycleCount = 0;
    }
    switch (m_cycleIndex) {
        case 0: RequestState(kStateLungeSeries); break;
        case 1: RequestState(kStateWindIntro); break;
        default:
            // Flying up now marks the next fly-up to be skipped. The entry into the second phase
            // sets the same flag, because it flies up without coming through here.
            if (m_phaseTwo) m_skipFlyUp = !m_skipFlyUp;
            // With the deck gone there are no swoops, so another lunge series fills this place in
            // the cycle.
            RequestState(m_laneHunt ? kStateLungeSeries : kStateFlyUp);
            break;
    }
    // The index stays at 0 until the count reaches 3, then moves with each attack. The calls give
    // lunge, lunge, lunge (index 1), wind (index 2), fly-up (index 3, set back to 0 together with
    // the count).
    ++m_cycleCount;
    if (m_cycleIndex != 0 || m_cycleCount % 3 == 0) ++m_cycleIndex;
    if (m_cycleIndex >= 3) m_cycleIndex = m_cycleCount = 0;
}

// Picks the caught hero nearest in x among those BlowUpIntro flagged. With the boss at 10 and
// heroes at 7 and 12 it returns the one at 12; at equal distance the lower slot wins. On false,
// out is left as it was and must not be read.
bool PropellerOstrelBoss::CapturedTarget(qzVec3& out) {
    const float x = GetPosition().x;
    bool found = false;
    for (int32_t i = 0; i < 4; ++i) {
        if (!m_capturedPlayers[i]) continue;
        const Player* player = i < PlayerUtil::GetPlayerCount() ? PlayerUtil::GetPlayer(i) : nullptr;
        if (!player || !player->IsActive()) {
            // The flag is dropped for good, so a hero who goes inactive and comes back during the
            // stab is not chased again.
            m_capturedPlayers[i] = false;
            continue;
        }
        const qzVec3 at = player->GetPosition();
        if (!found || std::fabs(at.x - x) < std::fabs(out.x - x)) out = at;
        found = true;
    }
    return found;
}

// Does the one-time work of each state; UpdateDeck then runs it frame by frame. Values set here,
// such as m_moveFrom, m_moveTo and the tweens, are what the update relies on, so a new moving
// state must set them before its first update.
void PropellerOstrelBoss::EnterDeck(int32_t state) {
    const int32_t playerType = CampaignType();
    switch (state) {
        case kStateWaitCamera:
            SetGravity(0.0f);
            SetPosition(m_spawnPoint + qzVec3(0.0f, kIntroRise, 0.0f));
            break;
        case kStateIntroHover:
            ResetSway();
            FaceNearestPlayer(0.0f);
            Play("flyingIdle", -1);
            PlayerUtil::DisableAllPlayersInput();
            if (tqWorld* world = tqWorld::TryGet()) world->StopMusic();
            SetPosition(m_spawnPoint + qzVec3(0.0f, kIntroRise, 0.0f));
            // The update sways around m_moveTo, so it has to hold the hover point even though
            // nothing is travelling yet.
            m_moveFrom = m_moveTo = GetPosition();
            m_cullMode = 0;
            break;
        case kStateFlyToStart:
            Play("flyingIdle", -1, 1.0f, true);
            StartTween(m_introTween, propeller_ostrel_deck::kQuadInOut, 1.3f);
            m_moveFrom = GetPosition();
            m_moveTo = m_spawnPoint;
            // Only a boss coming back through kStateReturn moves its landing point aside, so that
            // it does not come down on a hero standing there.
            if (m_stateMachine.GetPreviousState() == kStateReturn && IsAnyPlayerWithinRangeX(3.0f, false)) {
                m_moveTo.x += 4.8f;
            }
            break;
        case kStatePose:
            FaceNearestPlayer(0.0f);
            Play("attackIntro", 1);
            Sound(361);
            break;
        case kStateLaughIntro:
            FaceNearestPlayer(0.0f);
            Play("attackLaugh", -1);
            if (tqWorld* world = tqWorld::TryGet()) {
                world->StopMusic();
                world->PlayMusic(kMusic);
            }
            // Gravity has been off since kStateWaitCamera because the intro set the position
            // directly. From here on physics holds the boss on the deck.
            SetGravity(kGravity * m_gravityScale);
            Sound(365);
            break;
        case kStateFightStart: BeginFight(); break;
        case kStateReturn: RequestState(kStateFlyToStart); break;
        // Every deck attack comes back here. The reset clears what an attack left behind, and the
        // hit count starts at zero so that only hits taken while idling shorten the wait. In the
        // lower room the state passes straight on to the skiff idle.
        case kStateIdle:
            Play("idle", -1);
            SetGravity(kGravity * m_gravityScale);
            SetHit(kContactHit);
            m_deflectBombs = false;
            m_hitCount = 0;
            if (m_laneHunt) RequestState(kStateSkiffIdle);
            break;
        case kStateBlowUpIntro:
            Play("blowUpIntro", 1);
            m_fanDirection = kFanUp;
            if (m_fanParticles) ParticleSpawn::SetEmissionDirection(m_fanParticles, 0.0f, 25.0f, 0.0f, 0, 17.0f);
            SetParticlesOn(m_fanParticles, true, 5.0f);
            // Each state of the blow-up and stab chain sets this cooldown anew, so the full 12
            // seconds count from the stab's end and not from its beginning.
            m_blowUpCooldown = kBlowUpCooldown;
            for (int32_t i = 0; i < 4; ++i) {
                Player* player = i < PlayerUtil::GetPlayerCount() ? PlayerUtil::GetPlayer(i) : nullptr;
                // All four slots are rewritten, which also clears flags from an earlier catch.
                // Heroes who land on the head after this moment are not caught and not stabbed at.
                m_capturedPlayers[i] = player && player->IsActive() && IsPlayerBouncingOnTop(player);
                if (m_capturedPlayers[i]) player->RequestState(kCaughtHeroState);
            }
            Sound(368);
            break;
        case kStateBlowUp:
            Play("blowUpLoop", -1);
            Sound(366);
            m_blowUpCooldown = kBlowUpCooldown;
            m_hitCount = 0;
            break;
        case kStateStabIntro:
            Play("stabUpIntro", 1);
            SetParticlesOn(m_fanParticles, false);
            Sound(361);
            m_blowUpCooldown = kBlowUpCooldown;
            break;
        case kStateStab:
            Play("stabUpWalk", -1);
            m_stabEndTimer = 0.0f;
            // UpdateDeck ends the stab on any counted hit, so hits from the blow-up must be
            // cleared or the walk would stop in its first frame.
            m_hitCount = 0;
            m_blowUpCooldown = kBlowUpCooldown;
            break;
        case kStateStabEnd:
            Play("stabUpOutro", 1, 1.35f);
            // Stops the walk but keeps the vertical speed, so a fall in progress goes on.
            SetVelocity(0.0f, Velocity().y);
            Sound(338);
            m_blowUpCooldown = kBlowUpCooldown;
            break;
        // Sets up the wind that kStateWind registers. In the first phase the strength is 70 and
        // the top speed 18 reversed or 20 not. The second phase drops the strength to 40, takes 2
        // off the speed and flips the direction each time, which gives 18 forward and 16 reversed.
        case kStateWindIntro: {
            float d = 0.0f;
            m_windReversed = true;
            if (m_phaseTwo) {
                d = 2.0f;
                m_blowAwayToggle = !m_blowAwayToggle;
            }
            if (m_blowAwayToggle) m_windReversed = false;
            m_deflectBombs = true;
            FaceNearestPlayer(0.0f);
            m_fanReach = 24.0f;
            m_windSource.m_strength = m_phaseTwo ? 40.0f : 70.0f;
            m_windSource.m_maxSpeed = (m_windReversed ? 18.0f : 20.0f) - d;
            m_fanDirection = IsFacingRight() ? kFanRight : kFanLeft;
            SetFanExtents();
            Play("attackBlowAwayIntro", 1);
            SelectGroundAirSequence("attackBlowAwayIntro", "attackBlowAwayAirIntro");
            Sound(368);
            break;
        }
        case kStateWind:
            Sound(366);
            m_hitCount = 0;
            // The armoured type meets the plain contact hit in both the wind and the lunge.
            // kStateWindEnd puts the contact hit back for the others.
            SetHit(playerType == kPlayerTypeArmoured ? kContactHit : kBlowAwayHit);
            Play("attackBlowAwayLoop", -1);
            SelectGroundAirSequence("attackBlowAwayLoop", "attackBlowAwayAir");
            // Registered only now, after the wind-up has filled in strength and speed.
            // kStateWindEnd is the matching Unregister, so both have to stay in step.
            m_windSource.Register();
            AimFan();
            SetParticlesOn(m_windParticles, true, 7.0f);
            break;
        case kStateWindEnd:
            SetHit(kContactHit);
            m_windSource.Unregister();
            SetParticlesOn(m_windParticles, false);
            Play("attackBlowAwayOutro", 1);
            break;
        case kStateLungeSeries:
            Play("attackIntro", 1, 2.0f);
            SelectGroundAirSequence("attackIntro", "attackAirIntro");
            m_lungeCount = 0;
            FaceNearestPlayer(0.0f);
            m_hitCount = 0;
            Sound(361);
            break;
        // Entered three times in a series, once before each lunge. m_lungeCount goes up here, so
        // during a lunge it already includes that lunge.
        case kStateLungeWindUp: {
            Player* target = GetNearestPlayer();
            SetVelocity(0.0f, Velocity().y);
            m_hitCount = 0;
            if (m_laneHunt) SetSkyGravityScale(0.4f);
            Play("attackLungeIntro", 1, 1.0f, true);
            SelectGroundAirSequence("attackLungeIntro", "attackLungeAirIntro");
            const float left = m_upperRoom.m_centre.x - m_upperRoom.m_halfExtents.x;
            const float right = m_upperRoom.m_centre.x + m_upperRoom.m_halfExtents.x;
            const float tx = target ? target->GetPosition().x : GetPosition().x;
            // With the target within 3.2 of a side the boss turns left or right by chance;
            // otherwise it faces the nearest hero. In a room from -15 to 15 the chance applies at
            // -11.8 or less and at 11.8 or more. Without a target the boss's own x is tested.
            if (tx <= left + 3.2f || tx >= right - 3.2f) {
                if (qzRandomInt() & 1) FaceLeft();
                else FaceRight();
            } else {
                FaceNearestPlayer(0.0f);
            }
            ++m_lungeCount;
            if (m_lungeCount >= 2) {
                static const float kRates[3][2] = {{0.4f, 0.4f}, {0.2f, 0.4f}, {0.4f, 0.2f}};
                // Picks the rhythm of the second and third wind-up from the series number: the
                // first series plays both at 0.4, the second 0.2 then 0.4, the third 0.4 then 0.2,
                // and a lower rate means a longer warning. The added 3 keeps the index valid when
                // the count is 0, where -1 becomes row 2.
                const int32_t r = ((m_cycleCount - 1) % 3 + 3) % 3;
                if (m_pAnim->GetBank()) m_pAnim->Play("attackLungeIntro", 1, kRates[r][m_lungeCount == 2 ? 0 : 1], true);
            }
            break;
        }
        case kStateLunge: {
            // The deck's edge within 11 ahead: the lunge stops short of it.
            m_lungeNearWall = !m_laneHunt && ProbeTerrainAhead(0.3f, ApplyFacing(11.0f));
            Play("attackLungeLoop", -1);
            // On the deck the harder variant lunges at 94.5, or 81 near the edge; in the lower
            // room, where the edge test is off, at 77.
            float speed = m_lungeNearWall ? 60.0f : 70.0f;
            if (m_exVariant) speed *= m_laneHunt ? 1.1f : 1.35f;
            // The upward speed lifts the boss off the deck. The update ends a lunge as soon as it
            // touches ground, so without the lift it would be over at once.
            SetVelocity(ApplyFacing(speed), m_lungeNearWall ? 5.0f : 10.0f);
            if (m_laneHunt) SetSkyGravityScale(0.7f);
            SetHit(playerType == kPlayerTypeArmoured ? kContactHit : kLungeHit);
            Sound(360);
            break;
        }
        case kStateLungeEnd:
            // Takes back the lighter fall that the wind-up and the lunge use in the lower room.
            if (m_exVariant) SetGravity(kGravity * m_gravityScale);
            Play("attackLungeOutro", 1);
            SetVelocity(0.0f, Velocity().y);
            SetHit(kContactHit);
            break;
        case kStateLaugh:
            Play("attackLaugh", -1);
            Sound(365);
            break;
        case kStateFlyUp: {
            Play("flyingIdle", -1);
            StartTween(m_moveTweenX, propeller_ostrel_deck::kQuadInOut, 1.0f);
            StartTween(m_moveTweenY, kQuadOut, 1.4f);
            m_moveFrom = GetPosition();
            // The boss crosses to the side opposite the half it stands in, and the ship is told
            // the same side. Gravity and velocity go to zero because the tweens alone move it.
            const bool toLeft = GetPosition().x >= m_spawnPoint.x;
            m_moveTo = toLeft ? m_anchorHighLeft : m_anchorHighRight;
            if (PropellerOstrelBoat* ship = GetShip()) ship->m_mirrored = toLeft;
            // The aim is half a unit too high because the update leaves this state before the
            // climb is finished. Entering the volleys sets the height back to the anchor's.
            m_moveTo.y += 0.5f;
            FaceX(m_moveTo.x);
            SetGravity(0.0f);
            SetVelocity(0.0f, 0.0f);
            break;
        }
        case kStateVolleys: {
            // The second phase starts with slow volleys, and they stay slow until health is down
            // to 40 percent; from then on slow and alternating ones take turns. m_slowVolleysUsed
            // is set further down, after this test, so the first slow round is never flipped away.
            if (!IsFrozen() && m_combat.GetHealthRatio() <= kAlternateRatio && m_slowVolleysUsed) m_slowVolleys = !m_slowVolleys;
            m_moveTo.y = m_anchorHighLeft.y;
            Play("summonLoop", -1);
            PropellerOstrelBoat* ship = GetShip();
            if (ship && !ship->m_isPresent && ship->GetState() != PropellerOstrelBoat::kStateArriving) {
                ship->m_stateMachine.RequestState(PropellerOstrelBoat::kStateArriving);
            }
            // Facing the middle of the deck also tells the swoop which side it starts from: facing
            // right means the boss is on the left.
            FaceX(m_spawnPoint.x);
            if (m_slowVolleys) {
                m_swoopPasses = 2;
                m_hoverTime = 1.0f;
                if (ship) ship->m_volleyMode = 0;
                m_slowVolleysUsed = true;
            } else {
                m_swoopPasses = 4;
                m_hoverTime = 0.7f;
                if (ship) ship->SelectAlternatingVolleys();
            }
            Sound(362);
            ResetSway();
            break;
        }
        case kStateHover:
            Play("flyingIdle", -1);
            // Coming from the volleys the sway runs on, since a reset would make the boss jump in
            // mid-air.
            if (m_stateMachine.GetPreviousState() != kStateVolleys) ResetSway();
            FaceX(m_spawnPoint.x);
            break;
        case kStateSwoop:
            m_moveFrom = GetPosition();
            m_moveTo = IsFacingRight() ? m_anchorLowLeft : m_anchorLowRight;
            StartTween(m_moveTweenX, kQuadIn, kSwoopTime);
            StartTween(m_moveTweenY, propeller_ostrel_deck::kQuadInOut, kSwoopTime);
            break;
        default:
            // This range also contains the lunge, laugh and fly-up states, but their cases above
            // have already caught them. A deck state numbered between 29 and 48 needs its own case
            // or it ends up in EnterSky.
            if (state >= kStateSkiffHop && state <= kStateReturnDrop) EnterSky(state);
            else Enemy::OnStateEnter();
            break;
    }
}

// Timers and the hit count come first and run in every state, those of the sky arena included;
// then the state's own step runs. The return value tells the caller whether the state was handled
// here or by UpdateSky.
bool PropellerOstrelBoss::UpdateDeck(int32_t state) {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    const float t = m_stateMachine.GetStateTime();
    const float dt = m_frameDt;
    const int32_t playerType = CampaignType();

    // Common work before the state's own.
    if (m_shipDelayTimer > 0.0f) {
        m_shipDelayTimer -= dt;
        if (m_shipDelayTimer <= 0.0f) {
            if (PropellerOstrelBoat* ship = GetShip()) {
                ship->SetFiring(true, 0.0f);
                ship->m_volleyMode = 0;
            }
            // Only a stage whose deck can give way has a sky below it; elsewhere the fight stays on the deck.
            const qzLevel* level = env->GetLevel();
            if (level && level->FindCollisionLayer(kDeckCollisionLayer) >= 0) m_collapseTimer = kCollapseDelay;
        }
    }
    if (m_collapseTimer > 0.0f) {
        m_collapseTimer -= dt;
        // Zero means the timer is off, so an expired one is pushed to -1 to stay recognisable.
        // While it is negative the collapse is requested again each frame, even if the state below
        // asks for another one in the same update.
        if (m_collapseTimer <= 0.0f) m_collapseTimer = -1.0f;
    }
    if (m_collapseTimer < 0.0f && state != kStateCollapse) RequestState(kStateCollapse);
    // Counted before the switch, so a state reacts to a hit in the frame it arrives.
    if (m_wasHit) ++m_hitCount;

    switch (state) {
        case kStateWaitCamera: {
            const qzGameCamera* camera = env->m_camera;
            // Without a camera the spawn manager's box decides instead; with neither, the boss
            // keeps waiting unseen.
            const qzSpawnManager* spawns = env->m_pSpawnManager;
            const bool seen = camera ? camera->IsPointInView(m_spawnPoint, 0.0f)
                                     : spawns && spawns->GetSpawnBox().ContainsPoint(m_spawnPoint);
            if (seen) {
                if (m_exVariant) MakeCatchFloors();
                m_pAnim->SetVisible(true);
                RequestState(kStateIntroHover);
            }
            return true;
        }
        case kStateIntroHover: {
            UpdateSway();
            SetPosition(qzVec3(m_moveTo.x, m_moveTo.y + m_swayOffset, m_moveTo.z));
            PlayerUtil::WalkAllPlayersToX(true, BossSpawn::kIntroWalk);
            const int32_t next = playerType == kPlayerTypeCrowned && !m_skipIntro ? int32_t(kStateDialogue)
                                                                                  : int32_t(kStateFlyToStart);
            DialogueManager& dialogue = DialogueManager::Get();
            if (t > 1.0f && !m_introLineShown) {
                m_introLineShown = true;
                if (m_skipIntro) {
                    PlayerUtil::ClearAllPlayersForcedInput();
                    RequestState(next);
                    return true;
                }
                // If the line cannot be started, m_lineStarted stays false and the test below ends
                // the hover in the same frame instead of waiting for a dialogue that never
                // finishes.
                if (dialogue.IsInitialised()) m_lineStarted = dialogue.Start(kIntroLine, true);
            }
            if (m_introLineShown && !m_skipIntro && (!m_lineStarted || dialogue.IsFinished())) {
                PlayerUtil::ClearAllPlayersForcedInput();
                RequestState(next);
            }
            return true;
        }
        case kStateFlyToStart:
            SetPosition(m_moveFrom + (m_moveTo - m_moveFrom) * m_introTween.m_value);
            m_introTween.Advance(dt);
            if (m_introTween.IsDone()) {
                // The tweened position is written before the tween advances and so trails by one
                // step. This puts the boss exactly on its goal.
                SetPosition(m_moveTo);
                RequestState(kStatePose);
            }
            return true;
        case kStatePose:
            if (AnimFinished()) RequestState(kStateLaughIntro);
            return true;
        case kStateLaughIntro:
            if (m_stateMachine.HasStateTimeCrossed(0.5f)) {
                if (HUD* hud = env->m_pHud[0]) {
                    hud->SetBossHealth(&m_combat.m_health);
                    if (hud->m_pBossHealth) hud->m_pBossHealth->m_bossTiming = 0.4f;
                }
            }
            if (t < 1.3f && !m_sound.IsPlaying(365)) Sound(365);
            if (t > 2.4f) RequestState(kStateFightStart);
            return true;
        case kStateFightStart: return true;
        case kStateIdle: {
            m_canBlock = true;
            FaceNearestPlayer(0.0f);
            // The pause is 0.5 seconds, or 0.25 when a skipped fly-up is next; the harder variant
            // halves both. A hit cuts any of them to 0.1.
            float wait = m_skipFlyUp && m_cycleIndex == 2 ? 0.25f : 0.5f;
            if (m_exVariant) wait *= 0.5f;
            if (m_hitCount > 0) wait = 0.1f;
            // The order of the tests is a priority: the single change to the second phase, then
            // heroes on the head, then the normal cycle. Only the last one waits for the pause.
            if (m_combat.GetHealthRatio() <= kPhaseTwoRatio && !m_phaseTwo && !IsFrozen()) {
                m_cycleCount = m_cycleIndex = 0;
                m_windReversed = true;
                m_slowVolleys = m_phaseTwo = m_skipFlyUp = true;
                RequestState(kStateFlyUp);
            } else if (IsAnyPlayerBouncingOnTop() && m_blowUpCooldown <= 0.0f) {
                RequestState(kStateBlowUpIntro);
            } else if (t > wait) {
                ChooseAttack();
            }
            return true;
        }
        case kStateBlowUpIntro:
            if (AnimFinished()) RequestState(kStateBlowUp);
            return true;
        case kStateBlowUp:
            if (t > 1.0f) RequestState(kStateStabIntro);
            return true;
        case kStateStabIntro:
            if (AnimFinished()) RequestState(kStateStab);
            return true;
        case kStateStab: {
            qzVec3 target;
            // Every caught hero may have gone: nothing to stab at, the walk ends.
            if (!CapturedTarget(target)) {
                RequestState(kStateStabEnd);
                return true;
            }
            // The speed grows with the distance, plus a swing of 2.5 either way. A hero 2 to the
            // right gives 7.8, so between 5.3 and 10.3.
            float vx = 3.9f * (target.x - GetPosition().x) + 2.5f * std::sin(4.0f * t);
            if (m_stabEndTimer > 0.0f) {
                m_stabEndTimer -= dt;
                if (m_stabEndTimer <= 0.0f) RequestState(kStateStabEnd);
            }
            // The stab is done when the chased hero has dropped to less than 2.25 above the boss,
            // or when the boss is hit.
            if (GetPosition().y + kStabReach > target.y || m_hitCount > 0) RequestState(kStateStabEnd);
            // A wall stops the boss only when it is moving towards it. Moving away falls through
            // to the turn, so it cannot stick to the wall.
            if (ProbeTerrainAhead(0.3f, 0.0f) && (vx >= 0.0f) == IsFacingRight()) vx = 0.0f;
            else if (vx >= 0.0f) FaceRight();
            else FaceLeft();
            SetVelocity(vx, Velocity().y);
            return true;
        }
        case kStateStabEnd:
            if (AnimFinished()) RequestState(kStateIdle);
            return true;
        case kStateWindIntro:
            SelectGroundAirSequence("attackBlowAwayIntro", "attackBlowAwayAirIntro");
            if (AnimFinished()) RequestState(kStateWind);
            return true;
        case kStateWind:
            SelectGroundAirSequence("attackBlowAwayLoop", "attackBlowAwayAir");
            AimFan();
            m_blocking = true;
            // One hit breaks the wind, but the armoured type needs three.
            if (t > 2.5f || m_hitCount > (playerType == kPlayerTypeArmoured ? 2 : 0)) RequestState(kStateWindEnd);
            return true;
        case kStateWindEnd:
            SelectGroundAirSequence("attackBlowAwayOutro", "attackBlowAwayAirOutro");
            if (AnimFinished()) RequestState(kStateIdle);
            return true;
        case kStateLungeSeries:
            m_blocking = true;
            if (AnimFinished() || (m_hitCount > 0 && playerType != kPlayerTypeArmoured)) RequestState(kStateLungeWindUp);
            return true;
        case kStateLungeWindUp:
            SelectGroundAirSequence("attackLungeIntro", "attackLungeAirIntro");
            if (m_laneHunt && Velocity().y < -10.0f) SetVelocity(Velocity().x, -10.0f);
            m_blocking = true;
            // A hit brings the lunge forward, though no earlier than a tenth of a second into the
            // wind-up.
            if (AnimFinished() || (m_hitCount > 0 && t > 0.1f)) RequestState(kStateLunge);
            return true;
        case kStateLunge: {
            m_blocking = true;
            qzVec3 v = Velocity();
            const float f = (m_exVariant ? 6.0f : 4.8f) * v.x;
            // The speed decays in proportion to itself. From 70 at 60 frames a second the first
            // step takes off 5.6 and leaves 64.4; the harder variant slows faster.
            v.x -= dt * f;
            bool stop = false;
            if (m_lungeNearWall && ProbeTerrainAhead(5.0f, 0.0f)) {
                stop = true;
                // Steps back a little as it halts, to keep clear of the deck's edge.
                SetPosition(GetPosition() - qzVec3(ApplyFacing(0.8f), 0.0f, 0.0f));
                v.x = 0.0f;
            }
            if (t > m_lungeTime || OnGround()) stop = true;
            // Falling fast between skiffs: the lighter fall gives a hero time to follow.
            if (m_laneHunt && v.y < -10.0f) SetSkyGravityScale(0.4f);
            SetVelocity(v.x, v.y);
            if (stop) RequestState(m_lungeCount >= 3 ? kStateLungeEnd : kStateLungeWindUp);
            return true;
        }
        case kStateLungeEnd:
            if (AnimFinished()) RequestState(kStateIdle);
            return true;
        case kStateLaugh:
            if (t > m_laughTime) RequestState(kStateIdle);
            return true;
        case kStateFlyUp:
            SetPosition(qzVec3(m_moveFrom.x + (m_moveTo.x - m_moveFrom.x) * m_moveTweenX.m_value,
                               m_moveFrom.y + (m_moveTo.y - m_moveFrom.y) * m_moveTweenY.m_value, m_moveFrom.z));
            m_moveTweenX.Advance(dt);
            m_moveTweenY.Advance(dt);
            // With a climb of 10 to the anchor the goal is 10.5 up, and 0.95 of that is 9.975, so
            // the switch to the anchor's height hardly shows. The horizontal tween is shorter and
            // has finished by then.
            if (m_moveTweenY.m_value > 0.95f) RequestState(kStateVolleys);
            return true;
        case kStateVolleys: {
            UpdateSway();
            SetPosition(m_moveTo + qzVec3(0.0f, m_swayOffset, 0.0f));
            PropellerOstrelBoat* ship = GetShip();
            if (ship && ship->m_isPresent) ship->SetFiring(true, 0.0f);
            // The first round of volleys lasts 5 seconds and later ones 2. The armoured type's hit
            // can therefore shorten only the first.
            const bool done = t > (m_firstVolleys ? 5.0f : 2.0f) ||
                              (playerType == kPlayerTypeArmoured && m_wasHit && t > 2.0f);
            if (done) {
                m_firstVolleys = false;
                RequestState(kStateHover);
            }
            return true;
        }
        case kStateHover: {
            PropellerOstrelBoat* ship = GetShip();
            if (ship && ship->m_isPresent && !ship->m_firing) ship->SetFiring(true, 0.0f);
            UpdateSway();
            SetPosition(m_moveTo + qzVec3(0.0f, m_swayOffset, 0.0f));
            if (t > m_hoverTime) RequestState(kStateSwoop);
            return true;
        }
        // One pass is three legs of 0.45 seconds. From the high left, facing right, it goes to the
        // low left, the low right and the high right, and the next hover turns the boss round for
        // the mirrored pass. The legs are told apart by x and facing, so a high anchor must not
        // share its x with the low one on its side, or the climb would repeat without end.
        case kStateSwoop: {
            m_moveTweenX.Advance(dt);
            m_moveTweenY.Advance(dt);
            SetPosition(qzVec3(m_moveFrom.x + (m_moveTo.x - m_moveFrom.x) * m_moveTweenX.m_value,
                               m_moveFrom.y + (m_moveTo.y - m_moveFrom.y) * m_moveTweenY.m_value, 0.0f));
            if (!m_moveTweenX.IsDone()) return true;
            // A finished leg stands exactly on its end, so the anchor tests below compare like with like.
            SetPosition(qzVec3(m_moveTo.x, m_moveTo.y, 0.0f));
            const float x = GetPosition().x;
            const bool right = IsFacingRight();
            if ((x == m_anchorLowRight.x && !right) || (x == m_anchorLowLeft.x && right)) {
                m_moveFrom = GetPosition();
                m_moveTo = right ? m_anchorLowRight : m_anchorLowLeft;
                StartTween(m_moveTweenX, qzTween::kLinear, kSwoopTime);
                StartTween(m_moveTweenY, qzTween::kLinear, kSwoopTime);
            } else if ((x == m_anchorLowRight.x && right) || (x == m_anchorLowLeft.x && !right)) {
                m_moveFrom = GetPosition();
                m_moveTo = right ? m_anchorHighRight : m_anchorHighLeft;
                // The count drops only after a pass, so 1 means this is the last one. It ends at
                // the deck's height rather than at the high anchor.
                if (m_swoopPasses == 1) m_moveTo.y = m_spawnPoint.y;
                StartTween(m_moveTweenX, kQuadOut, kSwoopTime);
                StartTween(m_moveTweenY, propeller_ostrel_deck::kQuadInOut, kSwoopTime);
            } else if (m_swoopPasses > 0) {
                RequestState(kStateHover);
                if (--m_swoopPasses == 0) {
                    PropellerOstrelBoat* ship = GetShip();
                    if (ship && ship->m_isPresent && ship->m_volleyMode == 1) ship->SetFiring(false, 0.0f);
                    // The swoops ran without gravity. It comes back before the wind attack, which
                    // the boss performs under normal physics.
                    SetGravity(kGravity * m_gravityScale);
                    RequestState(kStateWindIntro);
                }
            }
            return true;
        }
        default: return UpdateSky(state);
    }
}
