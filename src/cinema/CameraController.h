#pragma once
// The director of an epilogue flyby stage (CAMERA_CONTROLLER, 166): it moves along the level path its node
// names and the camera follows it; it shows the stage's captions over a black band, starts the campaign's
// epilogue music with the sound effects muted, creates the stage's vignette, offers the skip prompt, and when
// the pan is over or the player skips, requests the next state of the campaign's order. In the ordinary event
// stages that share its levels (the village, the tower hub, the king, the dream) it is dead from the start.
#include <cstdint>

#include "cinema/SkipPrompt.h"
#include "stage/LevelObject.h"
#include "qzCameraTarget.h"
#include "qzLocalizedStringTable.h"
#include "qzTween.h"
#include "qzVec3.h"

class CinemaEvent;
class PathMotionComponent;
class qzShapeDraw;
class qzTextComponent;
class qzTexture;

class CameraController : public LevelObject {
public:
    static constexpr float kDefaultStopTime = 4.0f;
    static constexpr float kSkipGrace = 0.5f;           // seconds before a skip is acted on
    static constexpr float kTitleSlide = 0.6f;          // units the title rises
    static constexpr float kCampFireMusicStop = -3.016f;  // STOPTIME countdown at which 216's music ends
    // The captions are drawn after the stage: the engine draws the tile layers with the sprites in the world
    // pass, so a band drawn before the sprites would lie under the stage's backdrop.
    static constexpr uint32_t kCaptionPass = 6;
    static constexpr uint32_t kFrontPass = 6;
    static constexpr int32_t kDescPalette = 97;         // "palettes/fontWhite.png"
    static constexpr int32_t kMusicScene = 2;
    static constexpr int32_t kCampFireMusic = 13;
    static constexpr int32_t kLocketSound = 163;
    static constexpr uint32_t kLocketColour = 0xFFFCE0B4u;  // ARGB

    struct Caption {
        int32_t state;
        const char* titleKey;
        uint32_t colour;  // 0xAABBGGRR
        float delay;      // seconds before the description shows
    };
    static constexpr Caption kCaptions[] = {
        {206, "ending_zavodudov_title", 0xFF00B8FCu, 7.0f},
        {207, "ending_dumbril_title", 0xFF0038FCu, 8.0f},
        {208, "ending_villageofdeath_title", 0xFF78F8DCu, 7.0f},
        {209, "ending_ironwhale_title", 0xFF8C0094u, 8.0f},
        {210, "ending_alchemylab_title", 0xFF00B800u, 8.0f},
        {211, "ending_lostcity_title", 0xFF0038FCu, 6.0f},
        {212, "ending_d4d_title", 0xFF48A0FCu, 8.0f},
        {213, "ending_flyingmachine_title", 0xFF8C0094u, 8.0f},
        {214, "ending_clockworktower_title", 0xFF948800u, 8.0f},
        {215, "ending_strandedship_title", 0xFFFCE8A4u, 8.0f},
        {219, "ending_coronation_title", 0xFFD400DCu, 8.0f},
        {220, "ending_armory_title", 0xFF48A0FCu, 8.0f},
        {221, "ending_village_title", 0xFF00A800u, 8.0f},
    };
    static constexpr const char* kDescSuffix[4] = {"", "_plague", "_vorozer", "_king"};
    // The campaigns' chains; the armoured hero (and any other type) has none and goes to the current state + 1.
    static constexpr int32_t kAlchemistOrder[] = {205, 206, 207, 208, 209, 210, 211, 212, 214, 215, 213, 216, 217};
    static constexpr int32_t kReaperOrder[] = {205, 206, 207, 208, 209, 213, 210, 211,
                                                220, 214, 215, 221, 219, 218, 40};
    enum Captions : int32_t { kCaptions_None = 0, kCaptions_Title = 1, kCaptions_Both = 2 };

    CameraController(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~CameraController() override;
    void Update(float dt) override;

    // The pan spline's end callback; context is the controller.
    static void OnPathEnd(bool reachedEnd, void* controller);
    // The reaper's locket scene ends: a coloured cover out to state 40.
    void EndLocketScene();
    // Out to the splash screen, as a skip from the stages after the credits leaves.
    static void RequestSplash();

    // The campaign of the active save slot (0 to 3; anything else reads as 0).
    static int32_t GetCampaign();
    // Which captions a campaign shows in a state.
    static int32_t CaptionsFor(int32_t campaign, int32_t state);
    static const Caption* FindCaption(int32_t state);
    // The epilogue music of a campaign: 540 alchemist, 645 reaper, 24 the others.
    static int32_t MusicFor(int32_t campaign);
    // The pan stages whose controller keeps the music playing.
    static bool IsPanState(int32_t state);
    // The state after this one in the campaign's order; 206 for a state missing from it, -1 past its end.
    static int32_t NextInOrder(int32_t campaign, int32_t state);

    const qzTextComponent* GetTitle() const { return m_pTitleText; }
    const qzTextComponent* GetDescription() const { return m_pDescText; }
    const qzShapeDraw* GetBand() const { return m_pCaptionBand; }
    SkipPrompt& GetSkipPrompt() { return m_skipPrompt; }

    // The follow target the game camera asks for the position to frame.
    class Target : public qzCameraTarget {
    public:
        explicit Target(CameraController* controller) : m_controller(controller) {}
        qzVec3 GetPosition() const override;
        CameraController* m_controller;
    };

    bool m_pathDone = false;
    PathMotionComponent* m_pPathMotion = nullptr;
    SkipPrompt m_skipPrompt;
    qzVec3 m_vTitleBasePos;
    qzTween m_captionTween;
    float m_descAlpha = 1.0f;
    float m_captionDelay = 0.0f;
    qzLocalizedStringTable m_captionTable;
    qzShapeDraw* m_pCaptionBand = nullptr;
    Target m_cameraTarget{this};
    float m_stopTime = kDefaultStopTime;
    bool m_hasCaptions = false;
    qzTextComponent* m_pTitleText = nullptr;
    qzTextComponent* m_pDescText = nullptr;
    float m_startTime = 0.0f;

private:
    void SetUpAlchemistRoom(int32_t state);
    void SetUpCaptions(int32_t campaign, int32_t state);
    void StartMusic(int32_t campaign, int32_t state);
    void UpdateCaptions(float dt);
    void Skip(int32_t state);
    void RequestNextState(int32_t state);
    static void RequestCampFire();
    static void RequestCredits();

    const qzTexture* m_descPalette[1] = {};
};
