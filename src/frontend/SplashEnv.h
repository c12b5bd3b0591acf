#pragma once
// The splash screen: the logo bank playing in the middle of the screen, its menu and, when the data has the
// dialogue tables with its line, a page of dialogue. (Its other logos and timing come with the front-end
// screens.)
#include "qzEnv.h"
#include "qzMenuManager.h"

class CornerCursor;
class qzAnimComponent;

class SplashEnv : public qzEnv, public qzMenuImplementor {
public:
    // Loose files of the data directory; without one its part of the screen stays empty.
    static constexpr const char* kLogoBank = "anb/splash_logo.anb";
    static constexpr const char* kMenuLayout = "menus/splash.mnb";
    static constexpr const char* kWelcomeLine = "splash_welcome";

    SplashEnv();
    ~SplashEnv() override;
    void Update(float dt) override;

    qzAnimComponent* GetLogo() const { return m_logo; }
    qzMenuManager* GetMenu() const { return m_menu; }
    bool IsShowingDialogue() const { return m_dialogue; }

private:
    qzAnimComponent* m_logo = nullptr;
    qzMenuManager* m_menu = nullptr;
    CornerCursor* m_cursor = nullptr;
    bool m_dialogueOpen = false;  // the tables are held
    bool m_dialogue = false;      // the welcome line shows
};
