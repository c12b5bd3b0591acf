#pragma once
// A volume row of the options menu: a label, three back pieces and a knob, driven by a menu action that left
// and right step by 0.05, once every 0.1 s while held. It writes the sound-effect or music volume into the
// saved settings and applies it to the sound scenes at once.
#include <cstdint>

#include "qzMenuAction.h"
#include "qzMenuItem.h"

class qzAnimComponent;
class qzMenuManager;
class qzTextComponent;

class SliderAction : public qzMenuItem {
public:
    enum Kind : int32_t { kKind_Sound = 1, kKind_Music = 2 };
    static constexpr int32_t kSampleSound = 304;
    static constexpr int32_t kSampleScene = 1;
    static constexpr float kKnobLeft = 18.01f;  // from the row's x, at the value 0
    static constexpr float kKnobTravel = 4.6f;
    static constexpr float kBackSpacing = 1.6f;
    static constexpr float kStep = 0.05f;
    static constexpr float kStepRepeat = 0.1f;  // seconds between steps while a direction is held

    class Action : public qzMenuAction {
    public:
        Action(qzMenuManager* manager, int32_t key, float value);
        // Left and right step the value (at most once per kStepRepeat); any other input goes to the menu.
        void HandleInput(int32_t input, bool held) override;
        // The base repeat step, then the step timer counts down.
        void Update(float dt) override;

        float m_value;
        float m_minimum = 0.0f;
        float m_maximum = 1.0f;
        float m_stepSize = kStep;
        float m_stepTimer = 0.0f;
    };

    SliderAction(int32_t kind, qzMenuManager* menu, int32_t key, float x, float y, float z);
    // Places the knob, stores and applies a changed volume, then updates the row's parts.
    void Update(float dt) override;
    // The action's value becomes the saved volume of the kind, applied to its scenes.
    void ApplyVolume();

    // The saved volume of a kind (1.0 for a kind without one).
    static float SavedVolume(int32_t kind);
    Action* GetAction() const { return m_action; }
    qzAnimComponent* GetKnob() const { return m_knob; }
    qzTextComponent* GetLabel() const { return m_label; }
    qzAnimComponent* GetBackPiece(int i) const { return m_back[i]; }

private:
    static void SetSceneVolumes(int32_t kind, float volume);

    int32_t m_kind;
    qzTransformComponent* m_transform;
    qzTextComponent* m_label = nullptr;
    qzAnimComponent* m_back[3] = {};
    qzAnimComponent* m_knob = nullptr;
    Action* m_action;
};
