#pragma once
// An actor for scripted scenes: a bare, never-culled entity under the environment's root with an animation
// component in the world pass and an actor component that walks it.
class qzActorComponent;
class qzEnv;

// The entity owns both components; the environment owns the entity.
qzActorComponent* SpawnActorEntity(qzEnv* env, float x, float y, float z, const char* animPath);
