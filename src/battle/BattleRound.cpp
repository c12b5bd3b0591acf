// The round of a battle stage: the count-in, the fight, the sudden death, the closing banner and the switch to
// the tally, with the round clock, the standings and the rules that pick the winners.
#include <cmath>
#include <cstdio>

#include "battle/BattleFighter.h"
#include "battle/BattleManager.h"
#include "combat/HitInfo.h"
#include "hud/PauseMenu.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "qzEntity.h"
#include "qzLocalizedFormat.h"
#include "qzSoundManager.h"
#include "qzWorldManager.h"

namespace {
constexpr uint32_t kRed = 0xFF0038FCu;      // (252, 56, 0) as the renderers take it
constexpr uint32_t kDefault = 0xFFFFFFFFu;  // the text component's own colour
constexpr float kSuddenDeathSpacing = 0.2f;  // the sudden-death banner's line spacing
constexpr uint32_t kCueScene = 0;
constexpr uint32_t kRoundScene = 2;
constexpr float kIntroTime = 0.2f;
constexpr float kCountInTime = 3.0f;
constexpr float kCountInFlash = 0.25f;
constexpr float kTimerFlash = 0.5f;
constexpr float kHurryUpTime = 20.0f;
constexpr float kBlinkPeriod = 0.2f;
constexpr float kBlinkHalf = 0.1f;
constexpr float kSuddenDeathKnockOut = 1.0f;
constexpr float kSuddenDeathCalm = 2.5f;
constexpr float kSuddenDeathEnd = 4.5f;
constexpr float kOverSlowMotion = 0.3f;
constexpr float kOverTime = 6.0f;
constexpr float kTimeUpTime = 3.0f;
constexpr float kOverBlinkTime = 2.0f;
constexpr float kFinishingDamage = 100000.0f;
constexpr int32_t kSoundCountTick = 412, kSoundCountBeep = 129, kSoundGo = 326;
constexpr int32_t kSoundTimerA = 149, kSoundTimerB = 193;
constexpr int32_t kSoundRoundEnd = 203, kSoundHurry = 588, kSoundOver = 70, kSoundTimeUp = 461;
constexpr int32_t kMusicHurry = 68, kMusicSuddenDeath = 541;
constexpr int32_t kOutTransition = 3, kInTransition = 4;

void StopMusic() {
    if (tqWorld* world = tqWorld::GetIfExists()) world->StopMusic();
}
void PlayMusic(int32_t eventId) {
    if (tqWorld* world = tqWorld::GetIfExists()) world->PlayMusic(eventId);
}
}  // namespace

float BattleManager::FrameTime() const { return m_frameTime; }

// The scene index is checked against the number of loaded scenes, so a cue for a scene that is not
// there is dropped silently.
void BattleManager::PlayCue(uint32_t scene, int32_t eventId) {
    qzSoundManager& sound = qzSoundManager::Get();
    if (sound.GetSceneCount() > int32_t(scene)) sound.Play(sound.GetScene(scene), eventId);
}

void BattleManager::SetBannerText(const char* key) {
    if (!m_pBanner) return;
    // Without a bound string table the key itself is shown.
    const char* text = m_strings.IsBound() ? m_strings.GetOrBlank(key) : key;
    m_pBanner->SetText(text);
    m_pBanner->SetColour(kDefault);
    m_pBanner->SetVisible(true);
}

// m_bannerBlink counts down from 0.2 and wraps: red while it is 0.1 or more, the default colour
// below that. The states that blink set it to 0 on entry, so the first call wraps at once and the
// banner starts red.
void BattleManager::BlinkBanner(float dt) {
    m_bannerBlink -= dt;
    if (m_bannerBlink <= 0.0f) m_bannerBlink = kBlinkPeriod;
    if (m_pBanner) m_pBanner->SetColour(m_bannerBlink < kBlinkHalf ? kDefault : kRed);
}

void BattleManager::Update(float dt) {
    // The round keeps real time while the stage runs slowed down.
    const float scale = m_pEnv ? m_pEnv->m_timeScale : 1.0f;
    // Dividing by the scale undoes the slow motion: at scale 0.3 a dt of 0.005 becomes about
    // 0.0167. A scale of 0 cannot be undone, so dt is then taken as it is. m_frameTime is set
    // before the components run because the round callbacks read it through FrameTime.
    const float t = scale > 0.0f ? dt / scale : dt;
    m_frameTime = t;
    CountDownRespawns(t);
    UpdateTimerText(t);
    UpdateComponents(t);
}

