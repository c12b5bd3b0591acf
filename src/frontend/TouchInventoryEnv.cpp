/*
 * Puts the touch inventory on screen with its music, and on destruction stops that scene's sounds
 * and sets the screen pass's clear colour.
 */
#include "frontend/TouchInventoryEnv.h"

#include "hud/TouchInventory.h"
#include "qzRenderPass.h"
#include "qzSoundManager.h"
#include "qzSoundScene.h"

TouchInventoryEnv::TouchInventoryEnv() {
    m_inventory = new TouchInventory();
    AddComponent(m_inventory, true);
    qzSoundScene* music = qzSoundManager::Get().GetScene(kMusicScene);
    // An event that is already playing is left alone, so it isn't started twice.
    if (music && !music->IsPlaying(kMusicEvent)) music->Play(kMusicEvent);
}

TouchInventoryEnv::~TouchInventoryEnv() {
    if (qzSoundScene* music = qzSoundManager::Get().GetScene(kMusicScene)) music->StopAll(true);
    qzRenderPass* screen = qzRenderPass::Get(qzRenderPass::kPass_Screen);
    screen->SetClearColour(0xFF000000u);
    screen->m_clearColourFlag = 1;
}
