/*
 * Shows, hides and queries the two curtain views through their hidden flag. A curtain that was
 * never bound makes show and hide do nothing and reads as not shown.
 */
#include "mainscreen/Curtains.h"

#include "platform/ui/View.h"

namespace {

void setCurtainHidden(const std::shared_ptr<platform::View>& curtain, bool hidden)
{
    if (curtain)
        curtain->setHidden(hidden);
}

bool isCurtainShown(const std::shared_ptr<platform::View>& curtain)
{
    // A null curtain counts as not shown.
    return curtain && !curtain->isHidden();
}

}

void Curtains::showCortain()
{
    setCurtainHidden(m_views.transparentCortain, false);
}

void Curtains::hideCortain()
{
    setCurtainHidden(m_views.transparentCortain, true);
}

void Curtains::showFrontalWhiteCortain()
{
    setCurtainHidden(m_views.frontalCortain, false);
}

void Curtains::hideFrontalWhiteCortain()
{
    setCurtainHidden(m_views.frontalCortain, true);
}

bool Curtains::isTapCurtainShown() const
{
    return isCurtainShown(m_views.transparentCortain);
}

bool Curtains::isFrontalCurtainShown() const
{
    return isCurtainShown(m_views.frontalCortain);
}