void BattleManager::UpdateTimerText(float t) {
    if (!m_timerText.GetOwner() || !m_timerText.IsVisible()) return;
    const char* label = m_strings.IsBound() ? m_strings.GetOrBlank("battle_timeleft") : "";
    const float remaining = m_timeLimit * 60.0f - m_roundClock;
    if (remaining <= 0.0f) {
        m_timerText.SetTextf("%s\n0:00:00", label);
        return;
    }
    // With 83.457 s left this gives 1 minute, 23 seconds and 45 hundredths, shown as 1:23:45. The
    // casts cut off rather than round, so the display does not run ahead of the clock.
    const int32_t minutes = int32_t(std::fmod(remaining / 60.0f, 60.0f));
    const int32_t seconds = int32_t(std::fmod(remaining, 60.0f));
    const int32_t hundredths = int32_t(std::fmod(remaining * 100.0f, 100.0f));
    m_timerText.SetTextf("%s\n%i:%02i:%02i", label, minutes, seconds, hundredths);
    if (!m_hurryUp) {
        m_timerText.SetColour(kDefault);
        return;
    }
    // A whole second k is being passed when it lies between the time left now and the time left t
    // earlier. With 2.99 s left and t at 0.016, 3 lies below 3.006, so the two cues play and the
    // red flash restarts at 0.5 s.
    for (int32_t k = 1; k <= 5; ++k) {
        if (remaining < float(k) && float(k) < remaining + t) {
            m_timerFlash = kTimerFlash;
            PlayCue(kCueScene, kSoundTimerA);
            PlayCue(kCueScene, kSoundTimerB);
        }
    }
    if (m_timerFlash > 0.0f) {
        m_timerText.SetColour(kRed);
        m_timerFlash -= t;
    } else {
        m_timerText.SetColour(kDefault);
    }
}

void BattleManager::RequestTally() {
    qzWorldManager::RequestState(kOutTransition, kTallyState, kInTransition, -1.0f, -1.0f, -1.0f);
}

void BattleManager::OnStateEnter() {
    const BattleSession& s = s_session;
    switch (GetRoundState()) {
        case kStateIntro:
            if (m_pBanner) {
                char text[128];
                if (s.IsGemBattle()) {
                    // The format carries the gem goal; without a string table the bare number is
                    // shown.
                    const char* format = m_strings.IsBound() ? m_strings.GetOrBlank("battle_ready_gems") : "%i";
                    qzLocalizedFormat::Format(text, sizeof(text), format, "battle_ready_gems",
                                              {qzLocalizedFormat::Arg(m_gemGoal)});
                } else {
                    std::snprintf(text, sizeof(text), "%s", m_strings.IsBound() ? m_strings.GetOrBlank("battle_ready") : "");
                }
                m_pBanner->SetText(text);
                m_pBanner->SetColour(kDefault);
                m_pBanner->SetVisible(true);
            }
            m_timerFlash = 0.0f;
            StopMusic();
            break;
        case kStateCountIn:
            // The count-in borrows m_timerFlash for the banner. UpdateTimerText leaves it alone
            // until m_hurryUp is set, which happens in the fight, so the two uses do not collide.
            m_timerFlash = kCountInFlash;
            PlayCue(kCueScene, kSoundCountTick);
            PlayCue(kCueScene, kSoundCountBeep);
            break;
        case kStateFight:
            if (tqWorld* world = tqWorld::GetIfExists()) world->PlayLevelMusic();
            SetBannerText("battle_go");
            for (Player* fighter : m_fighters) {
                if (!fighter) continue;
                fighter->SetInputEnabled(true);
                if (BattleFighter* f = fighter->AsBattleFighter()) f->ReleaseFromIntro();
            }
            // Made on the first entry into the fight, so there is no pause menu during the intro
            // and the count-in. The other states switch m_enabled on the same object.
            if (!m_pPauseMenu) {
                m_pPauseMenu = new PauseMenu(PauseMenu::kMode_Battle, false);
                AddComponent(m_pPauseMenu, true);
            }
            break;
        case kStateSuddenDeath: EnterSuddenDeath(); break;
        case kStateOver:
        case kStateTimeUp: {
            const bool over = GetRoundState() == kStateOver;
            SetBannerText(over ? "battle_over" : "battle_timeup");
            m_bannerBlink = 0.0f;
            if (m_pPauseMenu) m_pPauseMenu->m_enabled = false;
            // Slows the stage, while Update divides the same scale out again to keep the manager's
            // own timers in real seconds.
            if (m_pEnv) m_pEnv->m_timeScale = kOverSlowMotion;
            StopMusic();
            PlayCue(kRoundScene, kSoundRoundEnd);
            if (over) {
                PlayCue(kRoundScene, kSoundOver);
            } else {
                PlayCue(kRoundScene, kSoundHurry);
                PlayCue(kRoundScene, kSoundTimeUp);
            }
            // Freezes the outcome: IsRoundStopped now holds, and UpdateRules would no longer
            // refresh the standings.
            m_resultFixed = 1;
            break;
        }
        default: break;
    }
}

