#pragma once
// Reaches the vignette a camera controller built, for the vignette tests.
#include "cinema/CameraController.h"
#include "qzObject.h"

template <typename T>
T* FindVignette(const CameraController* controller) {
    T* found = nullptr;
    controller->GetComponents().ForEach([&](qzComponent* component) {
        if (!found) found = dynamic_cast<T*>(component);
    });
    return found;
}
