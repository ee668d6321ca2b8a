/*
 * The indicator starts hidden and ignores touches. startAnimating shows it; stopping hides it only
 * while hidesWhenStopped is set.
 */
#include "platform/ui/ActivityIndicator.h"

namespace platform {

ActivityIndicator::ActivityIndicator(ActivityIndicatorStyle style, Rect frame)
    : View(frame.isEmpty() ? Rect(frame.origin, style == ActivityIndicatorStyle::WhiteLarge ? Size { 37, 37 } : Size { 20, 20 }) : frame),
      m_style(style)
{
    setUserInteractionEnabled(false);
    setHidden(true);
}

void ActivityIndicator::startAnimating()
{
    m_animating = true;
    setHidden(false);
}

void ActivityIndicator::stopAnimating()
{
    m_animating = false;
    if (m_hidesWhenStopped)
        setHidden(true);
}

void ActivityIndicator::setHidesWhenStopped(bool hides)
{
    m_hidesWhenStopped = hides;
    if (hides && !m_animating)
        setHidden(true);
}

}
