// The curio keeper's script: the hub (talk, shop, gold skulls, the skull return and the bride's revival), the warp
// into and out of a challenge room, the challenge itself, the dance and armour challenges and the ending cinema.
#include <algorithm>
#include <cmath>

#include "combat/Debris.h"
#include "hud/BloodSkulls.h"
#include "hud/CaptionText.h"
#include "hud/ShopMenu.h"
#include "media/ControllerLight.h"
#include "media/DialogueManager.h"
#include "objects/ItemPickup.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "towns/CurioNPC.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzGameCamera.h"
#include "qzNotificationQueue.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsComponent.h"
#include "qzRandom.h"
#include "qzSpawnManager.h"
#include "qzTransitionEffect.h"
#include "qzWorldManager.h"

namespace {
// Plays the keeper's part as a state machine: EnterState poses the cast for a state, and
// UpdateState runs its cues by state time, by the sequence now playing and by dialogue triggers,
// then requests the next state. Trips to a challenge leave through kState_JumpIn and kState_Warp;
// the win and the dance's outro also lead to kState_Warp, and UpdateWarp tells the directions
// apart by the state before it. The warp ends by marking this keeper dead, so what must outlast it
// goes into ChallengeIndex, the session and the save record. Input locks, body filters, sprite
// depths and pause settings made in one state are undone in a later one, so a changed path has to
// keep those pairs.
constexpr int32_t kCurioWarpOut = 16, kCurioWarpIn = 13;
constexpr float kCurioFallLimit = -34.0f;
constexpr float kCurioWalkSpeed = 9.25f;
constexpr int32_t kCurioSkullChallenge = 3, kCurioMirrorChallenge = 5;
constexpr int32_t kCurioItemArmor = 165, kCurioItemCaltrops = 157;
constexpr int32_t kCurioAchievementSkulls = 66;
constexpr uint8_t kCurioArmorAttire = 7;
constexpr uint32_t kCurioArmorBit = 0x40;
// Player states named by number: the held pose, the reaper's blink slash and its curio spin.
constexpr int32_t kPlayerHeldPose = 42, kReaperBlinkSlash = 92, kReaperCurioSpin = 135;

Player* CurioPlayer() { return PlayerUtil::GetPlayer(0); }

// The lock outlasts the state that sets it. Input comes back in kState_Challenge, at the keeper's
// head shake, on entering the hub from kState_SkullReturn, and at the end of kState_BackAtHub.
void CurioLock(Player* player) {
    if (player) player->SetInputEnabled(false);
}

void CurioPauseAllowed(bool allowed) {
    if (tqWorld* world = tqWorld::TryGet()) world->m_bPauseAllowed = allowed;
}

void CurioStopMusic() {
    if (tqWorld* world = tqWorld::TryGet()) world->StopMusic();
}

void CurioPlayMusic(int32_t id) {
    if (tqWorld* world = tqWorld::TryGet()) world->PlayMusic(id);
}

// The player's sprite depth and how far it has sunk.
void CurioPlayerSprite(Player* player, float depth, float sink) {
    // Both offsets are written outright, not added to, so a later call with sink 0 puts the sprite
    // back at its normal height.
    if (!player || !player->GetAnim()) return;
    player->GetAnim()->m_localOffset.z = depth;
    player->GetAnim()->m_localOffset.y = -player->m_spriteOffset.y - sink;
}

// Back from a hidden or sunken pass: visible, colliding, falling as its class does.
void CurioRestorePlayer(Player* player) {
    // Undoes the empty collision filter that kState_JumpIn gives the player; without this he would
    // fall through the room's floor.
    if (!player) return;
    player->SetVisible(true);
    if (player->GetBody()) player->GetBody()->SetFilter(Player::kBodyCategory, Player::kBodyMask);
    player->SetGravityY(player->m_gravity);
}

// A line of the keeper's own, not of his talk (the tables load on the first one).
void CurioSay(const char* key) {
    DialogueManager& dialogue = DialogueManager::Get();
    // The line starts only when InitIfNeeded returns true.
    if (dialogue.InitIfNeeded()) dialogue.Start(key, true);
}

bool CurioAllCurios(const SaveSlotRecord& record) {
    // The eleven curios are bits 13 to 23, so shifting by 13 leaves them in the low eleven bits,
    // and 0x7FF means that all of them are set. One missing curio makes this false.
    return ((record.uSubWeaponCollected >> CurioNPC::kFirstCurioSlot) & 0x7FFu) == 0x7FFu;
}
}  // namespace

// Set in kState_DanceOutro, so it still reads false during the whole first dance and tells that
// dance from a repeat.
bool CurioNPC::Reunited() const { return (Record().uDialogueFlags & kReunitedFlag) != 0; }

const qzBox* CurioNPC::CameraBox() const {
    const qzGameCamera* camera = GetEnv() ? GetEnv()->m_camera : nullptr;
    return camera ? &camera->GetOverrideBounds() : nullptr;
}

// The camera box's left edge (x) and top (y).
qzVec3 CurioNPC::CameraBoxTop() const {
    const qzBox* box = CameraBox();
    // Without a camera the keeper's own position stands in, so the drops start from just above
    // him.
    if (!box) return GetPosition();
    return qzVec3(box->m_centre.x - box->m_halfExtents.x, box->m_centre.y + box->m_halfExtents.y, 0.0f);
}

void CurioNPC::PlaceAt(const qzVec3& at) {
    // The entity and its physics body are moved together, so that the two agree on where he
    // stands.
    SetPosition(at);
    if (m_body) m_body->SetPosition(at);
}

void CurioNPC::SetSpeedX(float x) {
    if (m_body) m_body->SetVelocityX(x);
}

void CurioNPC::SetSpeedY(float y) {
    if (m_body) m_body->SetVelocityY(y);
}

float CurioNPC::SpeedY() const { return m_body ? m_body->GetLinearVelocity().y : 0.0f; }

bool CurioNPC::OnGround() const { return m_body && m_body->IsGrounded(); }

// Limits falling speed only: -40 becomes -34, and a rise is left alone. It has to be called on
// each step of a fall.
void CurioNPC::ClampFall() {
    if (m_body && SpeedY() < kCurioFallLimit) m_body->SetVelocityY(kCurioFallLimit);
}

void CurioNPC::SetDepth(float depth) {
    if (m_sprite) m_sprite->m_localOffset.z = depth;
}

void CurioNPC::Sink(float amount) {
    // His sprite rests at -1, so Sink(5) puts it at -6 and Sink(0) restores it.
    if (m_sprite) m_sprite->m_localOffset.y = -1.0f - amount;
}

void CurioNPC::Show(bool visible) {
    if (m_sprite) m_sprite->SetVisible(visible);
}

void CurioNPC::BridePlay(const char* sequence, int32_t loops, bool once) {
    NPC* bride = GetBride();
    if (!bride || !bride->m_sprite) return;
    // With once set, a sequence that is already playing is left to run, which lets callers ask for
    // it on every step.
    if (once && bride->m_sprite->IsSequence(sequence)) return;
    bride->m_sprite->Play(sequence, loops, 1.0f, once);
}

