#pragma once
// One built menu entry: a small container of a transform, optional animation, text, frame and action.
#include <cstdint>

#include "qzObject.h"

class qzMenuItem : public qzObject {
public:
    static constexpr uint32_t kNameSize = 32;
    static constexpr int kVisibleParts = 8;  // of each kind, shown or hidden by SetVisible
    static constexpr int kTextParts = 5;     // texts SetText and SetTextColour reach

    qzMenuItem();
    // Unlinks from the manager's list and destroys the components.
    ~qzMenuItem() override;
    virtual void Update(float dt) { UpdateComponents(dt); }
    virtual void Touch(int32_t, int32_t) {}

    void SetName(const char* name);
    void SetGroup(const char* name);
    void SetVisible(bool visible, bool force);
    void SetText(const char* text);
    void SetTextColour(uint32_t colour);
    qzTransformComponent* GetTransform() const;

    qzListNode<qzMenuItem> m_node{this};
    char m_name[kNameSize] = {};
    int32_t m_key = 0;
    uint32_t m_nameHash = 0;
    uint32_t m_groupHash = 0;
    bool m_visible = true;
};
