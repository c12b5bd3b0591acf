/*
 * Runs a town character who catches music sheets, performs a song picked from a menu, and swallows
 * bombs to breathe their powder out. Update drives it all: it moves finished sequences on, handles
 * the talk and the song list, adopts a newly chosen song, then looks for sheets and bombs among
 * the root entity's children. The sprite's current sequence doubles as the state, so most
 * decisions ask Playing(). Two floats on the spawn point carry the song and the new-song mark over
 * to the next object built from it, and the save record holds the dialogue flags that
 * ChooseGreeting reads.
 */
#include "towns/OolongNPC.h"

#include <cmath>
#include <cstdlib>

#include "combat/AnimEffect.h"
#include "combat/Debris.h"
#include "combat/Explosion.h"
#include "combat/Projectile.h"
#include "frontend/SongMenu.h"
#include "heroes/PlagueBomb.h"
#include "heroes/PlagueTracer.h"
#include "media/DialogueManager.h"
#include "objects/ItemPickup.h"
#include "qzAnimComponent.h"
#include "qzNotificationQueue.h"
#include "qzRandom.h"
#include "qzSpawnPoint.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/ObjectType.h"
#include "towns/SongScroll.h"

namespace {
SaveSlotRecord& Record() { return SaveManager::Get()->GetActiveRecord(); }

constexpr const char* kSparklerBank = "playerPlague/sparkler.anb";
constexpr const char* kMusicSequences[] = {"music1", "music2", "music3"};
constexpr float kPi = 3.14159265f;

// A world music event still playing.
bool HasMusicEvent(const tqWorld* world) { return world && world->HasMusic(); }
}  // namespace

uint32_t OolongNPC::CountAlchemistSongs(const SaveSlotRecord& record) {
    uint32_t count = 0;
    // Both ends count, so the result runs from 0 to 15. The bit index is the scroll number itself:
    // scroll 47 is bit 47.
    for (int32_t i = kFirstAlchemistScroll; i <= kLastAlchemistScroll; ++i) {
        if ((record.uSongScrollsTurnedIn >> i) & 1u) ++count;
    }
    return count;
}

OolongNPC::OolongNPC(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale,
                     int32_t layerIndex)
    : NPC("OolongNPC", env, spawnPoint, position, scale, layerIndex, true) {
    m_objectType = OBJECTTYPE_OOLONG_NPC;
    // CatchSheets writes this mark, so a sheet caught before a reload still earns its greeting.
    m_newSongPending = StateMark() == 1.0f ? 1 : 0;
    // A level load leaves the mark at 0, which reads as no song.
    int32_t mark = int32_t(RevisitMark());
    if (mark == 0) mark = kNoSong;
    const tqWorld* world = tqWorld::TryGet();
    // Decides whether the remembered song is still being played. CatchSheets and CatchBombs clear
    // m_song but leave the mark, so level or idle music that differs from the mark shows it is
    // stale. With mark 300 and music 537 the song is dropped; with mark 300 and music 300 he takes
    // it up again.
    if (HasMusicEvent(world) &&
        ((world->m_musicId == kLevelMusic && mark != kLevelMusic) || (world->m_musicId == kIdleMusic && mark != kIdleMusic))) {
        m_song = kNoSong;
        RevisitMark() = float(kNoSong);
    } else {
        m_song = mark;
        if (m_song != kNoSong) StartSong();
    }
    AddComponent(&m_emitter, false);
    // Must follow the setting of m_newSongPending and m_song, since the greeting depends on both.
    ChooseGreeting();
    m_notes.count = 0;
    m_alchemistSongs = CountAlchemistSongs(Record());
}

OolongNPC::~OolongNPC() {
    // The emitter is a member, not a heap object, so it is silenced and detached before its
    // storage goes.
    m_emitter.StopAll();
    RemoveComponent(&m_emitter);
}

// Both marks are returned by reference so that callers can write through them. Without a spawn
// point they fall back to this object's own array and are lost with it.
float& OolongNPC::RevisitMark() { return m_spawnPoint ? m_spawnPoint->m_objectValues[0] : m_spareMarks[0]; }
float& OolongNPC::StateMark() { return m_spawnPoint ? m_spawnPoint->m_objectValues[1] : m_spareMarks[1]; }

