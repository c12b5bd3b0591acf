/*
 * Runs one stage of the ending: it serves as the camera's follow target while a path component
 * moves it, shows the stage's captions, starts its music and asks for the next game state. The
 * constructor sets all this up from the current state and the campaign of the active save, or
 * marks the controller dead in four states where it has no work. The end of the path raises a
 * flag; from then on the update counts down the stop time and requests the next state, unless a
 * skip has requested one first. Music and effect volume outlast a single controller: the
 * destructor looks at the pending state to decide whether to put them back.
 */
#include "cinema/CameraController.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "cinema/CinemaEvent.h"
#include "cinema/FlybyVignettes.h"
#include "media/DialogueManager.h"
#include "media/PaletteManager.h"
#include "objects/PathMotionComponent.h"
#include "save/BodySwap.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzAssert.h"
#include "qzBox.h"
#include "qzEntityBody.h"
#include "qzGameCamera.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "qzShapeDraw.h"
#include "qzSoundManager.h"
#include "qzSoundScene.h"
#include "qzSpawnPoint.h"
#include "qzSplineComponent.h"
#include "qzTextComponent.h"
#include "qzTransitionEffect.h"
#include "qzWorldManager.h"

namespace {
constexpr const char* kFont = "fonts/pressStart_8.fnt";
constexpr uint32_t kCentred = 20;  // centred on the position, top-anchored
constexpr int32_t kMaxLines = 32;
const qzVec3 kTitleOffset(0.0f, 11.4f, -0.1f);
const qzVec3 kDescOffset(0.0f, 10.2f, -0.1f);
constexpr float kBandBottom = 8.7f;
constexpr float kDescFadeRate = 0.5f;  // alpha per second once the title is half way up
// A start signal rather than a visible alpha: UpdateCaptions runs the title slide and the fade
// once the description's alpha is above 0.
constexpr float kNoDescription = 0.001f;
constexpr int32_t kAlchemistMusic = 540;
constexpr int32_t kReaperMusic = 645;
constexpr int32_t kDefaultMusic = 24;
constexpr float kAlchemist205Left = 72.8f;
constexpr float kAlchemist205Height = 83.2f;
constexpr float kAlchemistCampHeight = 31.2f;

// The kOut_ and kIn_ values of one name belong together and are passed to the same state request.
enum Transition : int32_t {
    kOut_Splash = 16,
    kIn_Splash = 2,
    kOut_Credits = 5,
    kIn_Credits = 8,
    kOut_CampFire = 19,
    kIn_CampFire = 18,
    kOut_Pan = 12,
    kIn_Pan = 9,
    kOut_Locket = 21,
    kIn_Locket = 20,
};

qzVec3 BorderOffset() {
    const qzRenderDevice* device = qzRenderDevice::GetIfExists();
    return device ? device->GetBorderOffset() : qzVec3();
}

// Null when the sound manager has fewer scenes than the index asks for; callers test for it and do
// without the sound.
qzSoundScene* Scene(int32_t index) {
    qzSoundManager& sound = qzSoundManager::Get();
    return index < sound.GetSceneCount() ? sound.GetScene(index) : nullptr;
}

// The text starts hidden with a placeholder string; SetUpCaptions fills it and shows it if the
// stage has a caption. The caller takes the new component and adds it to the entity.
qzTextComponent* NewCaptionText(const qzVec3& position) {
    qzTextComponent* text = new qzTextComponent();
    text->Setup(qzRenderPass::Get(CameraController::kCaptionPass), kFont, "a", 0xFFFFFFFFu, kCentred,
                qzVec3(1.0f, 1.0f, 1.0f), 0, kMaxLines, true, false, qzTextBox{});
    text->m_position = position;
    text->SetVisible(false);
    return text;
}
}  // namespace

// With a physics body the target is flattened to z = 0; without one the transform's own position
// is used, depth included.
qzVec3 CameraController::Target::GetPosition() const {
    if (!m_controller) return qzVec3();
    if (m_controller->m_physics) {
        const qzVec3 position = m_controller->GetPosition();
        return qzVec3(position.x, position.y, 0.0f);
    }
    return m_controller->m_transform.m_position;
}

