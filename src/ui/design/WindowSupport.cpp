/*
 * Forwards QML's transparency question to compositorOffersAlpha and keeps no state, so each call
 * asks afresh.
 */
#include "WindowSupport.h"

#include "FloatingWindow.h"

namespace corvinta {

bool WindowSupport::offersAlpha(QWindow* window) const
{
    return corvinta::compositorOffersAlpha(window);
}

} // namespace corvinta