void BattleManager::EnterSuddenDeath() {
    StopMusic();
    PlayCue(kRoundScene, kSoundRoundEnd);
    PlayCue(kRoundScene, kSoundHurry);
    PlayCue(kRoundScene, kSoundGo);
    SetBannerText("battle_sudden_death");
    if (m_pBanner) m_pBanner->m_renderObject.m_extraSpacing = kSuddenDeathSpacing;
    m_bannerBlink = 0.0f;
    if (m_pPauseMenu) m_pPauseMenu->m_enabled = false;
    // The stage's sudden-death limit replaces the fight's, and the clock restarts from 0; the
    // timer text and UpdateRules both work from these two values.
    m_timeLimit = s_stageTable[m_stageRow].m_suddenDeathTime;
    m_suddenDeath = 1;
    m_roundClock = 0.0f;
    if (m_timerText.GetOwner()) m_timerText.SetVisible(m_timeLimit > 0.0f);
    // The stage stands still while the banner comes up (what ignores the time scale goes on).
    if (m_pEnv) {
        m_pEnv->m_hitStopTime = kSuddenDeathCalm;
        // Through the cast the write goes to the m_timeScale of qzEnv, even if tqEnv has a member
        // of the same name.
        static_cast<qzEnv*>(m_pEnv)->m_timeScale = 0.0f;
    }
    // Marks the fighters who happen to be dead at this moment. UpdateStandings counts a marked
    // fighter as in play despite being dead, so a tied fighter is not eliminated for waiting on a
    // respawn.
    for (int32_t slot = 0; slot < BattleDefines::kPlayerMax; ++slot) {
        Player* fighter = FighterInPlay(slot);
        m_outAtSuddenDeath[slot] = fighter && fighter->IsDead() ? 1 : 0;
    }
}

// Relies on nWinner still holding the tied fighters that UpdateRules marked when time ran out;
// every other fighter in play is taken out.
void BattleManager::KnockOutOthers() {
    for (int32_t slot = 0; slot < BattleDefines::kPlayerMax; ++slot) {
        Player* fighter = FighterInPlay(slot);
        if (!fighter || s_session.nWinner[slot] != 0) continue;
        // Its knock-out plays while the stage stands still.
        fighter->m_flags |= kEntityFlag_IgnoreTimeScale;
        if (!fighter->IsDead()) {
            HitInfo hit;
            hit.desc.damage = kFinishingDamage;
            // m_forceHits is raised for this single hit and then put back to its former value, so
            // later hits follow the fighter's usual rules.
            const uint8_t forced = fighter->m_forceHits;
            fighter->m_forceHits = 1;
            fighter->m_combat.ReceiveHit(0, hit);
            fighter->m_forceHits = forced;
        }
        // Also done for a loser who was already dead: without the mark UpdateStandings stops
        // counting that fighter as in play.
        m_outAtSuddenDeath[slot] = 0;
    }
}