bool CurioNPC::BridePlaying(const char* sequence) const {
    const NPC* bride = GetBride();
    return bride && bride->m_sprite && bride->m_sprite->IsSequence(sequence);
}

bool CurioNPC::BrideEnded() const {
    const NPC* bride = GetBride();
    // Counts as ended when there is no bride, so callers that act on the end also test that she
    // exists.
    return !bride || !bride->m_sprite || bride->m_sprite->GetLoopsLeft() == 0;
}

void CurioNPC::BridePlace(const qzVec3& at) {
    NPC* bride = GetBride();
    if (!bride) return;
    bride->SetPosition(at);
    if (m_brideBody) m_brideBody->SetPosition(at);
}

void CurioNPC::BrideVelocity(float x, float y, bool keepY) {
    if (!m_brideBody) return;
    // With keepY the vertical speed is carried over, so stopping her sideways does not halt a
    // fall.
    const qzVec3 v = m_brideBody->GetVelocity();
    m_brideBody->SetVelocity(x, keepY ? v.y : y, v.z);
}

void CurioNPC::BrideDepth(float depth) {
    NPC* bride = GetBride();
    if (bride && bride->m_sprite) bride->m_sprite->m_localOffset.z = depth;
}

void CurioNPC::BrideFilter(uint32_t category, uint32_t mask) {
    if (m_brideBody) m_brideBody->SetFilter(category, mask);
}

// Falling into a challenge room: his fall is capped and he lands into his idle with a thud.
void CurioNPC::Land() {
    ClampFall();
    // Switching to idle also makes the thud play once, since the test fails on the next step.
    if (OnGround() && !Playing("idle")) {
        m_sound.Play(0, 193);
        Play("idle");
    }
}

// The reaper drops in spinning just after him.
void CurioNPC::DropIn(Player* player) {
    // The player gets his fall speed a thirtieth of a second into the state, while the keeper got
    // his on entry. He also starts higher, so the keeper leads.
    if (m_stateMachine.HasStateTimeCrossed(1.0f / 30.0f) && player) {
        player->PlayAnim("spin", -1, 1.0f, false);
        player->SetVelocityY(-27.0f);
    }
    Land();
}

void CurioNPC::SpawnSkullPieces(const qzVec3& at) {
    qzEnv* env = GetEnv();
    if (!env) return;
    for (int32_t i = 0; i < 6; ++i) {
        const qzVec3 v(qzRandomRange(-6.0f, 6.0f), qzRandomRange(8.0f, 16.0f), 0.0f);
        auto* piece = new Debris(env, v, at, kDebrisBloodSkull, nullptr);
        // The pieces hang under the level root, not under the keeper, so they do not depend on him
        // staying alive.
        qzEntity::AddChild(env->GetRootEntity(), piece);
    }
}

// Up to ten spinning skulls thrown from the keeper's hand toward the pile behind him.
void CurioNPC::TossSkulls() {
    qzEnv* env = GetEnv();
    if (!env) return;
    // A toss count of 0 still throws one skull, and 25 throws ten. The first leaves exactly from
    // the hand; the others are scattered around it in place and speed.
    const int32_t count = std::min(std::max(m_tossCount, 1), 10);
    for (int32_t k = 0; k < count; ++k) {
        // This offset is not mirrored by facing; it fits the right-facing stance that EnterState
        // gives him before a toss.
        qzVec3 at = GetPosition() + qzVec3(2.08f, 1.6f, 0.0f);
        qzVec3 v = FacingVector(-6.0f, 14.0f);
        if (k > 0) {
            at += qzVec3(qzRandomRange(-0.6f, 0.6f), qzRandomRange(-0.6f, 0.6f), 0.0f);
            v += qzVec3(qzRandomRange(-1.0f, 1.0f), qzRandomRange(-1.0f, 1.0f), 0.0f);
        }
        auto* skull = new Debris(env, v, at, kDebrisSpinningSkull, nullptr);
        qzEntity::AddChild(env->GetRootEntity(), skull);
    }
}

void CurioNPC::OnStateEnter() { EnterState(GetState(), CurioPlayer()); }

void CurioNPC::OnStateUpdate() { UpdateState(GetState(), m_stateMachine.m_lastDt, CurioPlayer()); }

void CurioNPC::OnStateExit() {
    // The machine has already moved on when this runs, so the state being left is read as the
    // previous one.
    const int32_t left = m_stateMachine.GetPreviousState();
    if (left == kState_Warp) DeleteTransitions();
    if (left == kState_Hub && m_talk.m_shop) m_talk.m_shop->ClearPurchase();
}

