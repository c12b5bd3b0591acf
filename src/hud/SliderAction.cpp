/*
 * Keeps one volume in step between the menu, the saved settings and the sound scenes. Left and
 * right input changes only the action's value; the row's Update then places the knob from that
 * value, compares it with the saved volume and, on a difference, writes the save block and passes
 * the volume to the scenes. The saved volume therefore doubles as the record of what was last
 * applied. ApplyVolume runs the other way, from the save block to the action and the scenes.
 */
#include "hud/SliderAction.h"

#include <algorithm>

#include "save/SaveData.h"
#include "qzAnimComponent.h"
#include "qzMenuManager.h"
#include "qzRenderPass.h"
#include "qzSoundManager.h"
#include "qzSoundScene.h"
#include "qzTextComponent.h"

namespace {
constexpr uint32_t kLabelAlign = 0x11;
constexpr uint32_t kPass = 6;  // the screen-fixed menu layer
constexpr uint8_t kFollowPositionAndScale = qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale;

float SavedVolume(int32_t kind) {
    const SaveGlobalBlock& block = SaveData::GetGlobalBlock();
    if (kind == SliderAction::kKind_Sound) return block.fVolumeSfx;
    if (kind == SliderAction::kKind_Music) return block.fVolumeMusic;
    return 1.0f;
}

// Scenes 0 and 1 share the sound volume and scene 2 has the music volume. With fewer than three
// scenes nothing is set, not even for the scenes that exist.
void SetSceneVolumes(int32_t kind, float volume) {
    qzSoundManager* sound = &qzSoundManager::Get();
    if (sound->GetSceneCount() < 3) return;  // no sound set
    if (kind == SliderAction::kKind_Sound) {
        if (qzSoundScene* scene = sound->GetScene(0)) scene->SetVolume(volume);
        if (qzSoundScene* scene = sound->GetScene(1)) scene->SetVolume(volume);
    } else if (kind == SliderAction::kKind_Music) {
        if (qzSoundScene* scene = sound->GetScene(2)) scene->SetVolume(volume);
    }
}
}  // namespace

void SliderAction::Action::HandleInput(int32_t input, bool held) {
    if (input == kMenuInput_Left) {
        m_seen = true;
        // One timer serves both directions, so switching from left to right doesn't get round the
        // wait. It starts at 0, which lets the first press step at once.
        if (m_stepTimer <= 0.0f) {
            // The limit absorbs a partial step: 0.03 - 0.05 would be -0.02 and becomes 0.
            m_value = std::max(m_value - kStep, m_min);
            m_stepTimer = kStepTime;
        }
        return;
    }
    if (input == kMenuInput_Right) {
        m_seen = true;
        if (m_stepTimer <= 0.0f) {
            m_value = std::min(m_value + kStep, m_max);
            m_stepTimer = kStepTime;
        }
        return;
    }
    qzMenuAction::HandleInput(input, held);
}

void SliderAction::Action::Update(float dt) {
    qzMenuAction::Update(dt);
    m_stepTimer -= dt;
}

// The label is built first because its text height sets how far below the row's origin the back
// pieces and the knob sit.
SliderAction::SliderAction(int32_t kind, qzMenuManager* menu, int32_t key, float x, float y, float z) : m_kind(kind) {
    m_key = key;
    m_pTransform = new qzTransformComponent();
    m_pTransform->m_position = qzVec3(x, y, z);
    AddComponent(m_pTransform, true);

    m_pAction = new Action(menu, key, SavedVolume(kind));
    AddComponent(m_pAction, true);

    const char* labelKey = kind == kKind_Sound ? "audio_sound_volume" : kind == kKind_Music ? "audio_music_volume" : "";
    const char* label = menu && menu->m_strings.IsBound() && labelKey[0] ? menu->m_strings.Get(labelKey) : "";
    m_pLabel = new qzTextComponent();
    m_pLabel->Setup(qzRenderPass::Get(kPass), qzMenuManager::kFontPath, label ? label : "", 0xFFFFFFFFu, kLabelAlign,
                    qzVec3(1.0f, 1.0f, 1.0f), 0, 0, true, false, qzTextBox{});
    m_pLabel->SetParent(m_pTransform, kFollowPositionAndScale);
    m_pLabel->Update(0.0f);
    AddComponent(m_pLabel, true);
    const float lineHeight = m_pLabel->GetTextHeight();

    for (int32_t i = 0; i < 3; ++i) {
        m_pBack[i] = new qzAnimComponent(qzRenderPass::Get(kPass));
        m_pBack[i]->SetAnb(kBank);
        m_pBack[i]->Play("slider_back", -1, 1.0f);
        // These are absolute positions without a parent, unlike the label and the knob. With x = 0
        // the three pieces stand at 18.01, 19.61 and 21.21.
        m_pBack[i]->m_position = qzVec3(x + kKnobLeft + float(i) * kPieceSpacing, y - lineHeight, z);
        AddComponent(m_pBack[i], true);
    }
    m_pKnob = new qzAnimComponent(qzRenderPass::Get(kPass));
    m_pKnob->SetAnb(kBank);
    m_pKnob->Play("slider", -1, 1.0f);
    // The knob starts at the right end of its travel; the first Update replaces x with the place
    // of the real value.
    m_pKnob->StoreOffset(qzVec3(kKnobLeft + kKnobTravel, -lineHeight, 0.0f));
    m_pKnob->SetParent(m_pTransform, kFollowPositionAndScale);
    AddComponent(m_pKnob, true);
}

void SliderAction::Update(float dt) {
    qzVec3 offset;
    m_pKnob->LoadOffset(offset);
    // Only x is recomputed, so the line-height drop stored in y survives. A value of 0.5 between 0
    // and 1 gives 0.5 x 4.6 + 18.01 = 20.31.
    offset.x = (m_pAction->m_value - m_pAction->m_min) / (m_pAction->m_max - m_pAction->m_min) * kKnobTravel + kKnobLeft;
    m_pKnob->StoreOffset(offset);

    const float value = std::clamp(m_pAction->m_value, 0.0f, 1.0f);
    SaveGlobalBlock& block = SaveData::GetGlobalBlock();
    // Writing the value back makes the two equal, so this branch runs once per change and the
    // sample plays once per step, not every frame.
    if (m_kind == kKind_Sound && value != block.fVolumeSfx) {
        block.fVolumeSfx = value;
        m_soundEmitter.Play(1, kSampleSound);
        SetSceneVolumes(m_kind, value);
    } else if (m_kind == kKind_Music && value != block.fVolumeMusic) {
        block.fVolumeMusic = value;
        SetSceneVolumes(m_kind, value);
    }
    UpdateComponents(dt);
}

// Copying the saved volume into the action first means the next Update finds no difference,
// provided that volume lies in 0 to 1, and plays no sample.
void SliderAction::ApplyVolume() {
    m_pAction->m_value = SavedVolume(m_kind);
    SetSceneVolumes(m_kind, m_pAction->m_value);
}