void BattleManager::OnStateUpdate() {
    const float dt = FrameTime();
    const float time = m_round.GetStateTime();
    switch (GetRoundState()) {
        case kStateIntro:
            // The count-in also waits for a pending world state switch, so it does not start while
            // the stage is still being changed to.
            if (time >= kIntroTime && !qzWorldManager::IsStatePending()) RequestRound(kStateCountIn);
            break;
        case kStateCountIn:
            // Together with the tick played on entry this gives three ticks, at 0, 1 and 2 s,
            // before the go cue at 3 s.
            if (m_round.HasStateTimeCrossed(1.0f) || m_round.HasStateTimeCrossed(2.0f)) {
                PlayCue(kCueScene, kSoundCountTick);
                PlayCue(kCueScene, kSoundCountBeep);
                m_timerFlash = kCountInFlash;
            }
            if (m_pBanner) m_pBanner->SetColour(m_timerFlash > 0.0f ? kRed : kDefault);
            if (m_timerFlash > 0.0f) m_timerFlash -= dt;
            if (time >= kCountInTime) {
                PlayCue(kCueScene, kSoundGo);
                RequestRound(kStateFight);
            }
            break;
        case kStateFight:
            if (m_pBanner) {
                // This blink counts frames, not time: six in the default colour, then six red.
                // After one second the banner is hidden.
                if (time < 1.0f) m_pBanner->SetColour(m_round.m_framesInState % 12 >= 6 ? kRed : kDefault);
                else m_pBanner->SetVisible(false);
            }
            UpdateRules();
            break;
        case kStateSuddenDeath:
            if (m_round.HasStateTimeCrossed(kSuddenDeathKnockOut)) {
                // Runs before UpdateRules below, so the standings of this same frame already see
                // the knock-outs.
                KnockOutOthers();
                StopMusic();
                PlayMusic(kMusicSuddenDeath);
            }
            if (time >= kSuddenDeathCalm) {
                // EnterSuddenDeath disabled the pause menu; it comes back once the calm is over.
                if (m_pPauseMenu) m_pPauseMenu->m_enabled = true;
                if (m_pBanner) m_pBanner->SetVisible(false);
            } else {
                BlinkBanner(dt);
            }
            UpdateRules();
            break;
        case kStateOver:
            if (time < kOverBlinkTime) BlinkBanner(dt);
            else if (m_pBanner) m_pBanner->SetColour(kDefault);
            if (time > kOverTime) RequestTally();
            break;
        case kStateTimeUp:
            if (time < kTimeUpTime) BlinkBanner(dt);
            if (time > kTimeUpTime) RequestTally();
            break;
        default: break;
    }
}

// ---- Standings and rules ----

void BattleManager::ResetTeamTotals() {
    for (int32_t i = 0; i < BattleDefines::kPlayerMax; ++i) {
        m_teamOfSlot[i] = i;
        m_teamDeaths[i] = 0;
        // The minimums start at 10000, so a real death count replaces them at the first
        // comparison.
        m_teamFewestMemberDeaths[i] = kNoDeaths;
        m_teamMembers[i] = m_teamStillIn[i] = m_teamFightersInPlay[i] = m_teamInPlay[i] = m_teamSpare[i] = 0;
        m_teamGems[i] = 0;
    }
    m_bestGems = 0;
    m_fewestDeaths = kNoDeaths;
    m_teamsStillIn = m_teamsInPlay = 0;
}