void CurioNPC::EnterState(int32_t state, Player* player) {
    SaveSlotRecord& record = Record();
    SessionManager* session = SessionManager::Get();
    const int32_t previous = m_stateMachine.GetPreviousState();
    // A reference into the session: assigning c changes the stored challenge itself, which later
    // states and the next visit read.
    int32_t& c = ChallengeIndex();
    switch (state) {
        case kState_Hub:
            // An old purchase must be gone before the hub's update looks at the shop, or it would
            // be handled a second time.
            if (m_talk.m_shop) m_talk.m_shop->ClearPurchase();
            ChooseReturnDialogue();
            m_talk.m_playersTurnInstead = 0;
            m_talk.m_hold = 0;
            m_talk.m_interactionDisabled = 0;
            if (previous == kState_SkullReturn) {
                FaceLeft();
                if (player) player->SetInputEnabled(true);
            } else if (previous == kState_Toss) {
                FaceLeft();
            }
            // Before the first completed game he is excited when the low twelve progress bits
            // differ from those stored at the last talk. With 0x3 now and 0x1 stored he plays
            // excited; the hub's update copies the flags while they talk, which ends the
            // difference.
            if (record.uGameCompleteCount == 0 &&
                (record.uProgressFlags & 0xFFFu) != (record.uProgressFlagsRecruitReward & 0xFFFu)) {
                Play("excited");
            } else if (!Playing("excited")) {
                Play("idle");
            }
            break;
        case kState_SkullReturn:
            CurioLock(player);
            [[fallthrough]];
        case kState_Toss:
            m_talk.m_hold = 1;
            m_talk.m_interactionDisabled = 1;
            // In plain idle the toss chain of the update does not start, and the talk's
            // skullRevive trigger leads on instead. In the other cases he holds the skull in
            // idleSkull, the sequence that chain begins with.
            if (!Reunited() && CountBloodSkulls(record) >= kBloodSkullsToReunite && CurioAllCurios(record) &&
                previous == kState_Hub) {
                Play("idle");
            } else {
                FaceRight();
                Play("idleSkull");
            }
            break;
        case kState_Revive:
            FaceRight();
            Play("revive", 1);
            if (player) player->FaceTowardX(GetPosition().x);
            m_reuniteStarted = 0;
            break;
        case kState_Offer:
            m_talk.m_hold = 1;
            CurioLock(player);
            if (player) {
                // From here to the return the player goes without his sub-weapon and relics, and
                // pausing is off. kState_BackAtHub unlocks the relics, allows pausing and clears
                // the challenge mode.
                player->FaceTowardX(GetPosition().x);
                player->SetSubWeapon(0, false, false, true);
                player->m_relicsLocked = 1;
            }
            CurioPauseAllowed(false);
            session->m_curioChallengeMode = 1;
            if (player) FaceTowardX(player->GetPosition().x);
            m_talk.m_shopOnTalk = 0;
            break;
        case kState_JumpIn:
            m_sound.Play(0, 198);
            Play("jumpRise");
            if (m_body) m_body->SetVelocity(qzVec3(4.0f, 18.0f, 0.0f));
            m_talk.m_playersTurnInstead = 1;
            m_talk.m_hold = 1;
            if (NPC* bride = GetBride()) bride->m_talk.m_talking = false;
            CurioLock(player);
            if (player) {
                player->FaceTowardX(GetPosition().x);
                FaceTowardX(player->GetPosition().x);
            }
            m_talk.m_shopOnTalk = 0;
            // Room following stays off while the cast drops out of the room; UpdateWarp turns it
            // on again before moving anyone.
            if (tqEnv* env = static_cast<tqEnv*>(GetEnv())) env->m_roomFollow = 0;
            break;
        case kState_HiddenArrival:
            if (player) player->SetVisible(false);
            Show(false);
            break;
        case kState_ChallengeStart: {
            RespawnRecord respawn;
            // Taken before PlaceAt lifts him above the view, so the respawn point is at his place
            // in the room, 0.8 lower, and not in the air.
            const qzVec3 at = GetPosition() - qzVec3(0.0f, 0.8f, 0.0f);
            respawn.m_x = at.x;
            respawn.m_y = at.y;
            respawn.m_z = at.z;
            respawn.m_state = qzWorldManager::s_currentState;
            respawn.m_facing = kRespawnInChallenge;
            respawn.m_set = 1;
            respawn.m_order = -3;
            session->SetRespawnPoint(respawn);
            const qzVec3 top = CameraBoxTop();
            if (player) {
                player->FaceRight();
                CurioRestorePlayer(player);
                // Both start above the camera box, the player higher. With the top at 20 he starts
                // at 30 and the keeper at 22.4, so the keeper lands first.
                player->SetPosition(player->GetPosition().x, top.y + 10.0f, 0.0f, true);
                player->Update(0.0f);
                player->FaceTowardX(GetPosition().x);
            }
            PlaceAt(qzVec3(GetPosition().x, top.y + 2.4f, GetPosition().z));
            SetSpeedY(-21.0f);
            Show(true);
            Play("jumpFall");
            if (m_sprite) m_sprite->Update(0.0f);
            m_talk.m_hold = 0;
            m_talk.m_talking = false;
            break;
        }
        case kState_Challenge: {
            if (tqEnv* env = static_cast<tqEnv*>(GetEnv())) {
                env->DestroyOverlay();
                env->m_pIntroCaption = new CaptionText("cchallenge_intro_spq");
                env->AddComponent(env->m_pIntroCaption, true);
            }
            CurioPlayMusic(kMusicChallenge);
            Play("excited");
            m_talk.SetOverrideKey("skullChallenge_complete", 1);
            m_talk.m_interactionDisabled = 0;
            m_talk.m_playersTurnInstead = 0;
            CurioPauseAllowed(false);
            session->m_curioChallengeMode = 1;
            if (player) {
                player->SetInputEnabled(true);
                player->m_relicsLocked = 1;
                // The mirror challenge leaves the player's disable bit and m_curioOnAttack as they
                // are; the others set both. kState_BackAtHub clears them after any challenge.
                if (c != kCurioMirrorChallenge) {
                    player->m_disableFlags |= 1u;
                    player->m_curioOnAttack = 1;
                }
                // The skull challenge is played with a single point of health. kState_ReturnHidden
                // fills it up again.
                if (c == kCurioSkullChallenge) player->m_combat.m_health = 1.0f;
            }
            m_talk.m_shopOnTalk = 0;
            if (tqWorld* world = tqWorld::TryGet()) world->CancelPendingTransition();
            const qzVec3 end = GetChallengeMarker(kMarkerEnd, c);
            // GetChallengeMarker gives the zero vector for a missing marker; the keeper then waits
            // where his walk ended instead of jumping to the origin. Where he stands is the goal
            // the update measures against.
            if (!(end == qzVec3())) PlaceAt(end);
            FaceLeft();
            break;
        }
        case kState_Won:
            m_talk.m_playersTurnInstead = 1;
            if (m_body) {
                // With no gravity and no collision he walks off in a straight line whatever the
                // ground does. UpdateWarp gives back both.
                m_body->SetGravityScale(0.0f);
                m_body->SetFilter(0, 0);
                m_body->SetVelocity(qzVec3(kCurioWalkSpeed, 0.0f, 0.0f));
            }
            Play("walk");
            FaceRight();
            // This outlives the warp and is what makes kState_BackAtHub go on to the skull toss.
            c = kWon;
            CurioLock(player);
            if (player) player->ResetExternalVelocity();
            break;
        case kState_DanceIntro: {
            CurioStopMusic();
            const qzVec3 top = CameraBoxTop();
            // Read before he is moved, because all three places are measured from it: the bride at
            // keeperX, the player 1.6 to her right and the keeper 6.4 to her left. Their heights
            // above the view are 8, 4.8 and 1.6.
            const float keeperX = GetPosition().x;
            if (player) {
                player->SetPosition(keeperX + 1.6f, top.y + 4.8f, 0.0f, true);
                CurioRestorePlayer(player);
                player->Update(0.0f);
                CurioLock(player);
                player->FaceRight();
            }
            FaceLeft();
            PlaceAt(qzVec3(keeperX - 6.4f, top.y + 1.6f, GetPosition().z));
            SetSpeedY(-21.0f);
            Show(true);
            Play("jumpFall");
            if (NPC* bride = GetBride()) {
                bride->FaceLeft();
                BridePlace(qzVec3(keeperX, top.y + 8.0f, bride->GetPosition().z));
                if (m_brideBody) m_brideBody->m_gravity.y = -96.0f;
                BrideVelocity(0.0f, -12.0f);
                bride->SetVisible(true);
                BridePlay("jumpFall");
            }
            ResetDanceShow();
            m_talk.m_hold = 0;
            m_talk.m_talking = false;
            break;
        }
        case kState_Dance:
            CurioPauseAllowed(false);
            CurioStopMusic();
            // The old handle is dropped first, so without a world UpdateDance finds no music and
            // ends the dance.
            m_music = qzSoundEventHandle();
            if (tqWorld* world = tqWorld::TryGet()) m_music = world->PlayMusic(kMusicDance);
            m_musicPosition = m_previousPosition = m_startOffset = 0.0f;
            m_beats = 0;
            m_beatOffset = 0.0f;
            // No window has phase -1, so the first beat is sure to enter one.
            m_dancePhase = -1;
            ResetDanceShow();
            Play("idle");
            BridePlay("idle");
            break;
        case kState_DanceOutro:
            CurioPauseAllowed(true);
            Play("idle", -1, 2.0f);
            BridePlay("idle");
            m_talkDelay = 0.0f;
            break;
        case kState_ArmorArrival: {
            const qzVec3 left = CameraBoxTop();
            if (player) {
                // Both start at the same spot left of the view. The keeper walks at once and the
                // player is sent after him 1.5 s later, which puts him behind.
                player->SetPosition(left.x - 4.8f, player->GetPosition().y, 0.0f, true);
                player->SetVisible(true);
                player->ResetExternalVelocity();
                CurioRestorePlayer(player);
                player->RequestState(Player::kStateIdle);
                player->Update(0.0f);
                player->FaceTowardX(GetPosition().x);
            }
            PlaceAt(qzVec3(left.x - 4.8f, GetPosition().y, GetPosition().z));
            SetSpeedX(kCurioWalkSpeed);
            Play("walk");
            FaceRight();
            m_talkDelay = 0.0f;
            m_armorLine = 0;
            m_talk.m_hold = 0;
            m_talk.m_talking = false;
            break;
        }
        case kState_ArmorTalk: CurioSay("skullChallenge_armor_01"); break;
        case kState_ArmorGranted:
            FaceRight();
            SetSpeedX(kCurioWalkSpeed);
            Play("walk");
            // With this flag set, kState_SkullReturn no longer picks the armour talk.
            record.uDialogueFlags |= kArmorDoneFlag;
            c = kNone;
            session->m_curioArmorGranted = 1;
            break;
        case kState_ReturnHidden: {
            if (player) {
                player->SetVisible(false);
                CurioLock(player);
            }
            Show(false);
            CurioStopMusic();
            CurioPlayMusic(kMusicReturn);
            // He is moved first because the player and the bride are placed relative to him. All
            // three wait hidden at depth 15 until kState_ReturnPop brings them out one by one.
            PlaceAt(GetPosition() - qzVec3(4.0f, 0.0f, 0.0f));
            SetDepth(15.0f);
            FaceRight();
            if (player) {
                player->FaceLeft();
                player->SetPosition(GetPosition().x + 4.8f, GetPosition().y + 0.41f, 0.0f, true);
                CurioPlayerSprite(player, 15.0f, 0.0f);
                player->m_combat.m_health = float(player->GetMaxHealthByte());
            }
            CurioPauseAllowed(true);
            if (m_returned && GetBride()) {
                BridePlace(GetPosition() + qzVec3(0.0f, 0.8f, 0.0f));
                GetBride()->SetVisible(false);
                BrideDepth(15.0f);
                GetBride()->FaceRight();
            }
            break;
        }
        case kState_ReturnPop: session->m_curioChallengeMode = 0; break;
        case kState_BackAtHub: {
            Play("idle");
            m_talk.m_hold = 1;
            qzVec3 door;
            if (tqEnv* env = static_cast<tqEnv*>(GetEnv()); env && env->m_pSpawnManager) {
                env->m_pSpawnManager->GetNamedPointPosition(kDoorPoint, door);
            }
            RespawnRecord respawn;
            respawn.m_x = door.x;
            respawn.m_y = door.y - 1.4f;
            respawn.m_z = door.z;
            respawn.m_state = qzWorldManager::s_currentState;
            respawn.m_facing = kRespawnAtDoor;
            respawn.m_set = 0;
            respawn.m_order = -3;
            session->SetRespawnPoint(respawn);
            if (player) {
                player->m_disableFlags &= ~1u;
                player->m_relicsLocked = 0;
                player->m_curioOnAttack = 0;
            }
            CurioPauseAllowed(true);
            session->m_curioChallengeMode = 0;
            // The first dance has its own line, a repeated dance has none, and other returns
            // depend on whether all curios are owned. c is left as it is here, since the update
            // still needs it to choose the next state.
            if (c == kFirstDance) {
                StartNPCDialogue(&m_talk, "skullChallenge_danceReturn_01", true);
            } else if (c != kDanceAgain) {
                StartNPCDialogue(&m_talk, CurioAllCurios(record) ? "skullReturn_curio_out_01" : "skullChallenge_backAtHub",
                                 true);
            }
            break;
        }
        case kState_Warp:
            m_transitionSlot = 0;
            // Clears effects left from an earlier warp, which would otherwise leak when the slots
            // are filled. Slot 0 covers the old place and slot 1 uncovers the new one.
            DeleteTransitions();
            m_transitions[0] = new qzTransitionEffect(kCurioWarpOut, kWarpTime, 0.0f);
            m_transitions[1] = new qzTransitionEffect(kCurioWarpIn, kWarpTime, 0.0f);
            m_talk.m_hold = 0;
            CurioPauseAllowed(false);
            break;
        case kState_EndingWalk:
            if (Reunited()) {
                Play("coupleWalk");
                if (m_sprite) {
                    // The couple stands still on one frame, in step with the update, which moves
                    // him only while he is alone.
                    m_sprite->SetFrame(3);
                    m_sprite->m_speed = 0.0f;
                }
            } else {
                Play("walk");
            }
            m_walkStart = GetPosition();
            m_walkTimer = 0.0f;
            break;
        case kState_EndingCross:
            Play(Reunited() ? "coupleWalk" : "walk", -1, 1.5f);
            FaceLeft();
            break;
        case kState_EndingJump:
            Play(Reunited() ? "coupleJumpRise" : "jumpRise");
            SetDepth(-4.0f);
            if (m_body) {
                m_body->SetVelocity(qzVec3(-4.0f, 18.0f, 0.0f));
                // Without a collision filter he drops through the ground after the leap and out of
                // the scene.
                m_body->SetFilter(0, 0);
            }
            break;
        default: break;
    }
}

