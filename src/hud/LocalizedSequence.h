#pragma once
// The title logos' language variants: the menu manager's localized-sequence hook.
class qzAnimComponent;

// For an animation over "menus/titleScreen.anb" showing a title logo, switches between the logo and its
// Japanese variant by the current language, keeping the frame and its time. Any other animation is left alone.
void GetLocalizedSequence(qzAnimComponent* anim);