// Rebuilt from nothing on each call in four passes: assign slots to teams, sum up the fighters,
// derive the team states, then rank. The order matters, since the team states need complete member
// counts and the ranking needs complete totals. The results go both to the members that
// UpdateRules reads and to the session that the tally reads.
void BattleManager::UpdateStandings() {
    BattleSession& s = s_session;
    ResetTeamTotals();
    const bool teams = s.NormaliseTeams();
    for (int32_t slot = 0; slot < BattleDefines::kPlayerMax; ++slot) {
        if (!FighterInPlay(slot)) continue;
        // A team number outside 0 to 3 is ignored, as it would index past the team arrays; the
        // slot then stays its own team.
        if (teams && s.nPlayerTeam[slot] >= 0 && s.nPlayerTeam[slot] < BattleDefines::kPlayerMax) {
            m_teamOfSlot[slot] = s.nPlayerTeam[slot];
        }
        ++m_teamMembers[m_teamOfSlot[slot]];
    }
    SessionManager* session = SessionManager::GetIfExists();
    for (int32_t slot = 0; slot < BattleDefines::kPlayerMax; ++slot) {
        Player* fighter = FighterInPlay(slot);
        if (!fighter) continue;
        const int32_t team = m_teamOfSlot[slot];
        // Despite its name m_battleLives is used as the number of deaths: it is added up and
        // compared with the stock.
        const int32_t deaths = fighter->m_battleLives;
        m_teamDeaths[team] += deaths;
        if (deaths < m_teamFewestMemberDeaths[team]) m_teamFewestMemberDeaths[team] = deaths;
        const int32_t gems = int32_t(fighter->GetMoney());
        m_teamGems[team] += gems;
        // A dead fighter counts as out unless marked in m_outAtSuddenDeath. A team leaves the
        // sudden death when none of its fighters counts here.
        if (!(fighter->IsDead() && !m_outAtSuddenDeath[slot])) ++m_teamFightersInPlay[team];
        if (m_teamGems[team] > m_bestGems) m_bestGems = m_teamGems[team];
        // Gems are not recorded during sudden death, so the session keeps the numbers from the end
        // of the fight.
        if (!m_suddenDeath) s.nGems[slot] = gems;
        s.nDeaths[slot] = deaths;
        StageRecord record;
        if (session) session->GetStageRecord(uint32_t(slot), record);
        s.nFood[slot] = record.m_heals;
        if (const BattleFighter* f = fighter->AsBattleFighter()) {
            s.nDamage[slot] = int32_t(f->m_damageDealt);
            s.nKOs[slot] = f->m_koCount;
        }
    }
    for (int32_t team = 0; team < BattleDefines::kPlayerMax; ++team) {
        if (m_teamMembers[team] == 0) continue;
        // The stock is pooled by team: two members with a stock of 3 stay in until their sixth
        // death together, however it is split. A stock of 0 gives 0 here for everyone, which is
        // why UpdateRules checks the stock before using it.
        m_teamStillIn[team] = m_teamDeaths[team] < m_teamMembers[team] * s.nStockCount ? 1 : 0;
        m_teamInPlay[team] = m_teamFightersInPlay[team] > 0 ? 1 : 0;
        m_teamsStillIn += m_teamStillIn[team];
        m_teamsInPlay += m_teamInPlay[team];
        if (m_teamDeaths[team] < m_fewestDeaths) m_fewestDeaths = m_teamDeaths[team];
    }

    // Ranking: equal scores share the better place.
    const bool gems = s.IsGemBattle();
    s.nBestScore = 0;
    int32_t score[BattleDefines::kPlayerMax];
    for (int32_t slot = 0; slot < BattleDefines::kPlayerMax; ++slot) {
        if (!FighterInPlay(slot)) {
            // Empty slots get a score worse than a real one, -1 gems or 10000 deaths, so they sort
            // behind the players.
            score[slot] = gems ? -1 : kNoDeaths;
            s.nRank[slot] = -1;
        } else {
            score[slot] = gems ? m_teamGems[m_teamOfSlot[slot]] : m_teamDeaths[m_teamOfSlot[slot]];
        }
    }
    int32_t sorted[BattleDefines::kPlayerMax];
    // Insertion sort, best first: descending for gems, ascending for deaths.
    for (int32_t i = 0; i < BattleDefines::kPlayerMax; ++i) {
        int32_t j = i;
        const int32_t value = score[i];
        while (j > 0 && (gems ? sorted[j - 1] < value : sorted[j - 1] > value)) {
            sorted[j] = sorted[j - 1];
            --j;
        }
        sorted[j] = value;
    }
    for (int32_t slot = 0; slot < BattleDefines::kPlayerMax; ++slot) {
        Player* fighter = FighterInPlay(slot);
        if (!fighter) continue;
        // The first equal entry gives the place, so ties share it and the following place is
        // skipped. Gem scores 5, 9, 5 and an empty slot sort to 9, 5, 5, -1 and give places 1, 0,
        // 1. Teammates carry the same team score and so always share a place.
        int32_t place = 0;
        while (place < BattleDefines::kPlayerMax - 1 && sorted[place] != score[slot]) ++place;
        fighter->m_battleStanding = place;
        s.nRank[slot] = place;
    }
    if (!gems) return;
    s.nBestScore = sorted[0] > 0 ? sorted[0] : 0;
    for (int32_t slot = 0; slot < BattleDefines::kPlayerMax; ++slot) {
        Player* fighter = FighterInPlay(slot);
        BattleFighter* f = fighter ? fighter->AsBattleFighter() : nullptr;
        if (!f) continue;
        // First place alone is not enough: the team must be at most one gem short of the goal, so
        // with a goal of 10 it starts at 9. Everyone sharing first place qualifies, and during
        // sudden death the call passes false.
        if (f->m_battleStanding == 0 && s.nBestScore >= m_gemGoal - 1) f->SetLeader(!m_suddenDeath);
        else f->m_isLeader = 0;
    }
}