void CurioNPC::UpdateState(int32_t state, float dt, Player* player) {
    SaveSlotRecord& record = Record();
    SessionManager* session = SessionManager::Get();
    DialogueManager& dialogue = DialogueManager::Get();
    const float t = m_stateMachine.GetStateTime();
    // True on the step in which the state clock passes the mark, so a cue written this way runs
    // once per visit to the state.
    auto at = [this](float when) { return m_stateMachine.HasStateTimeCrossed(when); };
    int32_t& c = ChallengeIndex();
    switch (state) {
        case kState_Hub: {
            if (m_talk.m_talking) {
                Play("idle");
                record.uProgressFlagsRecruitReward = record.uProgressFlags;
            }
            // Handled before any dialogue, and with a return, so that a purchase that starts a
            // challenge is not mixed with a trigger in the same step.
            if (m_talk.m_shop && m_talk.m_shop->GetPurchasedItem() != 0) {
                OnPurchase(m_talk.m_shop->GetPurchasedItem());
                return;
            }
            if (dialogue.GetTrigger() && dialogue.IsFinished()) {
                if (dialogue.HasTrigger("introOver")) {
                    record.uDialogueFlags |= kMetFlag;
                    ChooseReturnDialogue();
                    dialogue.ClearTrigger();
                    record.uProgressFlagsRecruitReward = record.uProgressFlags;
                } else if (dialogue.HasTrigger("skullGold")) {
                    ExchangeGoldSkulls();
                } else if (dialogue.HasTrigger("dance")) {
                    dialogue.ClearTrigger();
                    c = kChallengeDance;
                    RequestState(kState_JumpIn);
                }
            } else if (!m_talk.m_talking && !m_talk.m_shopOpen && record.uCoinCollectables != m_goldSeen) {
                ChooseReturnDialogue();
            }
            if (m_talkDelay > 0.0f) {
                m_talkDelay -= dt;
                if (m_talkDelay <= 0.0f) {
                    ChooseReturnDialogue();
                    if (m_talk.m_shop) m_talk.m_shop->ClearPurchase();
                }
            }
            break;
        }
        case kState_SkullReturn:
        case kState_Toss: {
            const uint32_t blood = CountBloodSkulls(record);
            if (state == kState_SkullReturn && at(1.0f)) {
                // The first match wins. With 85 blood skulls and no reunion he opens the reunion
                // talk; with 120 and no reunion it is still that one. Once reunited, 100 or more
                // bring the armour talk until it has been done, and after that the plain reunited
                // one.
                const char* key = !Reunited() && blood >= kBloodSkullsToReunite ? "skullReturn_reunite_01"
                                  : !(record.uDialogueFlags & kArmorDoneFlag) && blood >= kBloodSkullsToRevive
                                      ? "skullReturn_armorComplete_01"
                                  : Reunited() ? "skullReturnReunited_post_01"
                                               : "skullReturn_post_01";
                StartNPCDialogue(&m_talk, key, true);
            }
            // kState_Toss has no talk to wait for. The chain runs idleSkull, two head shakes,
            // toss; the head shake gives the player his input back, and once the bride is there it
            // is skipped.
            if (t > 1.1f && (dialogue.IsFinished() || state == kState_Toss)) {
                if (Playing("idleSkull") && !Reunited()) {
                    Play("HeadShake", 2);
                    if (player) player->SetInputEnabled(true);
                } else if ((Playing("HeadShake") && Ended()) || (Playing("idleSkull") && Reunited())) {
                    Play("toss", 7);
                    TossSkulls();
                }
            }
            const bool tossing = Playing("toss");
            const float seqTime = tossing && m_sprite ? m_sprite->GetSequenceTime() : 0.0f;
            // The pile moves from 0.9 to 1.75 s into the toss sequence and rests otherwise. This
            // is asked on every step, so the pile also comes to rest when the toss ends.
            SetSkullPileJiggle(tossing && seqTime >= 0.9f && seqTime <= 1.75f);
            // The trigger appears while the line is still running: he starts in surprise once, and
            // the revival waits for the line to finish.
            if (dialogue.HasTrigger("skullRevive")) {
                if (dialogue.IsFinished()) {
                    Play("surprise", 1);
                    RequestState(kState_Revive);
                    dialogue.ClearTrigger();
                } else if (!Playing("surprise")) {
                    FaceRight();
                    Play("surprise", 1);
                    m_sound.Play(0, 247);
                }
            }
            if (tossing && Ended()) {
                // The armour talk leaves its trigger in place through the whole toss, and the end
                // of the toss sends them to that challenge instead of the hub.
                if (dialogue.HasTrigger("skullArmor")) {
                    qzNotificationQueue::Get()->UnlockAchievement(kCurioAchievementSkulls, 0.0f);
                    c = kChallengeArmor;
                    RequestState(kState_JumpIn);
                    dialogue.ClearTrigger();
                } else if (seqTime >= 2.0f) {
                    RequestState(kState_Hub);
                }
            }
            // Without a bank nothing ever plays: the return ends once its talk does.
            if (!m_sprite && t > 1.1f && dialogue.IsFinished()) RequestState(kState_Hub);
            break;
        }
        case kState_Revive: {
            if (at(0.7f) || at(1.7f)) m_sound.Play(0, 155);
            if (at(3.2f)) m_sound.Play(0, 406);
            NPC* bride = GetBride();
            // The stage is read from the sequences, and the order of the branches matters. The
            // keeper stays in reviveHold while the bride transforms and falls, so her later stages
            // have to be tested first; otherwise the hold branch would use up the fall's tween and
            // she would never reach idle.
            if (bride && BridePlaying("skullTransform") && BrideEnded()) {
                m_tween = qzTween();
                m_tween.Init(16, 0.6f);
                m_tweenFrom = bride->GetPosition();
                // She comes down to the keeper's own height over 0.6 s, straight below the place
                // where she transformed.
                m_tweenTo = qzVec3(m_tweenFrom.x, GetPosition().y, m_tweenFrom.z);
                BridePlay("jumpFall");
                m_sound.Play(0, 391);
            } else if (bride && BridePlaying("jumpFall")) {
                m_tween.Advance(dt);
                BridePlace(qzVec3Lerp(m_tweenFrom, m_tweenTo, m_tween.m_value));
                if (m_tween.IsDone()) {
                    BridePlay("idle");
                    Play("reviveOutro", 1);
                }
            } else if (bride && Playing("reviveHold")) {
                m_tween.Advance(dt);
                BridePlace(qzVec3Lerp(m_tweenFrom, m_tweenTo, m_tween.m_value));
                if (m_tween.IsDone() && BridePlaying("skullIdle")) {
                    BridePlay("skullTransform", 1);
                    m_sound.Play(0, 157);
                }
            }
            if (Playing("revive") && Ended()) {
                SpawnBride();
                if (NPC* b = GetBride()) {
                    // The keeper's revive sequence must end before she exists. She then rises 2.4
                    // and moves 2.88 to the right over two seconds, still as a skull.
                    m_tween = qzTween();
                    m_tween.Init(17, 2.0f);
                    m_tweenFrom = b->GetPosition();
                    m_tweenTo = m_tweenFrom + qzVec3(2.88f, 2.4f, 0.0f);
                }
                Play("reviveHold");
                m_sound.Play(0, 163);
            }
            if (Playing("reviveOutro") && Ended()) Play("idle");
            if ((Playing("idle") && m_sprite->GetSequenceTime() >= 1.25f) || (!m_sprite && t > 1.25f)) {
                // This block runs twice in effect: the first pass speaks the line, and a later
                // one, when the line is finished, leaves for the dance.
                if (!m_reuniteStarted) {
                    CurioSay("skullReturn_reunite_04");
                    m_reuniteStarted = 1;
                } else if (dialogue.IsFinished()) {
                    c = kChallengeDance;
                    RequestState(kState_JumpIn);
                }
            }
            break;
        }
        case kState_Offer:
            if (at(0.5f)) StartNPCDialogue(&m_talk, "skullChallenge_warpToChallenge", true);
            if (t > 0.5f && dialogue.IsFinished()) RequestState(kState_JumpIn);
            break;
        case kState_JumpIn: {
            if (at(0.1f)) {
                if (m_body) m_body->SetFilter(0, 0);
                SetDepth(-4.0f);
            }
            // He changes to the falling pose shortly before the top of the jump, when his rise has
            // slowed to 4.
            if (SpeedY() <= 4.0f) Play("jumpFall");
            if (at(0.5f) && player) {
                if (player->GetBody()) player->GetBody()->SetFilter(0, 0);
                CurioPlayerSprite(player, -4.0f, 0.0f);
            }
            // Each of them sinks by 5 over a quarter of a second: the keeper from 0.1 s, the bride
            // from about 0.37 s and the player from 0.5 s. They go through the floor one after
            // another, their collision already off.
            if (t > 0.5f) CurioPlayerSprite(player, -4.0f, 5.0f * m_stateMachine.GetStateProgress(0.75f, 0.5f));
            if (t > 0.1f) Sink(5.0f * m_stateMachine.GetStateProgress(0.35f, 0.1f));
            // The bride comes along to every challenge but the armour one.
            if (GetBride() && c != kChallengeArmor) {
                if (at(0.366667f)) {
                    BrideFilter(0, 0);
                    BridePlay("jumpRise");
                    GetBride()->FaceRight();
                    BrideDepth(-4.0f);
                    BrideVelocity(5.0f, 20.0f);
                    if (m_brideBody) m_brideBody->m_gravity.y = -96.0f;
                    m_sound.Play(0, 391);
                }
                if (t > 0.366667f && GetBride()->m_sprite) {
                    GetBride()->m_sprite->m_localOffset.y =
                        -1.0f - 5.0f * m_stateMachine.GetStateProgress(0.616667f, 0.366667f);
                }
                if (t > 0.5f && m_brideBody && m_brideBody->GetVelocity().y <= 4.0f) BridePlay("jumpFall");
                if (t > 1.0f) BrideVelocity(0.0f, 0.0f, true);
            }
            if (at(0.666667f)) SetSpeedX(0.0f);
            ClampFall();
            if (t > 1.3f && player) player->SetVelocityY(0.0f);
            if (t > 1.2f) {
                m_sound.Play(0, 339);
                RequestState(kState_Warp);
            }
            break;
        }
        case kState_HiddenArrival:
            if (at(1.0f)) {
                RequestState(c == kChallengeArmor ? kState_ArmorArrival
                             : c == kChallengeDance ? kState_DanceIntro
                                                    : kState_ChallengeStart);
            }
            break;
        case kState_ChallengeStart: {
            // The skull challenge has a longer opening, in which the player spins in place and the
            // keeper turns twice, ending as he faced before. Elsewhere the player drops in beside
            // him.
            const float wait = c == kCurioSkullChallenge ? 4.0f : 0.966667f;
            if (c == kCurioSkullChallenge) {
                if (at(1.0f / 30.0f) && player) player->RequestState(kReaperCurioSpin);
                if (at(1.4f) || at(1.9f)) FlipFacing();
                Land();
            } else {
                DropIn(player);
            }
            if (at(wait)) {
                // The mirror challenge has its own opening line. For the rest, having collected
                // any sub-weapon is enough for the short version.
                CurioSay(c == kCurioMirrorChallenge          ? "skullChallenge_nocurse_start"
                         : record.uSubWeaponCollected != 0u ? "skullChallenge_start_short"
                                                            : "skullChallenge_start");
            }
            // The line is started above in the same step, so this test sees the new line and not
            // an earlier one that had already finished.
            if (t > wait && dialogue.IsFinished()) RequestState(kState_WalkOff);
            break;
        }
        case kState_WalkOff:
            Play("walk");
            FaceRight();
            SetSpeedX(kCurioWalkSpeed);
            // Two thirds of a second at 9.25 carry him about 6 units before he is set at the end
            // marker.
            if (t > 0.666667f) {
                SetSpeedX(0.0f);
                RequestState(kState_Challenge);
            }
            break;
        case kState_Challenge: {
            if (!m_talk.m_playersTurnInstead && !m_talk.m_talking && player) {
                const qzVec3 p = player->GetPosition();
                const qzVec3 k = GetPosition();
                // With the keeper at x 100, a player on the ground at 96.8 or beyond and no more
                // than 1.6 below him has won, and the talk starts by itself. One still in the air
                // loses at 102.4, unless he is the reaper in his blink slash. m_playersTurnInstead
                // keeps the win from being taken twice.
                if (p.x >= k.x - 3.2f && p.y >= k.y - 1.6f && player->IsGrounded()) {
                    m_talk.m_playersTurnInstead = 1;
                    m_talk.m_startNow = 1;
                    CurioLock(player);
                } else if (p.x >= k.x + 2.4f && p.y >= k.y - 1.6f &&
                           !(player->m_playerType == PLAYERTYPE_VOROZER && player->GetState() == kReaperBlinkSlash)) {
                    // Ran past the keeper without reaching him: the challenge is lost.
                    CurioLock(player);
                    player->StartFalling();
                }
            }
            if (dialogue.IsRunning("complete") && dialogue.IsFinished()) {
                dialogue.ClearTrigger();
                m_talk.m_hold = 1;
                RequestState(kState_Won);
            }
            break;
        }
        case kState_Won:
            // Input is locked, so the walk after the keeper is forced, and it has to be cleared
            // before the warp.
            if (player) player->m_forcedInput[Player::kForcedRight] = 1;
            if (t > 0.866667f) {
                if (player) player->ClearForcedInput();
                RequestState(kState_Warp);
            }
            break;
        case kState_DanceIntro: {
            const float wait = Reunited() ? 2.0f : 0.966667f;
            DropIn(player);
            if (GetBride() && m_brideBody) {
                if (m_brideBody->IsGrounded()) {
                    if (!BridePlaying("idle")) {
                        m_sound.Play(0, 568);
                        BridePlay("idle");
                    }
                } else if (m_brideBody->GetVelocity().y < -32.0f) {
                    BrideVelocity(m_brideBody->GetVelocity().x, -32.0f);
                }
            }
            if (at(wait)) {
                if (!Reunited()) {
                    CurioSay("skullChallenge_danceIntro_01");
                } else {
                    // A repeated dance has no opening line and starts after two seconds; the first
                    // one waits for its line to finish.
                    RequestState(kState_Dance);
                }
            }
            if (t > wait && dialogue.IsFinished()) RequestState(kState_Dance);
            break;
        }
        case kState_Dance:
            UpdateDance(dt);
            // A limit for music whose position stops advancing: the normal end comes at about 95.5
            // s.
            if (t > 150.0f) {
                CurioStopMusic();
                RequestState(kState_DanceOutro);
            }
            break;
        case kState_DanceOutro:
            ControllerLight::SetAll(ControllerLight::GetDefault());
            if (at(2.0f)) {
                if (NPC* bride = GetBride()) bride->FaceLeft();
                FaceLeft();
                if (Reunited()) {
                    CurioSay("skullChallenge_danceRepeatOutro_01");
                    c = kDanceAgain;
                } else {
                    // Set after the test above, so the first dance takes this branch once and the
                    // next one counts as a repeat. The index then tells kState_BackAtHub which of
                    // the two it was.
                    record.uDialogueFlags |= kReunitedFlag;
                    CurioSay("skullChallenge_danceOutro_01");
                    c = kFirstDance;
                }
            }
            if (t > 2.0f && dialogue.IsFinished()) RequestState(kState_Warp);
            break;
        case kState_ArmorArrival: {
            const qzBox* box = CameraBox();
            if (at(1.0f / 30.0f)) Show(true);
            if (at(1.5f) && player) player->m_forcedInput[Player::kForcedRight] = 1;
            // He stops 3.2 right of the view's middle and the player stops on the same step, but
            // the talk does not start before three seconds have passed.
            if (t > 1.0f && box && GetPosition().x >= box->m_centre.x + 3.2f) {
                SetSpeedX(0.0f);
                Play("idle");
                FaceLeft();
                if (player) player->ClearForcedInput();
                if (t > 3.0f) RequestState(kState_ArmorTalk);
            }
            break;
        }
        case kState_ArmorTalk: {
            // The delay is the pause after a gift or a walk, and its end starts the next line. The
            // three lines are used in order, and m_armorLine keeps the index inside the table.
            if (m_talkDelay > 0.0f) {
                m_talkDelay -= dt;
                if (m_talkDelay <= 0.0f) {
                    static const char* const kLines[] = {"skullChallenge_armor_04", "skullChallenge_armor_07",
                                                         "skullChallenge_armor_09"};
                    if (m_armorLine < 3) CurioSay(kLines[m_armorLine]);
                    ++m_armorLine;
                }
            }
            if (Playing("bow") && Ended()) Play("idle");
            // Both conditions are needed: during the pause the old line still counts as finished
            // and must not be acted on again.
            if (dialogue.IsFinished() && m_talkDelay <= 0.0f) {
                const bool armor = dialogue.HasTrigger("giveArmor");
                if (armor || dialogue.HasTrigger("giveCaltrops")) {
                    dialogue.ClearTrigger();
                    if (player) {
                        qzVec3 push;
                        player->GetKnockbackVector(push, false);
                        // The item appears at the player's knockback offset and is collected at
                        // once if he can take it. It is added to the level first, so it is already
                        // part of the scene when Collect runs.
                        auto* item = new ItemPickup(static_cast<tqEnv*>(GetEnv()), nullptr, player->GetPosition() + push,
                                                    armor ? kCurioItemArmor : kCurioItemCaltrops);
                        qzEntity::AddChild(GetEnv()->GetRootEntity(), item);
                        if (item->Accepts(player)) item->Collect(false);
                        player->m_hurtTimer = 0.0f;
                        player->m_stateFlags |= 0x1000u;
                        player->RequestState(kPlayerHeldPose);
                    }
                    m_sound.Play(0, 384);
                    m_talkDelay = 2.75f;
                    if (armor) Play("bow", 1);
                    else CurioLock(player);
                } else if (dialogue.HasTrigger("walk")) {
                    dialogue.ClearTrigger();
                    SetSpeedX(4.625f);
                    Play("walk", -1, 0.5f);
                    FaceRight();
                    m_talkDelay = 2.0f;
                } else if (!dialogue.GetTrigger()) {
                    RequestState(kState_ArmorGranted);
                }
            } else if (!dialogue.IsFinished()) {
                if (dialogue.HasTrigger("giveArmor")) {
                    dialogue.ClearTrigger();
                    if (player) FaceTowardX(player->GetPosition().x);
                } else if (dialogue.HasTrigger("advise")) {
                    dialogue.ClearTrigger();
                    FaceRight();
                    Play("lookDown");
                    SetSpeedX(0.0f);
                }
            }
            break;
        }
        case kState_ArmorGranted:
            if (at(1.5f) && player) player->m_forcedInput[Player::kForcedRight] = 1;
            if (at(5.0f)) {
                // All active players put on the armour, and the record gets both the collected bit
                // and the worn armour before the save is requested. The change of world state
                // comes after that, so the save already holds the gift.
                PlayerUtil::ForEachActivePlayer([](Player* each) {
                    each->m_armour = kCurioArmorAttire;
                    each->ApplyArmour();
                });
                record.uArmorCollected |= kCurioArmorBit;
                record.uPlayerArmor = kCurioArmorAttire;
                SaveManager::Get()->RequestSave(true);
                qzWorldManager::RequestState(5, qzWorldManager::s_currentState, 6, 1.0f, 1.0f, 0.133333f);
            }
            break;
        case kState_ReturnHidden:
            if (at(1.0f)) RequestState(kState_ReturnPop);
            break;
        case kState_ReturnPop: {
            // The pile shakes first, then the keeper leaps out at 0.5 s, the player at about 0.7 s
            // and, when m_returned is set, the bride at 1.0 s. Each is given a nearer depth soon
            // after appearing.
            if (at(0.2f)) SetSkullPileJiggle(true);
            if (at(0.6f)) SpawnSkullPieces(GetPosition() + qzVec3(2.4f, 1.2f, 0.0f));
            if (at(0.5f)) {
                m_sound.Play(0, 198);
                Play("jumpRise");
                Show(true);
                SetSpeedY(20.0f);
            }
            if (t > 0.5f && t <= 1.1f && at(0.75f)) {
                SetDepth(kDepthBack);
                SetSpeedX(7.0f);
            }
            // The wait until 1.1 s keeps the ground he starts from from being taken for his
            // landing.
            if (t > 1.1f && OnGround()) {
                FaceLeft();
                if (!Playing("idle")) {
                    Play("idle");
                    m_sound.Play(0, 193);
                }
                SetSpeedX(0.0f);
            }
            if (m_returned && GetBride()) {
                NPC* bride = GetBride();
                if (at(1.0f)) {
                    m_sound.Play(0, 392);
                    BridePlay("jumpRise");
                    bride->SetVisible(true);
                    BrideVelocity(12.0f, 21.0f);
                    if (m_brideBody) m_brideBody->m_gravity.y = -81.6f;
                    SpawnSkullPieces(GetPosition() - qzVec3(1.6f, 1.2f, 0.0f));
                }
                if (at(1.15f)) BrideDepth(kDepthBack);
                if (t > 1.0f && m_brideBody && m_brideBody->IsGrounded() && !BridePlaying("idle")) {
                    BridePlay("idle");
                    BrideVelocity(0.0f, 0.0f, true);
                    m_sound.Play(0, 568);
                    bride->FaceLeft();
                }
            }
            if (player) {
                if (at(0.7f)) {
                    player->SetPosition(player->GetPosition().x, player->GetPosition().y + 1.6f, 0.0f, true);
                    player->FaceLeft();
                    // Collision and gravity come back a moment before he becomes visible, so he is
                    // already falling when first seen.
                    if (player->GetBody()) player->GetBody()->SetFilter(Player::kBodyCategory, Player::kBodyMask);
                    player->SetGravityY(-96.0f);
                }
                if (at(0.733333f)) player->SetVisible(true);
                if (at(0.9f)) {
                    SpawnSkullPieces(player->GetPosition() - qzVec3(2.4f, 1.2f, 0.0f));
                    CurioPlayerSprite(player, 2.3f, 0.0f);
                } else if (t > 0.75f && player->IsGrounded()) {
                    player->FaceRight();
                    player->ClearForcedInput();
                }
            }
            if (at(m_returned ? 1.4f : 1.25f)) SetSkullPileJiggle(false);
            if (t > 1.4f) {
                if (player) {
                    player->ClearForcedInput();
                    CurioPlayerSprite(player, 1.0f, 0.0f);
                }
                // The bride lands later than the others, so with her the state lasts half a second
                // longer.
                if (!m_returned || t > 1.9f) RequestState(kState_BackAtHub);
            }
            break;
        }
        case kState_BackAtHub:
            if (t > 0.1f && dialogue.IsFinished()) {
                if (player) player->SetInputEnabled(true);
                // c is read before it is cleared: a won challenge goes on to the toss and the rest
                // go to the hub. The save is requested last, when no challenge is running any
                // more.
                RequestState(c == kWon ? kState_Toss : kState_Hub);
                c = kNone;
                SaveManager::Get()->RequestSave(true);
            }
            break;
        case kState_Warp: UpdateWarp(dt, player); break;
        case kState_EndingWalk: {
            if (!Reunited()) {
                SetPosition(GetPosition() + qzVec3(ApplyFacing(15.0f) * dt, 0.0f, 0.0f));
                if (m_body) m_body->SetPosition(GetPosition());
            }
            m_walkTimer -= dt;
            // He paces nervously within about 4 units of his start. A stretch lasts at most 0.2 s,
            // which at 15 a second is no more than about 3 units.
            if (std::fabs(m_walkStart.x - GetPosition().x) > 4.0f || m_walkTimer <= 0.0f) {
                FlipFacing();
                m_walkTimer = qzRandomRange(0.05f, 0.2f);
            }
            const qzGameCamera* camera = GetEnv() ? GetEnv()->m_camera : nullptr;
            if (camera && camera->IsPointInView(GetPosition(), -6.4f)) RequestState(kState_EndingCross);
            break;
        }
        case kState_EndingCross:
            PlaceAt(GetPosition() + qzVec3(ApplyFacing(15.0f) * dt, 0.0f, 0.0f));
            // Measured from the start of his pacing, not from where the crossing began: with a
            // start at 50 he leaps once he is left of 43.6.
            if (GetPosition().x < m_walkStart.x - 6.4f) RequestState(kState_EndingJump);
            break;
        case kState_EndingJump:
            if (SpeedY() <= -4.0f) Play(Reunited() ? "coupleFall" : "jumpFall");
            break;
        default: break;
    }
    (void)session;
}

