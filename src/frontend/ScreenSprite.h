#pragma once
// A sprite of a menu screen, shown at its place and looping its sequence when the data holds its bank (a screen
// built without its bank stays up, empty).
struct qzVec3;
class qzAnimComponent;
class qzRenderPass;

qzAnimComponent* NewScreenSprite(qzRenderPass* pass, const char* bank, const char* sequence, const qzVec3& at);