bool OolongNPC::Playing(const char* sequence) const { return m_sprite && m_sprite->IsSequence(sequence); }

void OolongNPC::PlayOnce(const char* sequence) {
    if (m_sprite) m_sprite->Play(sequence, 1, 1.0f, true);
}

// The menu reads its layout and words when built: it is built the first time it opens.
void OolongNPC::OpenSongList() {
    if (!m_songMenu) {
        m_songMenu = new SongMenu();
        m_songMenu->UseAlchemistSongs();
        AddComponent(m_songMenu, true);
    }
    m_songMenu->Open();
}

// Starts only the performance: the notes and one of three sequences at random, for 8 loops.
// Setting m_song and the revisit mark is left to the caller.
void OolongNPC::StartSong() {
    m_notes.Restart();
    if (m_sprite) m_sprite->Play(kMusicSequences[qzRandomInt() % 3], 8, 1.0f, true);
}

// The first matching case wins: first meeting, all songs played, new song, plain greeting. A
// pending song therefore waits behind the first two and stays pending until its own case is
// reached.
void OolongNPC::ChooseGreeting() {
    const SaveSlotRecord& record = Record();
    // Tested before the pending flag is cleared below, so the mark outlives the call that picks
    // the new-song greeting and is wiped by the next one.
    if (!m_newSongPending) StateMark() = 0.0f;
    if (!(record.uDialogueFlags & kMetFlag)) {
        m_talk.SetOverrideKey("oolong_initial_01", 1);
    } else if (SongScroll::CountPlayed(record) >= kAllSongsPlayed && !(record.uDialogueFlags & kAllSongsFlag)) {
        m_talk.SetOverrideKey("oolong_allSongs_01", 1);
        if (m_sprite) m_sprite->Play("celebrate", -1, 1.0f);
    } else if (m_newSongPending) {
        if (m_sprite) m_sprite->Play("celebrate", -1, 1.0f);
        m_talk.SetOverrideKey("oolong_newSong_01", 1);
        m_newSongPending = 0;
    } else {
        m_talk.SetOverrideKey("oolong_greet_01", 1);
        if (CountAlchemistSongs(record) > 0) {
            // A song resumes only from "idle". If he is celebrating, this call just returns him to
            // "idle", even with a song set.
            if (m_song != kNoSong && Playing("idle")) StartSong();
            else if (Playing("celebrate") && m_sprite) m_sprite->Play("idle", -1, 1.0f);
        }
    }
}

void OolongNPC::OnTalkEvent(int32_t event) {
    if (event != NPCTalkComponent::kEvent_Ended) return;
    SaveSlotRecord& record = Record();
    // Tests the same conditions in the same order as ChooseGreeting, so the flag set belongs to
    // the greeting just heard. One talk sets at most one flag, and it must be set before the next
    // greeting is chosen.
    if (!(record.uDialogueFlags & kMetFlag)) record.uDialogueFlags |= kMetFlag;
    else if (SongScroll::CountPlayed(record) >= kAllSongsPlayed && !(record.uDialogueFlags & kAllSongsFlag)) {
        record.uDialogueFlags |= kAllSongsFlag;
    }
    ChooseGreeting();
}