void CurioNPC::UpdateWarp(float dt, Player* player) {
    qzTransitionEffect* effect = m_transitions[m_transitionSlot];
    if (effect) {
        // Runs in two passes. While slot 0 is playing nothing else happens; when it is done,
        // everything below rearranges the scene once, hidden by the effect. After that slot 1
        // plays, and its end removes this keeper. An empty slot counts as done.
        effect->Update(dt);
        if (!effect->IsDone()) return;
        delete effect;
        m_transitions[m_transitionSlot] = nullptr;
    }
    if (m_transitionSlot == 1) {
        MarkDead();
        return;
    }
    m_transitionSlot = 1;
    // The second effect gets its first update in the same step, so it is already under way when
    // the first one is gone.
    if (m_transitions[1]) m_transitions[1]->Update(dt);
    CurioStopMusic();
    tqEnv* env = static_cast<tqEnv*>(GetEnv());
    if (env) env->m_roomFollow = 1;
    if (player) player->SetMagic(player->m_maxMagic);
    qzVec3 door;
    if (env && env->m_pSpawnManager) env->m_pSpawnManager->GetNamedPointPosition(kDoorPoint, door);
    FaceRight();
    const int32_t from = m_stateMachine.GetPreviousState();
    // The state before the warp gives the direction; ChallengeIndex could not, since a win has
    // already replaced it with kWon.
    const bool returning = from == kState_Won || from == kState_DanceOutro || from == kState_ArmorGranted;
    qzVec3 start;
    Show(false);
    if (returning) {
        if (player) {
            player->RequestState(Player::kStateIdle);
            player->SetVisible(false);
            // On the way back the player is left at the door, hidden, and the camera bounds are
            // not touched.
            player->SetPosition(door.x + 0.8f, door.y, door.z, true);
        }
        m_sound.Play(0, 704);
    } else {
        start = GetChallengeMarker(kMarkerStart, ChallengeIndex());
        if (player) {
            player->FaceRight();
            player->SetVisible(false);
        }
    }
    if (player) {
        CurioLock(player);
        player->ResetExternalVelocity();
        if (player->GetBody()) player->GetBody()->ClearExtraVelocity();
        CurioPlayerSprite(player, 1.0f, 0.0f);
        player->ClearForcedInput();
    }
    SetDepth(kDepthBack);
    Sink(0.0f);
    if (m_body) {
        // Ends the passing through floors from the jump or the winning walk, and sets gravity back
        // from the 0 of kState_Won. Without this he would hang in the air at the next place.
        m_body->SetFilter(0, kBodyMask);
        m_body->SetVelocityX(0.0f);
        m_body->SetGravityScale(2.0f);
    }
    ClearAbsorbOrbs();
    // A missing start marker leaves everyone where they are, rather than at the origin.
    if (!returning && !(start == qzVec3())) {
        PlaceAt(start);
        if (player) {
            const float half = player->GetBody() ? player->GetBody()->GetHalfExtents().y : 0.0f;
            // Raised by half the body's height, so that he does not start sunk into the marker: a
            // marker at 10 and a half height of 0.8 give 10.8.
            player->SetPosition(start.x, start.y + half, start.z, true);
        }
        if (qzGameCamera* camera = env ? env->m_camera : nullptr) {
            // The entries that drop the cast in read their height from these bounds through
            // CameraBoxTop, so the room has to be set before they run.
            if (const qzBox* room = camera->FindRoomAt(start)) camera->SetOverrideBounds(*room);
        }
    }
    Play("idle");
}