template <typename Pred>
void BattleManager::MarkWinners(Pred isWinner) {
    // Overwrites all four entries, so marks from an earlier call do not linger and an empty slot
    // cannot win. The predicate receives a team, which makes teammates win together.
    for (int32_t slot = 0; slot < BattleDefines::kPlayerMax; ++slot) {
        const bool playing = FighterInPlay(slot) != nullptr;
        s_session.nWinner[slot] = playing && isWinner(m_teamOfSlot[slot]) ? 1 : 0;
    }
}

// Checks the ways a round can end in a fixed order: last team with stock, gem goal, then time.
// Each one marks the winners before requesting the next state, because sudden death reads them.
// Called from the fight and sudden-death states only.
void BattleManager::UpdateRules() {
    BattleSession& s = s_session;
    const float dt = FrameTime();
    if (!m_resultFixed) UpdateStandings();
    if (GetRoundState() == kStateSuddenDeath) {
        const float time = m_round.GetStateTime();
        // During the first 2.5 s the clock runs even if one team is left, as the knock-outs are
        // still playing.
        if (m_teamsInPlay > 1 || time < kSuddenDeathCalm) {
            m_roundClock += dt;
            if (m_roundClock >= m_timeLimit * 60.0f) {
                MarkWinners([this](int32_t team) { return m_teamInPlay[team] != 0; });
                RequestRound(kStateTimeUp);
            }
        } else {
            if (!m_resultFixed) {
                // Done once, then the standings freeze, so a later death of the survivor changes
                // nothing. If the last teams fell in the same frame, no team is in play and nobody
                // is marked.
                MarkWinners([this](int32_t team) { return m_teamInPlay[team] != 0; });
                m_resultFixed = 1;
            }
            if (time > kSuddenDeathEnd) RequestRound(kStateOver);
        }
        return;
    }
    // If the last teams lose their stock in the same frame, none is still in and the round ends
    // without a winner.
    if (s.nStockCount >= 1 && m_teamsStillIn <= 1) {
        MarkWinners([this](int32_t team) { return m_teamStillIn[team] != 0; });
        RequestRound(kStateOver);
        return;
    }
    if (s.IsGemBattle() && m_bestGems >= m_gemGoal) {
        // Teams that reach the goal in the same frame all win; there is no sudden death on this
        // path.
        MarkWinners([this](int32_t team) { return m_teamGems[team] >= m_gemGoal; });
        RequestRound(kStateOver);
        return;
    }
    if (!(m_timeLimit > 0.0f)) return;
    m_roundClock += dt;
    const float limit = m_timeLimit * 60.0f;
    if (m_roundClock < limit) {
        // Happens once per round, and m_hurryUp also turns on the red flashes of the timer text.
        if (!m_hurryUp && limit - m_roundClock <= kHurryUpTime) {
            m_hurryUp = 1;
            StopMusic();
            PlayCue(kRoundScene, kSoundHurry);
            PlayMusic(kMusicHurry);
        }
        return;
    }
    if (s.IsGemBattle()) {
        MarkWinners([this](int32_t team) { return m_teamGems[team] == m_bestGems; });
    } else if (s.nStockCount < 1) {
        // Without gems or stock there is nothing to compare, so the time simply runs out and no
        // winners are marked.
        RequestRound(kStateTimeUp);
        return;
    } else {
        MarkWinners([this](int32_t team) { return m_teamDeaths[team] <= m_fewestDeaths; });
    }
    // A tie needs winners from two different teams: slots 0 and 1 winning together for team 2 is
    // no tie, but slot 2 winning for team 3 as well is.
    int32_t firstTeam = -1;
    bool tie = false;
    for (int32_t slot = 0; slot < BattleDefines::kPlayerMax; ++slot) {
        if (!s.nWinner[slot]) continue;
        if (firstTeam < 0) firstTeam = m_teamOfSlot[slot];
        else if (m_teamOfSlot[slot] != firstTeam) tie = true;
    }
    // The marked winners stay in the session as the fighters KnockOutOthers spares. With sudden
    // death switched off they all remain winners and the round ends on time.
    if (tie && s.bSuddenDeath) {
        m_suddenDeath = 1;
        RequestRound(kStateSuddenDeath);
    } else {
        RequestRound(kStateTimeUp);
    }
}
