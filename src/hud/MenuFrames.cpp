/*
 * Builds menu backgrounds as tiled rectangles or screen tints and, once Install has run, serves
 * the menu manager through its hooks.
 */
#include "hud/MenuFrames.h"

#include "frontend/ScreenTintRect.h"
#include "hud/TiledRectAnim.h"

namespace MenuFrames {

qzComponent* Create(const qzMenuFrameDesc& frame) {
    // Style 0 means no frame, so the caller must expect null, for which IsFrame answers false.
    if (frame.style == 0) return nullptr;
    if (frame.style == -1) return new ScreenTintRect(frame.position.x, frame.position.y, frame.position.z, frame.pass);
    TiledRectAnim* tiles = new TiledRectAnim(frame.style, false);
    tiles->m_option = frame.flag ? 1 : 0;
    tiles->m_position = frame.position;
    tiles->m_depth = frame.depth;
    tiles->m_pass = frame.pass;
    // Negative counts become 0 before the cast; -1 would otherwise turn into 4294967295.
    tiles->Build(uint32_t(frame.columns > 0 ? frame.columns : 0), uint32_t(frame.rows > 0 ? frame.rows : 0));
    return tiles;
}

bool IsFrame(const qzComponent* component) {
    return component && (component->IsType(TiledRectAnim::StaticTypeId()) || component->IsType(ScreenTintRect::StaticTypeId()));
}

void SetVisible(qzComponent* frame, bool visible) {
    // The frame must not be null here, unlike in IsFrame. The type test decides which cast is
    // valid, and a component of another type is left alone.
    if (frame->IsType(TiledRectAnim::StaticTypeId())) static_cast<TiledRectAnim*>(frame)->SetVisible(visible);
    else if (frame->IsType(ScreenTintRect::StaticTypeId())) static_cast<ScreenTintRect*>(frame)->SetVisible(visible);
}

void Install() {
    qzMenuManager::s_hooks.m_createFrame = Create;
    qzMenuManager::s_hooks.m_isFrame = IsFrame;
    qzMenuManager::s_hooks.m_setFrameVisible = SetVisible;
}

}  // namespace MenuFrames