int32_t CameraController::GetCampaign() {
    SaveManager* saves = SaveManager::GetIfExists();
    const uint32_t type = saves ? saves->GetActiveRecord().uPlayerType : 0;
    // The comparison is unsigned and bounds the result below kPlayerTypeCount, which matters
    // because SetUpCaptions uses it as an index into kDescSuffix. A stored type out of range falls
    // back to PLAYERTYPE_TOLVIN.
    return type < uint32_t(kPlayerTypeCount) ? static_cast<int32_t>(type) : PLAYERTYPE_TOLVIN;
}

const CameraController::Caption* CameraController::FindCaption(int32_t state) {
    for (const Caption& caption : kCaptions) {
        if (caption.state == state) return &caption;
    }
    return nullptr;
}

// Which texts a stage shows depends on the campaign as well as the state: 212 has title and
// description for PLAYERTYPE_PLAGUE but nothing for PLAYERTYPE_VOROZER, and 213 has a title alone
// for the first but both for the second. A title without a description is also laid out
// differently, see SetUpCaptions.
int32_t CameraController::CaptionsFor(int32_t campaign, int32_t state) {
    const auto in = [state](int32_t first, int32_t last) { return state >= first && state <= last; };
    switch (campaign) {
    case PLAYERTYPE_PLAGUE:
        if (state == 213) return kCaptions_Title;
        return in(206, 212) || state == 214 || state == 215 ? kCaptions_Both : kCaptions_None;
    case PLAYERTYPE_VOROZER:
        if (state == 219) return kCaptions_Title;
        return in(206, 211) || in(213, 215) || state == 220 || state == 221 ? kCaptions_Both : kCaptions_None;
    case PLAYERTYPE_KING: return in(206, 215) ? kCaptions_Both : kCaptions_None;
    default:
        if (state == 215) return kCaptions_Title;
        return in(206, 214) ? kCaptions_Both : kCaptions_None;
    }
}

int32_t CameraController::MusicFor(int32_t campaign) {
    if (campaign == PLAYERTYPE_PLAGUE) return kAlchemistMusic;
    if (campaign == PLAYERTYPE_VOROZER) return kReaperMusic;
    return kDefaultMusic;
}

// The stages that share one continuous piece of music. StartMusic and the destructor must use the
// same test, or the music would stop between two of them or run on after the last.
bool CameraController::IsPanState(int32_t state) {
    return (state >= GAMESTATE_CINEMA_ENDING_FLYBY_START && state <= GAMESTATE_CINEMA_ENDING_FLYBY_END) ||
           (state >= GAMESTATE_CINEMA_ENDING_CORONATION && state <= GAMESTATE_CINEMA_ENDING_VILLAGE);
}

// Returns -1 after the last entry of a table, which the caller must check before using the result
// as a state. Campaigns without a table simply count up and get no such end mark.
int32_t CameraController::NextInOrder(int32_t campaign, int32_t state) {
    const int32_t* begin = nullptr;
    const int32_t* end = nullptr;
    if (campaign == PLAYERTYPE_PLAGUE || campaign == PLAYERTYPE_KING) {
        begin = std::begin(kAlchemistOrder);
        end = std::end(kAlchemistOrder);
    } else if (campaign == PLAYERTYPE_VOROZER) {
        begin = std::begin(kReaperOrder);
        end = std::end(kReaperOrder);
    } else {
        return state + 1;
    }
    const int32_t* at = std::find(begin, end, state);
    // A state missing from the table is treated as if it were the first entry, so the order goes
    // on with the second.
    if (at == end) return begin[1];
    return at + 1 == end ? -1 : at[1];
}