void OolongNPC::Update(float dt) {
    if (IsDead()) {
        NPC::Update(dt);
        return;
    }
    // Step 1: the sequences that follow one another.
    if (m_sprite && m_sprite->GetLoopsLeft() == 0) {
        if (Playing("longIdle")) m_sprite->Play("idle", -1, 1.0f);
        else if (Playing("paperGet")) m_sprite->Play("celebrate", -1, 1.0f);
        else if (Playing("bombGet")) {
            m_breathAngle = kBreathStartAngle;
            m_breathTime = 0.0f;
            PlayOnce("bombExplode");
        }
    }
    if (Playing("bombExplode")) BombBreath(dt);
    m_alchemistSongs = CountAlchemistSongs(Record());

    // Step 3: the song list, and no talk while sheets fly about.
    if (m_talk.m_talking) {
        DialogueManager& dialogue = DialogueManager::Get();
        // The trigger is cleared at once so that one "Play" line opens the list once. The hold
        // then keeps the talk from going on until the menu reports that it is closed.
        if (dialogue.IsFinished() && dialogue.HasTrigger(kPlayTrigger)) {
            dialogue.ClearTrigger();
            OpenSongList();
            m_talk.m_hold = 1;
        }
        if (m_songMenu && m_songMenu->GetState() == SongMenu::kState_Closed) m_talk.m_hold = 0;
    } else {
        bool sheets = false;
        if (m_env) {
            m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
                sheets = sheets || (child->m_objectType == OBJECTTYPE_SKELETON_HEAD && !child->IsDead());
            });
        }
        // Living sheets keep the talk disabled and refill the timer, so it comes back only 0.25
        // seconds after the last one is gone, about 15 frames at 60 a second. This runs only
        // outside a talk, so a conversation under way is not cut off.
        if (sheets) {
            m_talk.m_interactionDisabled = 1;
            m_sheetTimer = kSheetQuiet;
        } else if (m_sheetTimer > 0.0f) {
            m_talk.m_interactionDisabled = 1;
            m_sheetTimer -= dt;
        } else {
            m_talk.m_interactionDisabled = 0;
        }
    }

    // Step 4: the chosen song.
    const int32_t chosen = m_songMenu ? m_songMenu->GetChosenMusic() : -1;
    // Acts only on a change, so the performance isn't restarted every frame while the same song
    // stays chosen. Without a menu the id is -1 and nothing happens.
    if (chosen >= 0 && chosen != m_song) {
        StartSong();
        m_song = chosen;
        RevisitMark() = float(m_song);
    }
    if (m_song != kNoSong) m_notes.Step(static_cast<tqEnv*>(m_env), m_sprite, GetPosition(), IsFacingLeft(), kNotePalette, dt);
    // Step 6: the music sequences take turns.
    if (m_sprite && m_sprite->GetLoopsLeft() == 0) {
        for (int i = 0; i < 3; ++i) {
            if (Playing(kMusicSequences[i])) {
                m_sprite->Play(kMusicSequences[(i + 1) % 3], 8, 1.0f, true);
                // Leaves the loop so that the sequence just started isn't matched by the next
                // pass, which could carry music1 through music2 and music3 in a single frame.
                break;
            }
        }
    }
    CatchSheets();
    CatchBombs();
    NPC::Update(dt);
}

// Needs an existing menu, which both callers check first. They also set m_song to kNoSong
// themselves, which stops the notes.
void OolongNPC::StopChosenSong() {
    m_songMenu->m_songChosen = false;
    m_songMenu->m_chosenIndex = 0;
    if (tqWorld* world = tqWorld::TryGet()) world->StopMusic();
}

void OolongNPC::CatchSheets() {
    if (!m_env) return;
    int32_t taken = 0;
    const float reach = GetPosition().y + kSheetReach;
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* sheet) {
        // The limit counts living sheets looked at, not sheets caught: one that is still too high
        // uses up one of the five places for this frame.
        if (taken >= kMaxSheets || sheet->m_objectType != OBJECTTYPE_SKELETON_HEAD || sheet->IsDead()) return;
        ++taken;
        // With his feet at y = 2 the limit is 9.52, so a sheet at 9.5 is caught and one at 9.6 is
        // left for a later frame.
        if (sheet->GetPosition().y > reach) return;
        qzEntity::AddChild(m_env->GetRootEntity(), AnimEffect::AnimEffectOfKind(m_env, sheet->GetPosition(), kCatchEffect));
        if (!Playing("paperGet")) PlayOnce("paperGet");
        sheet->m_flags |= kEntityFlag_Dead;
        // A swallowed bomb turns talking off until its breath ends. "paperGet" can replace that
        // breath before its end, so talking is turned on again here.
        m_talk.m_enabled = true;
        m_emitter.Play(0, kSoundCatch);
        // Before the first meeting the introduction must keep its place, so the song is only noted
        // as pending. When that talk ends, OnTalkEvent sets the met flag and ChooseGreeting then
        // picks the new-song line.
        if (Record().uDialogueFlags & kMetFlag) m_talk.SetOverrideKey("oolong_newSong_01", 1);
        else m_newSongPending = 1;
        StateMark() = 1.0f;
        if (m_songMenu && m_songMenu->m_songChosen) {
            m_song = kNoSong;
            StopChosenSong();
            tqWorld* world = tqWorld::TryGet();
            if (world && !HasMusicEvent(world)) world->PlayMusic(kIdleMusic);
        }
    });
}

