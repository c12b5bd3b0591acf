#pragma once
// A sprite of a menu screen, shown at its place and playing its sequence (looping unless told otherwise) when the
// data holds its bank (a screen built without its bank, or with none named, stays up, empty).
#include <cstdint>

#include "qzObject.h"

struct qzVec3;
class qzAnimComponent;
class qzMenuItem;
class qzRenderPass;

qzAnimComponent* NewScreenSprite(qzRenderPass* pass, const char* bank, const char* sequence, const qzVec3& at,
                                 int32_t loops = -1);

// A menu item built by code rather than from a layout: named, keyed by its name's hash and placed at its spot.
qzMenuItem* NewPlacedMenuItem(const char* name, const qzVec3& at);

// Takes a component a screen added to itself off it and deletes it; the pointer is left null.
template <typename T>
void DeleteOwnedComponent(qzObject& owner, T*& component) {
    if (!component) return;
    owner.RemoveComponent(component);
    delete component;
    component = nullptr;
}
