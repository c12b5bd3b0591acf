/*
 * Applies a menu entry's visibility, text and colour to the components it holds, finding them by
 * type on each call instead of keeping pointers. Name and group are also stored as hashes, which
 * the manager compares when it looks up or removes items.
 */
#include "qzMenuItem.h"

#include <cstring>

#include "qzAnimComponent.h"
#include "qzHashString.h"
#include "qzMenuManager.h"
#include "qzTextComponent.h"

qzMenuItem::qzMenuItem() = default;

qzMenuItem::~qzMenuItem() {
    // Leaves the manager's list first, so a walk of that list cannot meet an item whose components
    // are going.
    m_node.Unlink();
    DestroyComponents();
}

void qzMenuItem::SetName(const char* name) {
    const size_t length = strnlen(name, kNameSize - 1);  // a longer name is cut to what the item holds
    memcpy(m_name, name, length);
    // Clearing the rest also terminates the name: "play" copies 4 bytes and clears 28.
    memset(m_name + length, 0, kNameSize - length);
    // The hash covers the stored name, so a lookup must use the cut form of a longer one.
    m_nameHash = qzHashString(m_name);
}

void qzMenuItem::SetGroup(const char* name) { m_groupHash = qzHashString(name); }

qzTransformComponent* qzMenuItem::GetTransform() const { return FindComponent<qzTransformComponent>(); }

void qzMenuItem::SetVisible(bool visible, bool force) {
    // force reapplies an unchanged state, for instance to components added since the last call.
    if (visible == m_visible && !force) return;
    m_visible = visible;
    int anims = 0, texts = 0, frames = 0;
    m_components.ForEach([&](qzComponent* component) {
        if (component->IsType(qzAnimComponent::StaticTypeId())) {
            if (anims++ < kVisibleParts) static_cast<qzAnimComponent*>(component)->SetVisible(visible);
        } else if (component->IsType(qzTextComponent::StaticTypeId())) {
            // Frames are a type known only through the hooks; without both hooks they are passed
            // over.
            if (texts++ < kVisibleParts) static_cast<qzTextComponent*>(component)->SetVisible(visible);
        } else if (qzMenuManager::s_hooks.m_setFrameVisible && qzMenuManager::s_hooks.m_isFrame &&
                   qzMenuManager::s_hooks.m_isFrame(component)) {
            if (frames++ < kVisibleParts) qzMenuManager::s_hooks.m_setFrameVisible(component, visible);
        }
    });
}

void qzMenuItem::SetText(const char* text) {
    int texts = 0;
    m_components.ForEach([&](qzComponent* component) {
        if (texts < kTextParts && component->IsType(qzTextComponent::StaticTypeId())) {
            ++texts;
            static_cast<qzTextComponent*>(component)->SetText(text);
        }
    });
}

void qzMenuItem::SetTextColour(uint32_t colour) {
    int texts = 0;
    m_components.ForEach([&](qzComponent* component) {
        if (texts < kTextParts && component->IsType(qzTextComponent::StaticTypeId())) {
            ++texts;
            static_cast<qzTextComponent*>(component)->SetColour(colour);
        }
    });
}