void OolongNPC::CatchBombs() {
    if (!m_env || m_talk.m_talking || !m_sprite) return;
    // Other sequences, such as "bombGet" and "paperGet", refuse a bomb. During "bombExplode" the
    // animation's "reset" property decides when the next one may be taken.
    const bool ready = Playing("idle") || Playing("music1") || Playing("music2") || Playing("music3") ||
                       Playing("celebrate") || (Playing("bombExplode") && m_sprite->GetPropertyBool("reset"));
    if (!ready) return;
    const qzVec3 mouth = GetPosition() + m_sprite->GetPropertyPoint("top");
    int32_t seen = 0;
    PlagueBomb* swallowed = nullptr;
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (swallowed || seen >= kMaxBombs || child->m_objectType != OBJECTTYPE_PLAGUE_OSTREL_BOMB || child->IsDead()) return;
        ++seen;
        const qzVec3 d = child->GetPosition() - mouth;
        // Compares squares, so no root is needed: the limit is 1.44. Offsets of 0.9 and 0.7 give
        // 1.30 and are caught; 1.0 and 0.7 give 1.49 and miss. The first match in child order is
        // taken, not the nearest.
        if (d.x * d.x + d.y * d.y + d.z * d.z <= kBombReach * kBombReach) swallowed = static_cast<PlagueBomb*>(child);
    });
    if (!swallowed) return;
    qzEntity::AddChild(m_env->GetRootEntity(), AnimEffect::AnimEffectOfKind(m_env, swallowed->GetPosition(), kCatchEffect));
    m_song = kNoSong;
    // Must be read before "bombGet" replaces the sequence; BombBreath uses it to bring the
    // celebration back.
    if (Playing("celebrate")) m_wasCelebrating = 1;
    PlayOnce("bombGet");
    swallowed->m_flags |= kEntityFlag_Dead;
    m_talk.m_enabled = false;
    m_powder = swallowed->m_powder;
    m_emitter.Play(0, kSoundCatch);
    if (m_songMenu && m_songMenu->m_songChosen) StopChosenSong();
}

void OolongNPC::BombBreath(float dt) {
    m_breathTimer -= dt;
    if (m_sprite->GetPropertyBool("open")) {
        m_breathTime += dt;
        // The sway repeats every half second: the angle rises for 15 sixtieths, then falls for 15.
        // At 3.2 radians a second that is 0.8 each way, from 1.32 to about 2.12 and back.
        const int32_t f = int32_t(m_breathTime * 60.0f) % 30;
        m_breathAngle += (f < 15 ? kBreathSway : -kBreathSway) * dt;
        if (m_breathTimer <= 0.0f) Puff();
    }
    if (m_sprite->GetLoopsLeft() != 0) return;
    // The breath is over.
    SaveSlotRecord& record = Record();
    const char* song = m_spawnPoint ? m_spawnPoint->GetProperty("SONG") : nullptr;
    // A non-null song also proves that the spawn point used below exists. The flag is set after
    // the first finished breath whether or not a scroll appeared, so later breaths bring none.
    if (song && !SongScroll::HasScroll(record, std::atoi(song)) && !m_scrollGiven) {
        auto* scroll = new ItemPickup(static_cast<tqEnv*>(m_env), m_spawnPoint, GetPosition() + qzVec3(0.0f, kScrollLift, 0.0f),
                                      kScrollItem);
        scroll->m_objectType = OBJECTTYPE_PICKUP;
        scroll->Poof();
        qzEntity::AddChild(m_env->GetRootEntity(), scroll);
    }
    m_scrollGiven = 1;
    if (m_wasCelebrating) {
        m_wasCelebrating = 0;
        m_sprite->Play("celebrate", -1, 1.0f);
    } else {
        m_sprite->Play("idle", -1, 1.0f);
    }
    m_talk.m_enabled = true;
    tqWorld* world = tqWorld::TryGet();
    if (world && !HasMusicEvent(world)) {
        world->StopMusic();
        world->PlayMusic(kIdleMusic);
    }
}

