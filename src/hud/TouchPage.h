#pragma once
// A page of the pointer-driven inventory: the inventory shows the page of the chosen tab, hides the others, asks
// the current page whether it may be left, and re-texts its pages when the language changes.
class TouchPage {
public:
    virtual ~TouchPage() = default;
    virtual bool CanLeave() { return true; }
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual void ReloadLanguage(bool isCurrent) = 0;
};