CameraController::CameraController(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject("CameraController", env, spawnPoint, position) {
    AddComponent(&m_skipPrompt, false);
    const int32_t state = qzWorldManager::s_currentState;
    if (state == GAMESTATE_VILLAGE || state == GAMESTATE_TOWER_HUB || state == GAMESTATE_DUMBRIL_KING ||
        state == GAMESTATE_DREAM_SEQUENCE) {
        // Returns before the caption band exists; the destructor recognises a dead controller by
        // that null pointer and leaves sound alone.
        m_flags |= kEntityFlag_Dead;
        return;
    }
    if (tqWorld* world = tqWorld::TryGet()) {
        world->m_campaignChecks = false;
        world->m_bCountPlayTime = false;
    }
    // The director stays while the camera looks away from it (the end scene's rise into the sky).
    m_cullMode = 0;
    m_captionTable.Bind("menus/menus.stb");
    QZ_ASSERT_TEXT(env && env->m_camera, "m_pEnv->GetCamera()");
    env->m_camera->AddFollowTarget(&m_cameraTarget);
    m_cameraTarget.SetActive(true);

    SetPosition(position);
    env->SnapCameraTo(position);

    m_pPathMotion = new PathMotionComponent(this, PathMotionDefaults{});
    AddComponent(m_pPathMotion, true);
    if (qzSplineComponent* spline = m_pPathMotion->m_follower) {
        // The callback sets m_pathDone, and Update does not count down the stop time until that is
        // set.
        spline->m_endCallback = &CameraController::OnPathEnd;
        spline->m_endUserData = this;
    }
    // The default has to be in place before the spawn point's STOPTIME is read below, since the
    // property replaces it.
    m_stopTime = kDefaultStopTime;
    m_hasCaptions = false;
    m_pathDone = false;

    const qzVec3 border = BorderOffset();
    m_pTitleText = NewCaptionText(border + kTitleOffset);
    AddComponent(m_pTitleText, true);
    m_pDescText = NewCaptionText(border + kDescOffset);
    m_descPalette[0] = PaletteManager::Get()->GetPalette(kDescPalette, true);
    if (m_descPalette[0]) {
        // The render object is given the member array itself, so m_descPalette must stay valid for
        // as long as the text is drawn. With no palette found the text keeps its own.
        m_pDescText->m_renderObject.m_palettes = m_descPalette;
        m_pDescText->m_renderObject.m_paletteCount = 1;
    }
    AddComponent(m_pDescText, true);
    m_pCaptionBand = new qzShapeDraw(qzRenderPass::Get(kCaptionPass), 2, 0);

    if (spawnPoint) {
        if (spawnPoint->GetProperty("STOPTIME")) m_stopTime = spawnPoint->GetPropertyFloat("STOPTIME");
        if (spawnPoint->GetProperty("STARTTIME")) m_startTime = spawnPoint->GetPropertyFloat("STARTTIME");
    }

    // The vignette of the stage. (The scripted vignettes come with their own scenes; the reaper's 40 has a bare
    // one that does nothing.)
    const int32_t campaign = GetCampaign();
    CinemaEvent* vignette = nullptr;
    if (campaign == PLAYERTYPE_VOROZER && state == GAMESTATE_SEPIA_POST) {
        // An allocation failure ends the program here: a vignette is never silently missing.
        vignette = new CinemaEventStateDriven(this, env);
        m_pPathMotion->m_paused = true;
    }
    // Create may return null for a stage without a vignette, hence the test before it is added.
    if (!vignette) vignette = FlybyVignettes::Create(this, env, campaign, state, position);
    if (campaign == PLAYERTYPE_PLAGUE && (state == GAMESTATE_CINEMA_ENDING_FLYBY_START ||
                                          state == GAMESTATE_CINEMA_ENDING_CAMPFIRE_PRE ||
                                          state == GAMESTATE_CINEMA_ENDING_CAMPFIRE_POST)) {
        SetUpAlchemistRoom(state);
    }
    if ((campaign == PLAYERTYPE_KING || campaign == PLAYERTYPE_PLAGUE) &&
        (state == GAMESTATE_CINEMA_ENDING_FLYBY_DV || state == GAMESTATE_CINEMA_ENDING_FLYBY_LC)) {
        // Those two levels draw over the caption pass: the captions go in front of the stage.
        m_pCaptionBand->SetRenderPass(qzRenderPass::Get(kFrontPass));
        m_pTitleText->ResetPass();
        m_pDescText->ResetPass();
    }

    // Needs both text components and the caption table, so it cannot move further up.
    SetUpCaptions(campaign, state);
    if (vignette) AddComponent(vignette, true);
    StartMusic(campaign, state);
}

// Resizes the camera room around the controller and makes it the override bounds, with the path
// paused. Both heights are measured from the room's floor and ignore its old ceiling. For a room
// with x from 10 and y from 5, the flyby start moves the left edge to -62.8 and the ceiling to
// 88.2, while the camp fire stages move just the ceiling, to 36.2.
void CameraController::SetUpAlchemistRoom(int32_t state) {
    m_pPathMotion->m_paused = true;
    qzGameCamera* camera = m_env->m_camera;
    camera->ToggleRooms();
    qzBox* room = camera->FindRoomAt(GetPosition());
    // The path is already paused at this point and stays so; the bounds alone are left unchanged.
    if (!room) {
        qzLog("CameraController: no camera room at the controller in state %d; the room stays as it is\n", state);
        return;
    }
    const qzVec3 min = room->m_centre - room->m_halfExtents;
    const qzVec3 max = room->m_centre + room->m_halfExtents;
    qzVec3 newMin = min;
    qzVec3 newMax = max;
    if (state == GAMESTATE_CINEMA_ENDING_FLYBY_START) {
        newMin.x = min.x - kAlchemist205Left;
        newMax.y = min.y + kAlchemist205Height;
    } else {
        newMax.y = min.y + kAlchemistCampHeight;
    }
    room->FromCorners(newMin, newMax);
    camera->SetOverrideBounds(*room);
    static_cast<tqEnv*>(m_env)->m_refreshRoom = true;
}

void CameraController::SetUpCaptions(int32_t campaign, int32_t state) {
    const Caption* caption = FindCaption(state);
    const int32_t shown = caption ? CaptionsFor(campaign, state) : kCaptions_None;
    // A title on its own takes no delay from the table, because the delay is for the description's
    // entrance.
    if (shown == kCaptions_Both) m_captionDelay = caption->delay;

    m_captionTween = qzTween();
    m_captionTween.m_start = 0.0f;
    m_captionTween.m_change = 1.0f;
    m_captionTween.Init(qzTween::kLinear, 1.0f);
    // An alpha of exactly 0 keeps the slide and fade in UpdateCaptions from starting until the
    // delay has run out.
    if (m_captionDelay > 0.0f) m_descAlpha = 0.0f;

    if (shown != kCaptions_None) {
        m_hasCaptions = true;
        const char* title = m_captionTable.Get(caption->titleKey);
        m_pTitleText->SetText(BodySwap::ApplyTextSwaps(title ? title : ""));
        m_pTitleText->SetColour(caption->colour);
        m_pTitleText->SetVisible(true);
    }
    if (shown == kCaptions_Both) {
        char key[96];
        // The description's key is the title's key with its ending swapped: "a_title" has a stem
        // of 1 and becomes "a_desc" plus the campaign's suffix. Title keys must end in "_title",
        // or the stem length comes out wrong.
        const size_t stem = std::strlen(caption->titleKey) - std::strlen("_title");
        std::snprintf(key, sizeof(key), "%.*s_desc%s", static_cast<int>(stem), caption->titleKey, kDescSuffix[campaign]);
        const char* text = m_captionTable.Get(key);
        m_pDescText->SetText(BodySwap::ApplyTextSwaps(text ? text : ""));
        m_pDescText->SetVisible(true);
    }
    // The title starts lower by kTitleSlide and UpdateCaptions moves it up from this base, back to
    // the position it was built with. The slide needs a visible description, so a title on its own
    // stays at the lower position.
    m_pTitleText->m_position.y -= kTitleSlide;
    m_vTitleBasePos = m_pTitleText->m_position;
}

void CameraController::StartMusic(int32_t campaign, int32_t state) {
    if (!IsPanState(state)) return;
    qzSoundScene* music = Scene(kMusicScene);
    if (!music) return;
    const int32_t event = MusicFor(campaign);
    // When one pan stage follows another the music is already running, so it is not restarted and
    // the effects scene is left as it is.
    if (music->IsPlaying(event)) return;
    music->Play(event);
    // Scene 0 is silenced under the music; the destructor restores it from the saved volume when
    // the pan stages are left.
    if (qzSoundScene* effects = Scene(0)) effects->SetVolume(0.0f);
}

CameraController::~CameraController() {
    const int32_t state = qzWorldManager::s_currentState;
    if (IsDead() && m_pCaptionBand == nullptr) return;  // a dead controller set up nothing
    if (state == GAMESTATE_CINEMA_ENDING_CAMPFIRE_PRE || state == GAMESTATE_CINEMA_ENDING_CAMPFIRE_POST ||
        state == GAMESTATE_CINEMA_ENDING_LOCKET) {
        qzSoundManager::Get().StopInScene(kMusicScene, kCampFireMusic);
    }
    delete m_pCaptionBand;
    m_pCaptionBand = nullptr;
    // Tests the state being entered, not the one ending. If another pan stage follows, music and
    // muted effects carry over to its controller.
    if (!IsPanState(qzWorldManager::s_pendingState)) {
        if (qzSoundScene* music = Scene(kMusicScene)) music->Stop(MusicFor(GetCampaign()));
        if (qzSoundScene* effects = Scene(0)) effects->SetVolume(SaveData::GetGlobalBlock().fVolumeSfx);
    }
}

// A static function because the spline takes a plain callback; the controller comes back through
// the user data set in the constructor.
void CameraController::OnPathEnd(bool reachedEnd, void* controller) {
    static_cast<CameraController*>(controller)->m_pathDone = reachedEnd;
}

void CameraController::Update(float dt) {
    if (IsDead()) {
        qzEntity::Update(dt);
        return;
    }
    const int32_t state = qzWorldManager::s_currentState;
    qzSplineComponent* spline = m_pPathMotion ? m_pPathMotion->m_follower : nullptr;
    // Holds the path still for STARTTIME seconds. The pause is lifted once, in the frame the timer
    // runs out; after that this block no longer touches the spline, so a pause set elsewhere is
    // not undone.
    if (m_startTime > 0.0f) {
        if (spline) spline->m_paused = 1;
        m_startTime -= dt;
        if (m_startTime <= 0.0f && spline) spline->m_paused = 0;
    }
    if (m_localTime > kSkipGrace) {
        // No skip is offered while dialogue is running or a transition is under way, nor during
        // the first kSkipGrace seconds.
        m_skipPrompt.m_enabled = DialogueManager::Get().IsFinished() && !qzWorldManager::IsTransitioning();
        if (m_skipPrompt.m_skipRequested) Skip(state);
    }
    if (m_hasCaptions) UpdateCaptions(dt);
    // Waits until the transition covers the screen, so the camp fire sound does not cut out while
    // the scene can still be seen.
    if (qzWorldManager::IsTransitionOpaque() && m_stopTime <= kCampFireMusicStop &&
        state == GAMESTATE_CINEMA_ENDING_CAMPFIRE_PRE) {
        qzSoundManager::Get().StopInScene(kMusicScene, kCampFireMusic);
    }
    if (m_pathDone) {
        m_stopTime -= dt;
        // The stop time keeps falling below zero while the transition runs; the pending test keeps
        // the request from being made again each frame. With a STOPTIME of 2 the request comes two
        // seconds after the path ends.
        if (m_stopTime <= 0.0f && !qzWorldManager::IsStatePending()) RequestNextState(state);
    }
    qzEntity::Update(dt);
}

void CameraController::UpdateCaptions(float dt) {
    const qzVec3 border = BorderOffset();
    qzBox band;
    // Drawn anew each frame as an opaque black strip. Its bottom edge, 8.7 above the border
    // offset, lies below the anchors of both texts at 10.2 and 11.4.
    band.FromCorners(qzVec3(border.x - 20.0f, border.y + kBandBottom, border.z), qzVec3(20.0f, 12.0f, 0.0f));
    m_pCaptionBand->DrawBox(band, 0xFF000000u, true);
    m_pCaptionBand->Update(dt);

    if (m_captionDelay > 0.0f) {
        m_pDescText->SetAlpha(0.0f);
        m_captionDelay -= dt;
        if (m_captionDelay <= 0.0f) {
            m_captionDelay = 0.0f;
            // Lifts the alpha just above 0, which opens the block below in this same frame.
            m_descAlpha = kNoDescription;
        }
    }
    // The title rises over one second and the description begins to fade in at the halfway point,
    // so it is fully visible about 2.5 seconds after the delay. When the alpha passes 1 the block
    // stops running; the title has reached its place by then.
    if (m_descAlpha > 0.0f && m_descAlpha <= 1.0f && m_pDescText->IsVisible()) {
        m_captionTween.Advance(dt);
        m_pTitleText->m_position = m_vTitleBasePos + qzVec3(0.0f, kTitleSlide * m_captionTween.m_value, 0.0f);
        if (m_captionTween.m_value >= 0.5f) {
            m_descAlpha += kDescFadeRate * m_frameDt;
            m_pDescText->SetAlpha(std::clamp(m_descAlpha, 0.0f, 1.0f));
        }
    }
}

void CameraController::RequestSplash() {
    qzWorldManager::RequestState(kOut_Splash, GAMESTATE_MENU_SPLASH, kIn_Splash, -1.0f, 2.0f, 1.0f);
}

void CameraController::RequestCredits() {
    if (tqWorld* world = tqWorld::TryGet()) world->m_bTransitionFreeze = false;
    qzWorldManager::RequestState(kOut_Credits, GAMESTATE_MENU_CREDITS, kIn_Credits, 1.0f, 3.0f, 1.5f);
}

void CameraController::RequestCampFire() {
    qzWorldManager::RequestState(kOut_CampFire, GAMESTATE_CINEMA_ENDING_CAMPFIRE_PRE, kIn_CampFire, 3.0f, 3.0f, 1.0f);
}

// Skipping a pan stage goes straight to the camp fire and leaves out the remaining pan stages,
// unlike RequestNextState, which moves on by one.
void CameraController::Skip(int32_t state) {
    if (state == GAMESTATE_CINEMA_ENDING_CAMPFIRE_POST || state == GAMESTATE_SEPIA_POST) {
        RequestSplash();
    } else if (state == GAMESTATE_CINEMA_ENDING_CAMPFIRE_PRE) {
        RequestCredits();
    } else if (state == GAMESTATE_CINEMA_ENDING_LOCKET) {
        EndLocketScene();
    } else {
        RequestCampFire();
    }
}

void CameraController::RequestNextState(int32_t state) {
    const int32_t campaign = GetCampaign();
    if (state == GAMESTATE_CINEMA_ENDING_CAMPFIRE_PRE) {
        RequestCredits();
        return;
    }
    // Each campaign leaves the pans at a different stage. PLAYERTYPE_KING falls under the last
    // case although it shares its order table with PLAYERTYPE_PLAGUE. The test must come before
    // NextInOrder, which would otherwise supply another pan stage.
    const bool toCampFire = (campaign == PLAYERTYPE_VOROZER && state == GAMESTATE_CINEMA_ENDING_CORONATION) ||
                            (campaign == PLAYERTYPE_PLAGUE && state == GAMESTATE_CINEMA_ENDING_FLYBY_FM) ||
                            (campaign != PLAYERTYPE_PLAGUE && campaign != PLAYERTYPE_VOROZER &&
                             state == GAMESTATE_CINEMA_ENDING_FLYBY_END);
    if (toCampFire) {
        RequestCampFire();
        return;
    }
    const int32_t next = NextInOrder(campaign, state);
    if (next < 0) {
        // The last entry of an order has no successor: leave as the skip does.
        RequestSplash();
        return;
    }
    qzWorldManager::s_switchWhenCovered = 1;
    // The locket scene has its own coloured transition and a fixed destination, so the successor
    // found above is dropped. That lookup still matters: a result of -1 would already have led to
    // the splash screen.
    if (campaign == PLAYERTYPE_VOROZER && state == GAMESTATE_CINEMA_ENDING_LOCKET) {
        EndLocketScene();
        return;
    }
    qzWorldManager::RequestState(kOut_Pan, next, kIn_Pan, -1.0f, -1.0f, 0.3f);
}

// Builds the two transition effects by hand rather than through RequestState, since both halves
// need the same colour set on them. Reached from a skip as well as from the normal end of the
// scene.
void CameraController::EndLocketScene() {
    qzTransitionEffect* out = new qzTransitionEffect(kOut_Locket, 3.0f, 1.0f);
    qzTransitionEffect* in = new qzTransitionEffect(kIn_Locket, 2.0f, 0.0f);
    out->SetColour(kLocketColour);
    in->SetColour(kLocketColour);
    if (qzSoundScene* effects = Scene(0)) effects->Play(kLocketSound);
    qzWorldManager::SetTransition(out, in, GAMESTATE_SEPIA_POST);
}