// One puff of the swallowed powder, sent along the breath's angle whichever way he faces.
void OolongNPC::Puff() {
    m_emitter.Play(0, kSoundPuff);
    // The default wait until the next puff. It is set before the switch because some powders
    // replace it with a longer one.
    m_breathTimer = kPuffTime;
    const qzVec3 mouth = GetPosition() + m_sprite->GetPropertyPoint("mouth");
    // The angle is measured from straight up. At 1.32 the velocity is about (18.4, 4.7), forward
    // and slightly up; at 2.12 it is about (16.2, -9.9), forward and down.
    const qzVec3 v(kBreathSpeed * std::sin(m_breathAngle), kBreathSpeed * std::cos(m_breathAngle), 0.0f);
    SaveSlotRecord& record = Record();
    // Taken before the new bit is set, so the achievement fires only on the puff that completes
    // the set: 0x1F with powder 5 becomes 0x3F. The range check keeps the shift within 32 bits.
    const bool allBefore = (record.uPowdersSampled & kAllPowders) == kAllPowders;
    if (m_powder >= 0 && m_powder < 32) record.uPowdersSampled |= 1u << m_powder;
    if (!allBefore && (record.uPowdersSampled & kAllPowders) == kAllPowders) {
        if (qzNotificationQueue* queue = qzNotificationQueue::GetIfExists()) queue->UnlockAchievement(kPowderAchievement, 0.0f);
    }
    qzEntity* root = m_env->GetRootEntity();
    switch (m_powder) {
    case PlagueBomb::kPowderCascade: {
        m_breathTimer = kCascadeTime;
        auto* blast = new Explosion(m_env, GetPosition() + qzVec3(0.0f, -0.4f, 0.0f), 5, true, 0.0f, false, -1);
        HitInfo& attack = blast->m_combat.GetAttackHitInfo();
        // The blast's own hit values are replaced before it joins the root: no damage, and a rehit
        // time of a third of a second. It ignores the breath's angle and is turned a quarter
        // circle.
        attack.desc.damage = 0.0f;
        attack.rehitTime = 1.0f / 3.0f;
        blast->m_transform.m_rotation = -kPi / 2.0f;
        blast->SetPosition(GetPosition() + qzVec3(0.0f, 2.8f, 0.0f));
        qzEntity::AddChild(root, blast);
        break;
    }
    case PlagueBomb::kPowderCluster: qzEntity::AddChild(root, new Debris(m_env, v, mouth + qzVec3(-0.2f, 0.0f, 0.0f), 55, nullptr)); break;
    case PlagueBomb::kPowderComponent: qzEntity::AddChild(root, new Debris(m_env, v, mouth + qzVec3(0.6f, 0.0f, 0.0f), 54, nullptr)); break;
    case PlagueBomb::kPowderSparkler: {
        m_breathTimer = kSparklerTime;
        ProjectileDesc desc;
        desc.anbPath = kSparklerBank;
        desc.sequenceName = "Default";
        desc.size = qzVec3(0.2f, 0.2f, 1.0f);
        auto* spark = new Projectile(m_env, mouth + qzVec3(0.4f, -0.2f, 0.0f), v, desc);
        if (qzRandomInt() & 1) spark->FaceLeft();
        qzEntity::AddChild(root, spark);
        break;
    }
    case PlagueBomb::kPowderTracer: {
        m_breathTimer = kTracerTime;
        // The direction vectors are fixed, so unlike the debris and sparks this powder doesn't
        // follow the sway.
        qzEntity::AddChild(root, new PlagueTracer(m_env, mouth, qzVec3(1.0f, 0.5f, 0.0f), qzVec3(0.0f, -1.0f, 0.0f), 0, -1));
        break;
    }
    default: qzEntity::AddChild(root, new Debris(m_env, v, mouth + qzVec3(-0.4f, 0.0f, 0.0f), 53, nullptr)); break;
    }
}
